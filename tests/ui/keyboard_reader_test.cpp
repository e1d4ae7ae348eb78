// The window by keyboard and screen reader, and what it tells a player who
// cannot see why: mnemonics, Esc, the first focus, the wheel, accessible
// names and values, the two language frames, greyed options' reasons, the
// note about config files the game has not written, the logo's proportions.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest>

#include <clocale>
#include <map>

#include "ui/frmZEM_About.h"
#include "ui/layout_fit.h"
#include "ui/logo_pictures.h"
#include "ui/mnemonics.h"
#include "ui_session.h"

using zemtest::UiSession;

namespace {

const char* const kLanguages[] = {"English", "German", "Czech", "French"};

void AddLanguageRows()
{
    QTest::addColumn<QString>("language");
    for (const char* l : kLanguages)
        QTest::newRow(l) << QString::fromLatin1(l);
}

// The captions on show in a window that carry a mnemonic, by character.
std::multimap<QChar, QString> ShownMnemonics(const QWidget* window)
{
    std::multimap<QChar, QString> out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        QString caption = zemui::CaptionOf(w);
        if (auto* label = qobject_cast<const QLabel*>(w); label && !label->buddy())
            caption.clear(); // a label without a buddy shows "&" as written
        const QChar c = zemui::MnemonicOf(caption);
        if (!c.isNull())
            out.emplace(c, w->objectName());
    }
    return out;
}

QAccessibleInterface* Reader(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

void Wheel(QWidget* target, int notches)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

} // namespace

class KeyboardReaderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(QLocale::c());
    }

    // Unique among the captions; as many as the captions' letters allow.
    void mnemonicsChooseEveryCaptionAUniqueCharacter_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("own marks kept, the rest by word starts")
            << QStringList{"&OK", "&Cancel", "Start map", "Start game", "Music"}
            << QStringList{"&OK", "&Cancel", "&Start map", "Start &game", "&Music"};
        QTest::newRow("a later caption needing the only letter it has moves an earlier one")
            << QStringList{"Ab", "A"} << QStringList{"A&b", "&A"};
        QTest::newRow("the first of two captions marking one letter keeps it")
            << QStringList{"&Apply", "&About"} << QStringList{"&Apply", "A&bout"};
        QTest::newRow("a literal ampersand is kept and no mark")
            << QStringList{"R&&B", "R"} << QStringList{"&R&&B", "R"};
        QTest::newRow("no letter left: none") << QStringList{"ab", "ba", "a"} << QStringList{"&ab", "&ba", "a"};
    }
    void mnemonicsChooseEveryCaptionAUniqueCharacter()
    {
        QFETCH(QStringList, captions);
        QFETCH(QStringList, marked);
        QCOMPARE(zemui::UniqueMnemonics(captions), marked);
    }

    // In every language: no character twice in the window, and every
    // command, list and default button reachable by its own.
    void everyWindowHasUniqueMnemonics_data() { AddLanguageRows(); }
    void everyWindowHasUniqueMnemonics()
    {
        QFETCH(QString, language);
        UiSession s(language.toStdString());
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const auto shown = ShownMnemonics(&w);
        QString twice;
        for (auto it = shown.begin(); it != shown.end(); it = shown.upper_bound(it->first))
            if (shown.count(it->first) > 1)
                twice += QString(it->first) + " ";
        QVERIFY2(twice.isEmpty(), qPrintable("used twice: " + twice));
        int enabledTargets = 0, reached = 0;
        for (QWidget* t : w.MnemonicTargets()) {
            const bool has = !zemui::MnemonicOf(zemui::CaptionOf(t)).isNull();
            if (t->isEnabled()) {
                ++enabledTargets;
                reached += has ? 1 : 0;
            }
        }
        for (QWidget* must : std::initializer_list<QWidget*>{
                 w.btnZEM_OK, w.btnZEM_Cancel, w.btnZEM_StartQuel, w.btnZEM_About, w.lblZEM_GLDriver,
                 w.lblZEM_3DSoundOptions, w.fraZEM_Resolution, w.btnZEM_GraphicDefaults, w.btnZEM_SoundDefaults,
                 w.fraZEM_MasterVolume, w.btnZEM_Set})
            QVERIFY2(!zemui::MnemonicOf(zemui::CaptionOf(must)).isNull(), qPrintable(must->objectName()));
        qInfo("%s: %d of %d enabled controls have a mnemonic", qPrintable(language), reached, enabledTargets);
        // The letters of the captions decide: all in German and Czech.
        if (language == "German" || language == "Czech")
            QCOMPARE(reached, enabledTargets);

        w.btnZEM_About_Click();
        QVERIFY(w.aboutBox);
        QVERIFY(!zemui::MnemonicOf(w.aboutBox->btnZEM_OK->text()).isNull());
    }

    // Alt and the letter reach the control: the label's list, a frame's
    // slider, an option group's selected option.
    void mnemonicsMoveTheFocus()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const std::pair<QWidget*, QWidget*> cases[] = {
            {w.lblZEM_3DSoundOptions, w.cmbZEM_3DSoundOptions},
            {w.fraZEM_MusicVolume, w.sldZEM_MusicVolume},
            {w.fraZEM_FancyMenu, w.optZEM_FancyMenu[1]},
        };
        for (const auto& [caption, target] : cases) {
            const QChar c = zemui::MnemonicOf(zemui::CaptionOf(caption));
            QVERIFY2(!c.isNull(), qPrintable(caption->objectName()));
            QTest::keyClick(&w, c.toLatin1(), Qt::AltModifier);
            QVERIFY2(target->hasFocus(), qPrintable(caption->objectName() + " left the focus on " +
                                                    (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                                 : QString("nothing"))));
        }
    }

    void escapeIsCancelAndTheFocusStartsOnTheFirstControl()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.cmbZEM_GLDriver));
        QCOMPARE(w.scrZEM_Content->focusPolicy(), Qt::NoFocus);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(s.endCalls, 1);
    }

    // Tab (and Backtab) into an option group lands on its selected option,
    // not on its first, so Space there changes nothing; arrows move within
    // the group. Every option group of the window alike.
    void tabEntersAnOptionGroupOnItsSelectedOption_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("towardsFirst"); // the arrow key to the option before
        QTest::newRow("setup language") << "optGUILanguage" << 1 << int(Qt::Key_Up);
        QTest::newRow("game language") << "optLanguage" << 1 << int(Qt::Key_Up);
        QTest::newRow("full screen") << "optZEM_Fullscreen" << 1 << int(Qt::Key_Left);
        QTest::newRow("menu graphics") << "optZEM_FancyMenu" << 1 << int(Qt::Key_Left);
    }
    void tabEntersAnOptionGroupOnItsSelectedOption()
    {
        QFETCH(QString, group);
        QFETCH(int, selected);
        QFETCH(int, towardsFirst);
        UiSession s(group == "optGUILanguage" ? "German" : "English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto option = [&](int i) { return w.findChild<QRadioButton*>(QStringLiteral("%1_%2").arg(group).arg(i)); };
        QVERIFY(option(0) && option(selected));
        option(selected)->setChecked(true);
        const std::string iniBefore = s.inst.read("ZEM Setup.ini");
        auto focused = [] {
            return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("nothing");
        };

        // From the control before the group and from the one after it.
        QWidget* before = option(0)->previousInFocusChain();
        while (!(before->focusPolicy() & Qt::TabFocus) || !before->isEnabled() || !before->isVisible())
            before = before->previousInFocusChain();
        before->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), option(selected)->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(option(selected)->isChecked());
        QCOMPARE(s.inst.read("ZEM Setup.ini"), iniBefore);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(!focused().startsWith(group + "_"), qPrintable("Tab stayed in the group, on " + focused()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(focused(), option(selected)->objectName());

        // An arrow moves to the neighbour and selects it; leaving and coming
        // back finds the option selected now.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(towardsFirst));
        QCOMPARE(focused(), option(selected - 1)->objectName());
        QVERIFY(option(selected - 1)->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focused(), option(selected - 1)->objectName());
    }

    // Enter presses OK, the default button, unless the focused control uses
    // Enter itself: a button presses itself, an open list takes the entry.
    void enterPressesOkUnlessTheFocusedControlUsesIt()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.btnZEM_OK->isDefault());
        const std::string success = modZEM_Setup_Main::Text("Success.Message");
        auto lastBox = [&] { return s.boxes.boxes().empty() ? std::string() : s.boxes.boxes().back().text; };

        // On a slider: OK saves the moved value.
        w.sldZEM_MasterVolume->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.sldZEM_MasterVolume, Qt::Key_Right);
        QTest::keyClick(w.sldZEM_MasterVolume, Qt::Key_Return);
        QCOMPARE(lastBox(), success);
        QVERIFY(w.btnZEM_OK->isDefault());

        // On a check box and (keypad Enter) on a list.
        for (QWidget* at : std::initializer_list<QWidget*>{w.chkZEM_Random, w.cmbZEM_Resolution}) {
            const size_t count = s.boxes.boxes().size();
            at->setFocus(Qt::TabFocusReason);
            QTest::keyClick(at, Qt::Key_Enter, Qt::KeypadModifier);
            QCOMPARE(s.boxes.boxes().size(), count + 1);
            QCOMPARE(lastBox(), success);
        }

        // A focused button presses itself, not OK; OK stays the default.
        w.btnZEM_GraphicDefaults->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w.btnZEM_GraphicDefaults, Qt::Key_Return);
        QCOMPARE(lastBox(), modZEM_Setup_Main::Text("GraphicDefaults.Message"));
        QVERIFY(w.btnZEM_OK->isDefault());

        // An open list takes Enter for its entry.
        const size_t count = s.boxes.boxes().size();
        w.cmbZEM_Resolution->setCurrentIndex(2);
        w.cmbZEM_Resolution->setFocus(Qt::TabFocusReason);
        w.cmbZEM_Resolution->showPopup();
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Down);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w.cmbZEM_Resolution->currentIndex(), 3);
        QCOMPARE(s.boxes.boxes().size(), count);
    }

    // Over a page that scrolls, the wheel scrolls it; a slider or list
    // takes the wheel only once it has the focus.
    void theWheelScrollsThePageUnlessTheControlHasTheFocus()
    {
        UiSession s("English");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Half the page in view, as on a small screen.
        w.setMinimumSize(0, 0);
        w.resize(w.width(), w.height() / 2);
        w.scrZEM_Content->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QTRY_VERIFY(w.scrZEM_Content->verticalScrollBar()->maximum() > 0);
        QScrollBar* bar = w.scrZEM_Content->verticalScrollBar();
        w.sldZEM_MasterVolume->setValue(7);
        w.cmbZEM_Resolution->setCurrentIndex(3);
        w.btnZEM_GraphicDefaults->setFocus();

        Wheel(w.sldZEM_MasterVolume, -2);
        Wheel(w.cmbZEM_Resolution, -2);
        QCOMPARE(w.sldZEM_MasterVolume->value(), 7);
        QCOMPARE(w.cmbZEM_Resolution->currentIndex(), 3);
        QVERIFY2(bar->value() > 0, "the page did not scroll");

        w.sldZEM_MasterVolume->setFocus();
        Wheel(w.sldZEM_MasterVolume, -2);
        QVERIFY(w.sldZEM_MasterVolume->value() != 7);
        QCOMPARE(w.txtZEM_MasterVolume->text(),
                 QString::number(w.sldZEM_MasterVolume->value() / 10.0, 'f', 1));
    }

    // What a screen reader hears: lists and sliders by their captions, the
    // sliders' values as shown, frames by their titles, a window.
    void aScreenReaderHearsCaptionsAndShownValues_data() { AddLanguageRows(); }
    void aScreenReaderHearsCaptionsAndShownValues()
    {
        QFETCH(QString, language);
        UiSession s(language.toStdString());
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const QByteArray section = language.toUtf8();
        auto text = [&](const char* key) { return zemui::StripMnemonic(s.text(section.constData(), key)); };

        QAccessibleInterface* window = Reader(&w);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), text("Form.Caption"));

        const std::pair<QComboBox*, const char*> lists[] = {{w.cmbZEM_GLDriver, "GLDriver.Caption"},
                                                            {w.cmbZEM_Resolution, "Resolution.Caption"},
                                                            {w.cmbZEM_3DSoundOptions, "3DSoundOptions.Caption"},
                                                            {w.cmbZEM_Map, "TestMap.Caption"}};
        for (const auto& [list, key] : lists)
            QCOMPARE(Reader(list)->text(QAccessible::Name), text(key));

        const std::tuple<QSlider*, const char*, int, QString> sliders[] = {
            {w.sldZEM_MasterVolume, "MasterVolume.Caption", 7, "0.7"},
            {w.sldZEM_CinematicVolume, "CinematicVolume.Caption", 10, "1.0"},
            {w.sldZEM_Gamma, "Gamma.Caption", 13, "1.3"}};
        for (const auto& [slider, key, position, shown] : sliders) {
            slider->setValue(position);
            QAccessibleInterface* reader = Reader(slider);
            QCOMPARE(reader->role(), QAccessible::Slider);
            QCOMPARE(reader->text(QAccessible::Name), text(key));
            QCOMPARE(reader->text(QAccessible::Value), shown);
            QAccessibleValueInterface* value = reader->valueInterface();
            QVERIFY(value);
            QCOMPARE(value->currentValue().toDouble(), position / 10.0);
        }
        // A value set by the reader moves the slider and its value box.
        Reader(w.sldZEM_MusicVolume)->valueInterface()->setCurrentValue(0.3);
        QCOMPARE(w.sldZEM_MusicVolume->value(), 3);
        QCOMPARE(w.txtZEM_MusicVolume->text(), QStringLiteral("0.3"));

        const std::pair<QWidget*, const char*> frames[] = {{w.fraZEM_Video_Options, "Video.Caption"},
                                                           {w.fraZEM_ZEMSetup_Options, "ZEMSetup.Caption"},
                                                           {w.fraZEM_Language, "GameLanguage.Caption"},
                                                           {w.fraZEM_GUILanguage, "GUILanguage.Caption"},
                                                           {w.fraZEM_Fullscreen, "Fullscreen.Caption"}};
        for (const auto& [frame, key] : frames)
            QCOMPARE(Reader(frame)->text(QAccessible::Name), text(key));
        // Options and buttons by their captions, without the marker.
        QCOMPARE(Reader(w.btnZEM_Cancel)->text(QAccessible::Name), text("Cancel.Caption"));
        QCOMPARE(Reader(w.chkZEM_Addision[1])->text(QAccessible::Name), text("Additions.2"));
    }

    // The two frames that were both "Language" now say which.
    void theLanguageFramesSayWhichLanguage_data() { AddLanguageRows(); }
    void theLanguageFramesSayWhichLanguage()
    {
        QFETCH(QString, language);
        UiSession s(language.toStdString());
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const QByteArray section = language.toUtf8();
        const QString game = zemui::StripMnemonic(s.text(section.constData(), "GameLanguage.Caption"));
        const QString setup = zemui::StripMnemonic(s.text(section.constData(), "GUILanguage.Caption"));
        QVERIFY(!game.isEmpty() && !setup.isEmpty() && game != setup);
        QCOMPARE(zemui::StripMnemonic(w.fraZEM_Language->title()), game + " ");
        QCOMPARE(zemui::StripMnemonic(w.fraZEM_GUILanguage->title()), setup + " ");
        if (language == "English") {
            QCOMPARE(game, QStringLiteral("Game language"));
            QCOMPARE(setup, QStringLiteral("Setup language"));
        }
        if (language == "German") {
            QCOMPARE(game, QStringLiteral("Spielsprache"));
            QCOMPARE(setup, QStringLiteral("Setup-Sprache"));
        }
    }

    // Every greyed option says why in its tooltip; the alternative script's
    // reason comes and goes with the game language chosen.
    void greyedOptionsSayWhy_data() { AddLanguageRows(); }
    void greyedOptionsSayWhy()
    {
        QFETCH(QString, language);
        UiSession s(language.toStdString());
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const QByteArray section = language.toUtf8();
        const QString noPack = s.text(section.constData(), "NoPack.Tooltip");
        const QString notYet = s.text(section.constData(), "NotYet.Tooltip");
        const QString notHere = s.text(section.constData(), "NotWithLanguage.Tooltip");
        QVERIFY(!noPack.isEmpty() && !notYet.isEmpty() && !notHere.isEmpty());
        for (QWidget* greyed : w.fraZEM_Content->findChildren<QAbstractButton*>()) {
            if (greyed->isEnabled() || !greyed->isVisibleTo(&w))
                continue;
            QVERIFY2(!greyed->toolTip().isEmpty(), qPrintable(greyed->objectName()));
        }
        QCOMPARE(w.optLanguage[2]->toolTip(), noPack);
        QCOMPARE(w.optGUILanguage[3]->toolTip(), notYet);
        QCOMPARE(w.chkZEM_Other[1]->toolTip(), notYet);

        w.optLanguage[1]->setChecked(true);
        QVERIFY(!w.chkZEM_Addision[0]->isEnabled());
        QCOMPARE(w.chkZEM_Addision[0]->toolTip(), notHere);
        w.optLanguage[0]->setChecked(true);
        QVERIFY(w.chkZEM_Addision[0]->isEnabled());
        QVERIFY(w.chkZEM_Addision[0]->toolTip().isEmpty());
    }

    // While the game has not written a config file, a note in the window
    // says so, naming it; it goes once the file is there.
    void aNoteStaysWhileAConfigFileIsMissing_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::newRow("Settings.cfg") << "queldata/SAVE/GLOBAL/Settings.cfg";
        QTest::newRow("Default.cfg") << "queldata/CONFIGS/Default.cfg";
    }
    void aNoteStaysWhileAConfigFileIsMissing()
    {
        QFETCH(QString, missing);
        UiSession s("English");
        const std::string rel = missing.toStdString();
        const std::string bytes = s.inst.read(rel);
        s.inst.remove(rel);
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        const QString name = missing.section('/', -1);
        QVERIFY(w.lblZEM_CfgNote->isVisibleTo(&w));
        QVERIFY2(w.lblZEM_CfgNote->text().startsWith(s.text("English", "CfgMissing.Note")),
                 qPrintable(w.lblZEM_CfgNote->text()));
        QVERIFY(w.lblZEM_CfgNote->text().endsWith(name));
        // A save without the file keeps the note and creates nothing.
        QVERIFY(w.SaveSettings());
        QVERIFY(!s.inst.exists(rel));
        QVERIFY(w.lblZEM_CfgNote->isVisibleTo(&w));
        // In the other language it stays, in that language.
        w.optGUILanguage[1]->setChecked(true);
        QVERIFY(w.lblZEM_CfgNote->text().startsWith(s.text("German", "CfgMissing.Note")));
        // The game writes it: the next save writes into it and the note goes.
        s.inst.write(rel, bytes);
        w.sldZEM_MasterVolume->setValue(3);
        w.chkZEM_Other[0]->setChecked(true);
        QVERIFY(w.SaveSettings());
        QVERIFY(!w.lblZEM_CfgNote->isVisibleTo(&w));
        QVERIFY(s.inst.read(rel) != bytes);
    }

    // Each picture keeps its proportions in the box: it fills the box's
    // height, its middle matches the picture scaled as a whole, and what is
    // beside a narrower picture is one colour per side.
    void logoPicturesKeepTheirProportions_data()
    {
        QTest::addColumn<int>("picture");
        QTest::addColumn<QSize>("box");
        for (int i = 0; i < zemui::kLogoPictureCount; ++i)
            QTest::addRow("%d in the column at 96 dpi", i) << i << QSize(106, 544);
        QTest::newRow("a wide box") << 2 << QSize(300, 600);
    }
    void logoPicturesKeepTheirProportions()
    {
        QFETCH(int, picture);
        QFETCH(QSize, box);
        const QImage own = zemui::DecodeLogoPicture(picture);
        const QImage shown = zemui::LogoForBox(picture, box);
        QCOMPARE(shown.size(), box);
        QCOMPARE(zemui::LogoPictureSize(picture), own.size());
        const int width = qRound(double(own.width()) * box.height() / own.height());
        const QImage scaled = own.scaled(width, box.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const int left = (box.width() - width) / 2;
        double total = 0;
        int count = 0;
        for (int y = 0; y < box.height(); y += 3)
            for (int x = std::max(0, left); x < std::min(box.width(), left + width); x += 3) {
                const QRgb a = shown.pixel(x, y), b = scaled.pixel(x - left, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                count += 3;
            }
        QVERIFY2(total / count < 3.0, qPrintable(QStringLiteral("mean difference %1").arg(total / count)));
        if (left > 0) {
            QCOMPARE(shown.pixel(0, 0), shown.pixel(left - 1, box.height() - 1));
            QCOMPARE(shown.pixel(box.width() - 1, 0), shown.pixel(left + width, box.height() / 2));
        }
    }
};

QTEST_MAIN(KeyboardReaderTest)
#include "keyboard_reader_test.moc"
