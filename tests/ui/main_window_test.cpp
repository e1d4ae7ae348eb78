// The main window: its controls and their places, the load in each interface
// language, the captions, the language switch, the lists and Cancel.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <cmath>
#include <set>

#include "ui/frmZEM_About.h"
#include "ui/layout_fit.h"
#include "ui/mnemonics.h"
#include "layout_faults.h"
#include "ui_session.h"

using zemtest::UiSession;

namespace {

enum class Form { Plain, Padded, TrailingBlank, Original };

// A click on an option's indicator, where a click always counts.
void Choose(QRadioButton* option)
{
    QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(6, option->height() / 2));
}

QString Formed(const QString& t, Form f)
{
    switch (f) {
    case Form::Padded:
        return " " + t + " ";
    case Form::TrailingBlank:
        return t + " ";
    case Form::Original:
        return t + " (Original)";
    case Form::Plain:
        break;
    }
    return t;
}

struct CaptionCase {
    const char* control;
    const char* key;
    Form form;
};

// Every caption of the window with its text key and the form it is shown in.
const CaptionCase kCaptions[] = {
    {"lblZEM_Video_Options", "Video.Caption", Form::Padded},
    {"lblZEM_Audio_Options", "Audio.Caption", Form::Padded},
    {"lblZEM_Misc_Options", "Misc.Caption", Form::Padded},
    {"lblZEM_ZEMSetupOptions", "ZEMSetup.Caption", Form::Padded},
    {"fraZEM_GUILanguage", "GUILanguage.Caption", Form::TrailingBlank},
    {"optGUILanguage_0", "GUILanguage.English", Form::Plain},
    {"optGUILanguage_1", "GUILanguage.German", Form::Plain},
    {"optGUILanguage_2", "GUILanguage.Czech", Form::Plain},
    {"optGUILanguage_3", "GUILanguage.French", Form::Plain},
    {"chkZEM_Random", "Random.Caption", Form::Plain},
    {"lblZEM_GLDriver", "GLDriver.Caption", Form::Plain},
    {"fraZEM_Fullscreen", "Fullscreen.Caption", Form::Padded},
    {"optZEM_Fullscreen_0", "Fullscreen.Caption", Form::Plain},
    {"optZEM_Fullscreen_1", "Windowed.Caption", Form::Plain},
    {"fraZEM_Resolution", "Resolution.Caption", Form::Padded},
    {"fraZEM_Gamma", "Gamma.Caption", Form::Padded},
    {"fraZEM_FancyMenu", "FancyMenu.Caption", Form::Padded},
    {"optZEM_FancyMenu_0", "FancyMenu.Off", Form::Plain},
    {"optZEM_FancyMenu_1", "FancyMenu.On", Form::Plain},
    {"fraZEM_MasterVolume", "MasterVolume.Caption", Form::Padded},
    {"fraZEM_AmbientVolume", "AmbientVolume.Caption", Form::Padded},
    {"fraZEM_InterfaceVolume", "InterfaceVolume.Caption", Form::Padded},
    {"fraZEM_CinematicVolume", "CinematicVolume.Caption", Form::Padded},
    {"fraZEM_MusicVolume", "MusicVolume.Caption", Form::Padded},
    {"lblZEM_3DSoundOptions", "3DSoundOptions.Caption", Form::Plain},
    {"btnZEM_SoundDefaults", "SoundDefaults.Caption", Form::Plain},
    {"btnZEM_GraphicDefaults", "GraphicDefaults.Caption", Form::Plain},
    {"fraZEM_Language", "GameLanguage.Caption", Form::TrailingBlank},
    {"optLanguage_0", "GUILanguage.English", Form::Original},
    {"optLanguage_1", "GUILanguage.German", Form::Plain},
    {"optLanguage_2", "GUILanguage.Czech", Form::Plain},
    {"optLanguage_3", "GUILanguage.French", Form::Plain},
    {"btnZEM_Set", "Set.Caption", Form::Plain},
    {"fraZEM_Additions", "Additions.Caption", Form::TrailingBlank},
    {"chkZEM_Addision_0", "Additions.1", Form::Plain},
    {"chkZEM_Addision_1", "Additions.2", Form::Plain},
    {"chkZEM_Addision_2", "Additions.3", Form::Plain},
    {"chkZEM_Addision_3", "Additions.4", Form::Plain},
    {"fraZEM_Other", "Other.Caption", Form::TrailingBlank},
    {"chkZEM_Other_0", "Other.1", Form::Plain},
    {"chkZEM_Other_1", "Other.2", Form::Plain},
    {"lblZEM_TestMap", "TestMap.Caption", Form::Plain},
    {"btnZEM_TestMap", "StartTestMap.Caption", Form::Plain},
    {"btnZEM_OK", "OK.Caption", Form::Plain},
    {"btnZEM_Cancel", "Cancel.Caption", Form::Plain},
    {"btnZEM_StartQuel", "Quel.Caption", Form::Plain},
    {"btnZEM_About", "About.Caption", Form::Plain},
};

template <typename T = QWidget> T* Find(const QWidget* w, const char* name)
{
    auto* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qWarning("no control %s", name);
    return c;
}

QStringList Entries(const QComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

QString IniLanguage()
{
    return QString::fromStdString(modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language"));
}

// Compares every caption with the text of the section; empty when all agree.
QString CaptionMismatches(const UiSession& s, const char* section)
{
    QString out;
    for (const CaptionCase& c : kCaptions) {
        const QWidget* w = Find(s.window.get(), c.control);
        // The texts as shown: a mnemonic's marker is no part of them.
        const QString expected = zemui::StripMnemonic(Formed(s.text(section, c.key), c.form));
        const QString actual = w ? zemui::StripMnemonic(zemui::CaptionOf(w)) : QStringLiteral("<missing>");
        if (actual != expected)
            out += QStringLiteral("%1: '%2' != '%3'\n").arg(c.control, actual, expected);
    }
    if (s.window->windowTitle() != s.text(section, "Form.Caption"))
        out += "window title: " + s.window->windowTitle() + "\n";
    const QStringList sound = Entries(s.window->cmbZEM_3DSoundOptions);
    const QStringList expected = {s.text(section, "Sound.Option.1"), "EAX", "A3D", s.text(section, "Sound.Option.4")};
    if (sound != expected)
        out += "3D sound entries: " + sound.join('|') + "\n";
    return out;
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    // What the player can use and what not: the languages without texts or
    // packs and the content options not made yet are shown but disabled;
    // the state holders are hidden. (Where each control sits is the fit and
    // no-clipping tests' concern.)
    void controlsHaveTheirStateAndRanges()
    {
        UiSession s;
        QVERIFY(s.load());
        const frmZEM_Setup_Main& w = *s.window;
        const struct {
            const char* name;
            bool enabled;
            bool hidden;
        } states[] = {
            {"optGUILanguage_0", true, false},       {"optGUILanguage_1", true, false},
            {"optGUILanguage_2", false, false},      {"optGUILanguage_3", false, false},
            {"optLanguage_0", true, false},          {"optLanguage_1", true, false},
            {"optLanguage_2", false, false},         {"optLanguage_3", false, false},
            {"chkZEM_Addision_0", true, false},      {"chkZEM_Addision_1", true, false},
            {"chkZEM_Addision_2", false, false},     {"chkZEM_Addision_3", false, false},
            {"chkZEM_Other_0", true, false},         {"chkZEM_Other_1", false, false},
            {"txtImage", true, true},                {"fraGUIHiddenLanguage", true, true},
        };
        for (const auto& c : states) {
            const QWidget* ctl = Find(&w, c.name);
            QVERIFY2(ctl, c.name);
            QVERIFY2(ctl->isEnabled() == c.enabled, c.name);
            QVERIFY2(ctl->isHidden() == c.hidden, c.name);
        }
        // Fixed while the page fits whole; otherwise its height may change.
        QCOMPARE(w.minimumSize() == w.maximumSize(), !w.CommandsInBar());
        QVERIFY(!(w.windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint)));
        QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
        // The logo fills the inside of its picture box.
        QCOMPARE(w.imgZEM_Logo->geometry(), w.imgZEM_LogoFrame->contentsRect());
        QVERIFY(w.imgZEM_Logo->hasScaledContents());
        // Hidden state holders and the design-time language names.
        const QStringList names = {"English", "German", "Czech", "French"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(w.optGUIHiddenLanguage[i]->text(), names[i]);
        QCOMPARE(w.tmrZEM_Setup->interval(), 15000);
        QVERIFY(w.sldZEM_Gamma->minimum() == 3 && w.sldZEM_Gamma->maximum() == 40);
        for (QSlider* v : {w.sldZEM_MasterVolume, w.sldZEM_AmbientVolume, w.sldZEM_InterfaceVolume,
                           w.sldZEM_CinematicVolume, w.sldZEM_MusicVolume})
            QVERIFY(v->minimum() == 0 && v->maximum() == 10);
        for (QComboBox* c : {w.cmbZEM_GLDriver, w.cmbZEM_Resolution, w.cmbZEM_3DSoundOptions, w.cmbZEM_Map})
            QVERIFY(!c->isEditable());
    }

    void listsHoldTheirFixedEntries()
    {
        UiSession s;
        QVERIFY(s.load());
        const frmZEM_Setup_Main& w = *s.window;
        QCOMPARE(Entries(w.cmbZEM_GLDriver), QStringList({"Open GL", "3Dfx"}));
        QCOMPARE(Entries(w.cmbZEM_Resolution),
                 QStringList({"320x200", "400x300", "512x384", "640x480 (LowRes)", "800x600", "960x720", "1024x768",
                              "1152x864", "1280x960 (HighRes)", "1600x1200"}));
        QCOMPARE(Entries(w.cmbZEM_3DSoundOptions), QStringList({"Off", "EAX", "A3D", "Automatic"}));

        const QStringList maps = Entries(w.cmbZEM_Map);
        QCOMPARE(maps.size(), 98);
        QStringList sorted = maps;
        sorted.sort();
        QCOMPARE(maps, sorted);
        QCOMPARE(static_cast<qsizetype>(std::set<QString>(maps.begin(), maps.end()).size()), maps.size());
        static const QRegularExpression form(QStringLiteral("^[a-z0-9-]{4,15}\\.bsp$"));
        for (const QString& m : maps)
            QVERIFY2(form.match(m).hasMatch(), qPrintable(m));
        QCOMPARE(w.cmbZEM_Map->currentIndex(), -1);
    }

    void loadPicksLanguageAndSection_data()
    {
        QTest::addColumn<QString>("iniLanguage");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("section");
        QTest::newRow("English") << "English" << 0 << "English";
        QTest::newRow("German") << "German" << 1 << "German";
        QTest::newRow("german in lower case: German texts, English option") << "german" << 0 << "German";
        QTest::newRow("empty: empty texts, English option") << "" << 0 << "";
        QTest::newRow("Czech: the disabled option shows selected") << "Czech" << 2 << "Czech";
    }
    void loadPicksLanguageAndSection()
    {
        QFETCH(QString, iniLanguage);
        QFETCH(int, selected);
        QFETCH(QString, section);
        UiSession s(iniLanguage.toStdString());
        QVERIFY(s.load());
        const frmZEM_Setup_Main& w = *s.window;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.optGUILanguage[i]->isChecked(), i == selected);
            QCOMPARE(w.optGUIHiddenLanguage[i]->isChecked(), i == selected);
        }
        const QString mismatches = CaptionMismatches(s, section.toUtf8().constData());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
        // The start-up's value is what the file still holds.
        QCOMPARE(IniLanguage(), iniLanguage);
        QCOMPARE(w.optGUILanguage[2]->isEnabled(), false);
        if (section.isEmpty())
            QCOMPARE(w.lblZEM_Video_Options->text(), QStringLiteral("  "));
    }

    void languageSwitchPersistsAndRetextsEverything()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.cmbZEM_Map->setCurrentIndex(5);
        w.cmbZEM_Resolution->setCurrentIndex(3);
        w.cmbZEM_3DSoundOptions->setCurrentIndex(3);
        const QString map = w.cmbZEM_Map->currentText();

        Choose(w.optGUILanguage[1]);
        QCOMPARE(IniLanguage(), QStringLiteral("German"));
        QCOMPARE(QString::fromStdString(modZEM_Setup_Main::GuiLanguage), QStringLiteral("German"));
        QVERIFY(w.optGUIHiddenLanguage[1]->isChecked());
        QString mismatches = CaptionMismatches(s, "German");
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));
        QCOMPARE(w.cmbZEM_3DSoundOptions->currentText(), s.text("German", "Sound.Option.4"));
        QCOMPARE(w.cmbZEM_3DSoundOptions->currentIndex(), 3);
        QCOMPARE(w.cmbZEM_Resolution->currentIndex(), 3);
        QCOMPARE(w.cmbZEM_Map->currentText(), map);

        Choose(w.optGUILanguage[0]);
        QCOMPARE(IniLanguage(), QStringLiteral("English"));
        QVERIFY(w.optGUIHiddenLanguage[0]->isChecked());
        mismatches = CaptionMismatches(s, "English");
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches));

        // The next start opens in the chosen language.
        Choose(w.optGUILanguage[1]);
        s.window.reset();
        modZEM_Setup_Main::GuiLanguage =
            modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "GUI_Language", "Language");
        QVERIFY(s.load());
        QVERIFY(s.window->optGUILanguage[1]->isChecked());
        QCOMPARE(s.window->btnZEM_Cancel->text(), s.text("German", "Cancel.Caption"));
    }

    // A switch also re-reads the installed game language and "Swearing Off".
    void languageSwitchReappliesGameLanguageAndRegistry()
    {
        UiSession s("English");
        s.inst.write("queldata/version.quel", "[Version]\r\nLanguage=German\r\nRevision=7\r\n");
        platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive\\Quellmark", "Swearing Off",
                              {platform::RegDword, std::string("\x01\x00\x00\x00", 4)});
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        QVERIFY(w.optLanguage[1]->isChecked());
        QVERIFY(!w.chkZEM_Addision[0]->isEnabled());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(w.chkZEM_Addision[1]), 1);

        Choose(w.optLanguage[0]);
        frmZEM_Setup_Main::SetCheckValue(w.chkZEM_Addision[1], 0);
        Choose(w.optGUILanguage[1]);
        QVERIFY(w.optLanguage[1]->isChecked());
        QVERIFY(!w.chkZEM_Addision[0]->isEnabled());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(w.chkZEM_Addision[1]), 1);
    }

    void swearingOffOnlyTheNumberOneTicks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("ticked");
        QTest::newRow("dword 1") << int(platform::RegDword) << QByteArray("\x01\x00\x00\x00", 4) << 1;
        QTest::newRow("dword 0") << int(platform::RegDword) << QByteArray("\x00\x00\x00\x00", 4) << 0;
        QTest::newRow("text 1") << int(platform::RegSz) << QByteArray("1\0", 2) << 1;
        QTest::newRow("text yes") << int(platform::RegSz) << QByteArray("yes\0", 4) << 0;
        QTest::newRow("missing") << -1 << QByteArray() << 0;
    }
    void swearingOffOnlyTheNumberOneTicks()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, data);
        QFETCH(int, ticked);
        UiSession s;
        if (type >= 0)
            QVERIFY(platform::RegSetValue(platform::HiveLocalMachine, "SOFTWARE\\Palimor Interactive\\Quellmark",
                                          "Swearing Off",
                                          {static_cast<uint32_t>(type), data.toStdString()}));
        QVERIFY(s.load());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[1]), ticked);
    }

    void headerLabelsSitCentredOnTheTopEdge_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "German";
    }
    void headerLabelsSitCentredOnTheTopEdge()
    {
        QFETCH(QString, language);
        UiSession s(language.toStdString());
        QVERIFY(s.load());
        const frmZEM_Setup_Main& w = *s.window;
        const std::pair<QLabel*, const char*> headers[] = {{w.lblZEM_Video_Options, "Video.Caption"},
                                                           {w.lblZEM_Audio_Options, "Audio.Caption"},
                                                           {w.lblZEM_Misc_Options, "Misc.Caption"},
                                                           {w.lblZEM_ZEMSetupOptions, "ZEMSetup.Caption"}};
        for (const auto& [label, key] : headers) {
            const QString text = " " + s.text(language.toUtf8().constData(), key) + " ";
            QCOMPARE(label->text(), text);
            QCOMPARE(label->y(), 0);
            // As wide as its text (the label rounds its text's extent up).
            const int advance = label->fontMetrics().horizontalAdvance(text);
            QVERIFY2(label->width() >= advance && label->width() <= advance + 2, key);
            const int frameCentre = label->parentWidget()->width() / 2;
            QVERIFY2(std::abs(label->geometry().center().x() - frameCentre) <= 1, key);
            QVERIFY(label->autoFillBackground()); // covers the border line
        }
    }

    void nothingIsClippedOrOverlapping_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("pointSize");
        for (const char* l : {"English", "German", "Czech", "French"})
            QTest::newRow(l) << l << 0;
        QTest::newRow("German, twice the font") << "German" << 2 * QApplication::font().pointSize();
        QTest::newRow("Czech, 13 points") << "Czech" << 13;
    }
    void nothingIsClippedOrOverlapping()
    {
        QFETCH(QString, language);
        QFETCH(int, pointSize);
        const QFont before = QApplication::font();
        if (pointSize > 0) {
            QFont f = before;
            f.setPointSize(pointSize);
            QApplication::setFont(f);
        }
        UiSession s(language.toStdString());
        const bool loaded = s.load();
        const QString faults = zemtest::LayoutFaults(s.window.get());
        const double scale = s.window->LayoutScale();
        QApplication::setFont(before);
        QVERIFY(loaded);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        // The layout grows with the font.
        QVERIFY(scale >= zemui::FontScale(s.window->font()) - 1e-9);
    }

    // The offscreen screen (800x600) is smaller than the window at the
    // design's scale: the window keeps that scale, fits the screen with its
    // frame, and scrolls to every part of its surface.
    void windowFitsItsScreenAndScrollsTheRest_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("desktop font") << 0;
        QTest::newRow("twice the font") << 2 * QApplication::font().pointSize();
        QTest::newRow("three times the font") << 3 * QApplication::font().pointSize();
    }
    void windowFitsItsScreenAndScrollsTheRest()
    {
        QFETCH(int, pointSize);
        const QFont before = QApplication::font();
        if (pointSize > 0) {
            QFont f = before;
            f.setPointSize(pointSize);
            QApplication::setFont(f);
        }
        UiSession s;
        const bool loaded = s.load();
        QApplication::setFont(before);
        QVERIFY(loaded);
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The icon follows the first drawing, in its three sizes.
        QTRY_COMPARE(w.windowIcon().availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}}));

        const QRect available = w.screen()->availableGeometry();
        const QMargins frame = zemui::WindowFrameMargins(&w);
        const QRect outer = w.geometry().marginsAdded(frame);
        QVERIFY2(available.contains(outer), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(outer.x()).arg(outer.y())
                                                           .arg(outer.width()).arg(outer.height())));
        // The surface keeps the size at which every caption fits.
        const double scale = w.LayoutScale();
        QCOMPARE(w.fraZEM_Content->width(), static_cast<int>(std::lround(10965 * scale / 15.0)));
        QScrollBar* down = w.scrZEM_Content->verticalScrollBar();
        QScrollBar* across = w.scrZEM_Content->horizontalScrollBar();
        const QSize room = available.size().shrunkBy(frame);
        if (w.fraZEM_Content->width() <= room.width() && w.fraZEM_Content->height() <= room.height()) {
            QVERIFY(pointSize == 0);
            QCOMPARE(w.size(), w.fraZEM_Content->size()); // all of it, no bars
            QCOMPARE(w.minimumSize(), w.maximumSize());
            QVERIFY(!w.CommandsInBar());
            QVERIFY(!down->isVisible() && !across->isVisible());
            return;
        }
        // Too large: the commands in the bar below the page, in full view
        // before anything is scrolled; the window may be resized.
        QVERIFY(w.CommandsInBar());
        QVERIFY(w.fraZEM_Commands->isVisible());
        for (const QWidget* b : {static_cast<QWidget*>(w.btnZEM_OK), static_cast<QWidget*>(w.btnZEM_Cancel),
                                 static_cast<QWidget*>(w.btnZEM_StartQuel), static_cast<QWidget*>(w.btnZEM_About)})
            QVERIFY2(b->visibleRegion().boundingRect() == b->rect(), qPrintable(b->objectName()));
        QVERIFY(w.minimumSize() != w.maximumSize());
        // Too large: a bar for each direction that needs one, and together
        // they reach the far corner of the surface.
        QVERIFY(down->isVisible() || across->isVisible());
        QCOMPARE(down->isVisible(), down->maximum() > 0);
        QCOMPARE(across->isVisible(), across->maximum() > 0);
        down->setValue(down->maximum());
        across->setValue(across->maximum());
        const QWidget* viewport = w.scrZEM_Content->viewport();
        const QPoint corner = w.fraZEM_Content->mapTo(viewport, QPoint(w.fraZEM_Content->width() - 1,
                                                                        w.fraZEM_Content->height() - 1));
        QVERIFY(viewport->rect().contains(corner));

    }

    void keyboardMovesThroughTheControls()
    {
        UiSession s;
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Tab from the first list reaches every enabled command in reading order.
        w.cmbZEM_GLDriver->setFocus();
        QStringList chain;
        for (int i = 0; i < 60 && chain.count(QApplication::focusWidget()->objectName()) == 0; ++i) {
            chain << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        const QStringList order = {"cmbZEM_GLDriver", "sldZEM_Gamma", "btnZEM_GraphicDefaults",
                                   "sldZEM_MasterVolume", "cmbZEM_3DSoundOptions", "btnZEM_SoundDefaults",
                                   "btnZEM_Set", "chkZEM_Addision_1", "cmbZEM_Map", "btnZEM_TestMap",
                                   "chkZEM_Random", "btnZEM_About", "btnZEM_StartQuel", "btnZEM_OK",
                                   "btnZEM_Cancel"};
        qsizetype last = -1;
        for (const QString& name : order) {
            const qsizetype at = chain.indexOf(name);
            QVERIFY2(at > last, qPrintable(name + " out of order in " + chain.join(' ')));
            last = at;
        }
        for (const QString& name : chain)
            QVERIFY2(!name.startsWith("txt"), qPrintable(name));
        // Arrow keys move within an option group, and choose.
        w.optGUILanguage[0]->setFocus();
        QTest::keyClick(w.optGUILanguage[0], Qt::Key_Down);
        QVERIFY(w.optGUILanguage[1]->isChecked());
        QCOMPARE(IniLanguage(), QStringLiteral("German"));
        // The disabled ones are skipped.
        QTest::keyClick(w.optGUILanguage[1], Qt::Key_Down);
        QVERIFY(!w.optGUILanguage[2]->isChecked() && !w.optGUILanguage[3]->isChecked());
    }

    // The user's moves reach the handlers; values set from code do not.
    void signalsReachTheirHandlers()
    {
        UiSession s;
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const std::pair<QSlider*, QLineEdit*> sliders[] = {
            {w.sldZEM_Gamma, w.txtZEM_Gamma},
            {w.sldZEM_MasterVolume, w.txtZEM_MasterVolume},
            {w.sldZEM_AmbientVolume, w.txtZEM_AmbientVolume},
            {w.sldZEM_InterfaceVolume, w.txtZEM_InterfaceVolume},
            {w.sldZEM_CinematicVolume, w.txtZEM_CinematicVolume},
            {w.sldZEM_MusicVolume, w.txtZEM_MusicVolume},
        };
        for (const auto& [sld, txt] : sliders) {
            sld->setValue(sld->minimum() + 1);
            const QString shown = txt->text();
            sld->setValue(sld->minimum() + 2);
            QVERIFY2(txt->text() == shown, qPrintable(sld->objectName()));
            QTest::keyClick(sld, Qt::Key_Right);
            QVERIFY2(txt->text() != shown, qPrintable(sld->objectName()));
        }

        const QString clock = QString::fromStdString(
            modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "System", "Random.Clock"));
        QTest::mouseClick(w.chkZEM_Random, Qt::LeftButton, {}, QPoint(6, w.chkZEM_Random->height() / 2));
        QVERIFY(QString::fromStdString(modZEM_Setup_Main::ReadIniValue(modZEM_Setup_Main::IniPath, "System",
                                                                       "Random.Clock")) != clock);

        QTest::mouseClick(w.btnZEM_GraphicDefaults, Qt::LeftButton);
        QTest::mouseClick(w.btnZEM_SoundDefaults, Qt::LeftButton);
        QCOMPARE(s.boxes.boxes().size(), size_t(2));
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbQuestion));

        const QString picture = w.txtImage->text();
        w.tmrZEM_Setup->start(1);
        QTRY_VERIFY(w.txtImage->text() != picture);
    }

    void cancelEndsAtOnceAndWritesNothing()
    {
        UiSession s;
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        // Changes in the window that Cancel must drop.
        w.cmbZEM_Resolution->setCurrentIndex(7);
        frmZEM_Setup_Main::SetCheckValue(w.chkZEM_Addision[1], 1);
        QTest::mouseClick(w.btnZEM_About, Qt::LeftButton);
        const std::string before = zemtest::SnapshotTree(s.inst.dir());
        QTest::mouseClick(w.btnZEM_Cancel, Qt::LeftButton);
        QCOMPARE(s.endCalls, 1);
        QCOMPARE(zemtest::SnapshotTree(s.inst.dir()), before);
        QVERIFY(s.boxes.boxes().empty());
        if (w.aboutBox)
            delete w.aboutBox.data();
    }

    void checkValuesCountAsTheGameDoes()
    {
        QCheckBox box;
        for (int v : {1, 2, 0}) {
            frmZEM_Setup_Main::SetCheckValue(&box, v);
            QCOMPARE(frmZEM_Setup_Main::CheckValue(&box), v);
        }
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
