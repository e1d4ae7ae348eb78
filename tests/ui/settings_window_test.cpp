// The main window's game settings, value displays, default buttons and logo
// rotation, driven against a temporary installation.
#include <fcntl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/registry.h"
#include "platform/ui_hooks.h"
#include "support/message_script.h"
#include "support/temp_install.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/logo_pictures.h"

using modZEM_Setup_Main::IniPath;
using modZEM_Setup_Main::ReadIniValue;
using modZEM_Setup_Main::WriteIniValue;

namespace {

constexpr const char* kSettingsRel = "queldata/SAVE/GLOBAL/Settings.cfg";
constexpr const char* kDefaultRel = "queldata/CONFIGS/Default.cfg";

// Settings.cfg with every value different from the defaults.
const std::string kSettings = "// Quellmark user settings\r\n"
                              "set gl_driver \"metagl\"\r\n"
                              "set u_vid_fullscreen \"0.0\"\r\n"
                              "set u_gl_mode \"5\"\r\n"
                              "set u_gl_gamma \"1.7\"\r\n"
                              "set u_usefancy2dgraphics \"0.0\"\r\n"
                              "set u_msound_ambientvolume \"0.1\"\r\n"
                              "set u_msound_dialogvolume \"0.2\"\r\n"
                              "set u_msound_interfacevolume \"0.3\"\r\n"
                              "set u_msound_mastervolume \"1.0\"\r\n"
                              "set u_msound_musicvolume \"0.0\"\r\n"
                              "set u_msound_3d_provider \"2\"\r\n"
                              "bind w \"+forward\"\r\n";
const std::string kDefault = "// defaults\r\nset debug 1\r\nset sv_maxclients 1\r\n";

// What the window shows of the twelve settings, displays included.
struct Shown {
    int driver = 1;
    int fullscreen = 0; // 1 selected, 0 the other one, -1 neither or both
    int mode = 5;
    int gamma = 17;
    int fancy = 0;
    int ambient = 1, cinematic = 2, interface = 3, master = 10, music = 0;
    int sound3d = 2;
    bool debug = true;
    QString gammaText = "1.7";
    QString ambientText = "0.1", cinematicText = "0.2", interfaceText = "0.3", masterText = "1.0", musicText = "0.0";
};

QString Describe(const Shown& s)
{
    return QStringLiteral("driver %1 fullscreen %2 mode %3 gamma %4 [%5] fancy %6 ambient %7 [%8] cinematic %9 [%10] "
                          "interface %11 [%12] master %13 [%14] music %15 [%16] 3d %17 debug %18")
        .arg(s.driver).arg(s.fullscreen).arg(s.mode).arg(s.gamma).arg(s.gammaText).arg(s.fancy)
        .arg(s.ambient).arg(s.ambientText).arg(s.cinematic).arg(s.cinematicText)
        .arg(s.interface).arg(s.interfaceText).arg(s.master).arg(s.masterText)
        .arg(s.music).arg(s.musicText).arg(s.sound3d).arg(s.debug);
}

Shown Read(const frmZEM_Setup_Main& w)
{
    // An option pair must have exactly one selected button.
    auto pick = [](const std::array<QRadioButton*, 2>& pair, int on) {
        if (pair[0]->isChecked() == pair[1]->isChecked())
            return -1;
        return pair[on]->isChecked() ? 1 : 0;
    };
    Shown s;
    s.driver = w.cmbZEM_GLDriver->currentIndex();
    s.fullscreen = pick(w.optZEM_Fullscreen, 0);
    s.mode = w.cmbZEM_Resolution->currentIndex();
    s.gamma = w.sldZEM_Gamma->value();
    s.fancy = pick(w.optZEM_FancyMenu, 1);
    s.ambient = w.sldZEM_AmbientVolume->value();
    s.cinematic = w.sldZEM_CinematicVolume->value();
    s.interface = w.sldZEM_InterfaceVolume->value();
    s.master = w.sldZEM_MasterVolume->value();
    s.music = w.sldZEM_MusicVolume->value();
    s.sound3d = w.cmbZEM_3DSoundOptions->currentIndex();
    s.debug = frmZEM_Setup_Main::CheckValue(w.chkZEM_Other[0]) == 1;
    s.gammaText = w.txtZEM_Gamma->text();
    s.ambientText = w.txtZEM_AmbientVolume->text();
    s.cinematicText = w.txtZEM_CinematicVolume->text();
    s.interfaceText = w.txtZEM_InterfaceVolume->text();
    s.masterText = w.txtZEM_MasterVolume->text();
    s.musicText = w.txtZEM_MusicVolume->text();
    return s;
}

// The file with the line of key replaced by line, or removed when line is null.
std::string WithLine(const std::string& file, const std::string& key, const char* line)
{
    std::string out;
    size_t pos = 0;
    while (pos < file.size()) {
        size_t end = file.find("\r\n", pos);
        end = end == std::string::npos ? file.size() : end + 2;
        const std::string current = file.substr(pos, end - pos);
        if (current.rfind(key + " ", 0) == 0) {
            if (line)
                out += std::string(line) + "\r\n";
        } else {
            out += current;
        }
        pos = end;
    }
    return out;
}

QByteArray Bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// r that draws picture n: n = Int(r * 11 + 1) - 1.
float DrawOf(int n) { return (static_cast<float>(n) + 0.5f) / 11.0f; }

// One window on a temporary installation; message boxes are scripted, the
// random draws come from a queue, and the tool never ends the test.
struct Fixture {
    explicit Fixture(const std::string& settings = kSettings, const std::string& defaults = kDefault)
    {
        inst.write(kSettingsRel, settings);
        inst.write(kDefaultRel, defaults);
        previousRegistry = platform::SetRegistryFileForTests(registryDir.path("registry.reg"));
        w = std::make_unique<frmZEM_Setup_Main>();
        w->EndTool = [this] { ++endCalls; };
        w->Rnd = [this] {
            ++draws;
            if (!rnd.empty()) {
                const float r = rnd.front();
                rnd.pop_front();
                return r;
            }
            // Past the script: walk through the pictures so no draw loops forever.
            return DrawOf(draws % 11);
        };
    }
    ~Fixture()
    {
        w.reset();
        platform::SetRegistryFileForTests(previousRegistry);
    }
    void system(const char* clock, const char* image) const
    {
        WriteIniValue(IniPath, "System", "Random.Clock", clock);
        WriteIniValue(IniPath, "System", "Random.Image", image);
    }
    std::string stored(const char* key) const { return ReadIniValue(IniPath, "System", key); }
    // Boxes shown since the last mark.
    std::vector<zemtest::MessageScript::Box> newBoxes() const
    {
        return {boxes.boxes().begin() + static_cast<std::ptrdiff_t>(mark), boxes.boxes().end()};
    }
    // The logo is at picture n, and the label holds that picture once the
    // window is open (it opens here if it is not yet).
    bool shows(int picture) const
    {
        if (w->LogoPicture() != picture)
            return false;
        if (!w->isVisible())
            w->show();
        w->FinishLogo();
        return w->imgZEM_Logo->pixmap().toImage() ==
               QPixmap::fromImage(zemui::LogoForBox(picture, w->LogoDecodeSize())).toImage();
    }

    zemtest::TempInstall inst;
    zemtest::TempDir registryDir;
    std::string previousRegistry;
    zemtest::MessageScript boxes;
    std::deque<float> rnd;
    int draws = 0;
    int endCalls = 0;
    size_t mark = 0;
    std::unique_ptr<frmZEM_Setup_Main> w;
};

// Places the thumb where a user's drag would leave it at the given position.
QPoint HandleCentre(QSlider* s)
{
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.singleStep = s->singleStep();
    opt.pageStep = s->pageStep();
    opt.tickPosition = s->tickPosition();
    opt.tickInterval = s->tickInterval();
    opt.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderGroove;
    return s->style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, s).center();
}

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A decimal-comma locale: the displays must still use ".".
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void cleanupTestCase() { shared_.reset(); }

    void loadShowsEveryEncoding_data();
    void loadShowsEveryEncoding();
    void saveWritesExactLines_data();
    void saveWritesExactLines();
    void loadThenSaveNormalisesOnlyForeignSpellings();
    void defaultButtons_data();
    void defaultButtons();
    void displaysFollowTheUserNotTheCode();
    void firstPictureIsNeverOne();
    void ticksNeverRepeatAndUseThePool();
    void poolHoldsTheElevenPictures_data();
    void poolHoldsTheElevenPictures();
    void openingDecodesOnlyThePictureShown_data();
    void openingDecodesOnlyThePictureShown();
    void aNewBoxDecodesThePictureAgain();
    void theOpeningPictureWaitsForTheWindowOnScreen();
    void switchStoresTheLastDrawnNumber();
    void restoreAtStart_data();
    void restoreAtStart();
    void loadFailureChangesNothing_data();
    void loadFailureChangesNothing();
    void formLoadEndsOnLoadFailure();
    void saveFailureKeepsWindowAndFiles_data();
    void saveFailureKeepsWindowAndFiles();

private:
    // One window, loaded once and kept for the rows that only need its
    // settings loaded again: the load sets every control, so rows do not see
    // each other.
    Fixture& shared()
    {
        if (!shared_) {
            shared_ = std::make_unique<Fixture>();
            if (!shared_->w->Form_Load())
                qFatal("the shared window did not load");
        }
        // Windows of other tests moved the path globals to their installations.
        modZEM_Setup_Main::SetPathGlobals(shared_->inst.dir());
        modZEM_Setup_Main::GuiLanguage = "English";
        shared_->mark = shared_->boxes.boxes().size();
        return *shared_;
    }
    Fixture& reloaded(const std::string& settings = kSettings, const std::string& defaults = kDefault)
    {
        Fixture& f = shared();
        for (const char* rel : {kSettingsRel, kDefaultRel}) {
            QDir().rmdir(QString::fromStdString(f.inst.path(rel))); // a row may have left a folder there
            f.inst.remove(rel);                                     // or a read-only file
        }
        f.inst.write(kSettingsRel, settings);
        f.inst.write(kDefaultRel, defaults);
        if (!f.w->LoadSettings())
            qFatal("the shared window did not load its settings");
        f.mark = f.boxes.boxes().size();
        return f;
    }
    std::unique_ptr<Fixture> shared_;
};

// ---------------------------------------------------------------- load

namespace {
struct LoadCase {
    const char* name;
    bool defaultFile; // the line lives in Default.cfg
    const char* key;
    const char* line; // replaces the key's line; null removes it
    void (*expect)(Shown&);
};
const LoadCase kLoadCases[] = {
    {"driver opengl32", false, "set gl_driver", "set gl_driver \"opengl32\"", [](Shown& s) { s.driver = 0; }},
    {"driver metagl", false, "set gl_driver", "set gl_driver \"metagl\"", [](Shown&) {}},
    {"driver OpenGL32", false, "set gl_driver", "set gl_driver \"OpenGL32\"", [](Shown&) {}},
    {"driver missing", false, "set gl_driver", nullptr, [](Shown&) {}},
    {"fullscreen 1", false, "set u_vid_fullscreen", "set u_vid_fullscreen \"1\"", [](Shown& s) { s.fullscreen = 1; }},
    {"fullscreen 1.0", false, "set u_vid_fullscreen", "set u_vid_fullscreen \"1.0\"",
     [](Shown& s) { s.fullscreen = 1; }},
    {"fullscreen 1.00", false, "set u_vid_fullscreen", "set u_vid_fullscreen \"1.00\"", [](Shown&) {}},
    {"fullscreen missing", false, "set u_vid_fullscreen", nullptr, [](Shown&) {}},
    {"fancy 1", false, "set u_usefancy2dgraphics", "set u_usefancy2dgraphics \"1\"", [](Shown& s) { s.fancy = 1; }},
    {"gamma 1.3", false, "set u_gl_gamma", "set u_gl_gamma \"1.3\"",
     [](Shown& s) { s.gamma = 13, s.gammaText = "1.3"; }},
    {"gamma 1,3", false, "set u_gl_gamma", "set u_gl_gamma \"1,3\"",
     [](Shown& s) { s.gamma = 13, s.gammaText = "1.3"; }},
    {"gamma ends", false, "set u_gl_gamma", "set u_gl_gamma \"4.0\"",
     [](Shown& s) { s.gamma = 40, s.gammaText = "4.0"; }},
    {"gamma missing is clamped to the minimum", false, "set u_gl_gamma", nullptr,
     [](Shown& s) { s.gamma = 3, s.gammaText = "0.3"; }},
    {"gamma above the maximum", false, "set u_gl_gamma", "set u_gl_gamma \"9.5\"",
     [](Shown& s) { s.gamma = 40, s.gammaText = "4.0"; }},
    {"dialogue volume is the cinematic slider", false, "set u_msound_dialogvolume",
     "set u_msound_dialogvolume \"0.7\"", [](Shown& s) { s.cinematic = 7, s.cinematicText = "0.7"; }},
    {"volume above the maximum", false, "set u_msound_musicvolume", "set u_msound_musicvolume \"2.5\"",
     [](Shown& s) { s.music = 10, s.musicText = "1.0"; }},
    {"negative volume", false, "set u_msound_ambientvolume", "set u_msound_ambientvolume \"-0.4\"",
     [](Shown& s) { s.ambient = 0, s.ambientText = "0.0"; }},
    {"resolution missing", false, "set u_gl_mode", nullptr, [](Shown& s) { s.mode = 0; }},
    {"resolution beyond the list", false, "set u_gl_mode", "set u_gl_mode \"12\"", [](Shown& s) { s.mode = 9; }},
    {"negative resolution", false, "set u_gl_mode", "set u_gl_mode \"-1\"", [](Shown& s) { s.mode = 0; }},
    {"3D provider 0", false, "set u_msound_3d_provider", "set u_msound_3d_provider \"0\"",
     [](Shown& s) { s.sound3d = 0; }},
    {"3D provider 3", false, "set u_msound_3d_provider", "set u_msound_3d_provider \"3\"",
     [](Shown& s) { s.sound3d = 3; }},
    {"3D provider beyond the list", false, "set u_msound_3d_provider", "set u_msound_3d_provider \"40000\"",
     [](Shown& s) { s.sound3d = 3; }},
    {"3D provider missing", false, "set u_msound_3d_provider", nullptr, [](Shown& s) { s.sound3d = 0; }},
    {"debug 0", true, "set debug", "set debug 0", [](Shown& s) { s.debug = false; }},
    {"debug 1.0", true, "set debug", "set debug 1.0", [](Shown& s) { s.debug = false; }},
    {"debug missing", true, "set debug", nullptr, [](Shown& s) { s.debug = false; }},
};
} // namespace

void SettingsWindowTest::loadShowsEveryEncoding_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(kLoadCases)); ++i)
        QTest::newRow(kLoadCases[i].name) << i;
}

void SettingsWindowTest::loadShowsEveryEncoding()
{
    QFETCH(int, row);
    const LoadCase& c = kLoadCases[row];
    Fixture& f = reloaded(c.defaultFile ? kSettings : WithLine(kSettings, c.key, c.line),
                          c.defaultFile ? WithLine(kDefault, c.key, c.line) : kDefault);
    Shown expected;
    c.expect(expected);
    QCOMPARE(Describe(Read(*f.w)), Describe(expected));
    QVERIFY(f.newBoxes().empty());
}

// ---------------------------------------------------------------- save

namespace {
struct SaveCase {
    const char* name;
    void (*set)(frmZEM_Setup_Main&);
    const char* settings; // expected Settings.cfg after the save
    const char* defaults;
};
const SaveCase kSaveCases[] = {
    {"every value changed",
     [](frmZEM_Setup_Main& w) {
         w.cmbZEM_GLDriver->setCurrentIndex(0);
         w.optZEM_Fullscreen[0]->setChecked(true);
         w.cmbZEM_Resolution->setCurrentIndex(9);
         w.sldZEM_Gamma->setValue(40);
         w.optZEM_FancyMenu[1]->setChecked(true);
         w.sldZEM_AmbientVolume->setValue(10);
         w.sldZEM_CinematicVolume->setValue(2);
         w.sldZEM_InterfaceVolume->setValue(0);
         w.sldZEM_MasterVolume->setValue(5);
         w.sldZEM_MusicVolume->setValue(7);
         w.cmbZEM_3DSoundOptions->setCurrentIndex(0);
         frmZEM_Setup_Main::SetCheckValue(w.chkZEM_Other[0], 0);
     },
     "// Quellmark user settings\r\n"
     "set gl_driver \"opengl32\"\r\n"
     "set u_vid_fullscreen \"1.0\"\r\n"
     "set u_gl_mode \"9\"\r\n"
     "set u_gl_gamma \"4.0\"\r\n"
     "set u_usefancy2dgraphics \"1.0\"\r\n"
     "set u_msound_ambientvolume \"1.0\"\r\n"
     "set u_msound_dialogvolume \"0.2\"\r\n"
     "set u_msound_interfacevolume \"0.0\"\r\n"
     "set u_msound_mastervolume \"0.5\"\r\n"
     "set u_msound_musicvolume \"0.7\"\r\n"
     "set u_msound_3d_provider \"0\"\r\n"
     "bind w \"+forward\"\r\n",
     "// defaults\r\nset debug 0\r\nset sv_maxclients 1\r\n"},
    {"other ends of the ranges",
     [](frmZEM_Setup_Main& w) {
         w.cmbZEM_GLDriver->setCurrentIndex(1);
         w.optZEM_Fullscreen[1]->setChecked(true);
         w.cmbZEM_Resolution->setCurrentIndex(0);
         w.sldZEM_Gamma->setValue(3);
         w.optZEM_FancyMenu[0]->setChecked(true);
         w.cmbZEM_3DSoundOptions->setCurrentIndex(3);
         frmZEM_Setup_Main::SetCheckValue(w.chkZEM_Other[0], 1);
     },
     "// Quellmark user settings\r\n"
     "set gl_driver \"metagl\"\r\n"
     "set u_vid_fullscreen \"0.0\"\r\n"
     "set u_gl_mode \"0\"\r\n"
     "set u_gl_gamma \"0.3\"\r\n"
     "set u_usefancy2dgraphics \"0.0\"\r\n"
     "set u_msound_ambientvolume \"0.1\"\r\n"
     "set u_msound_dialogvolume \"0.2\"\r\n"
     "set u_msound_interfacevolume \"0.3\"\r\n"
     "set u_msound_mastervolume \"1.0\"\r\n"
     "set u_msound_musicvolume \"0.0\"\r\n"
     "set u_msound_3d_provider \"3\"\r\n"
     "bind w \"+forward\"\r\n",
     "// defaults\r\nset debug 1\r\nset sv_maxclients 1\r\n"},
    {"displays are not read",
     [](frmZEM_Setup_Main& w) {
         w.txtZEM_Gamma->setText("3.9");
         w.txtZEM_MasterVolume->setText("0.1");
     },
     nullptr, nullptr},
};
} // namespace

void SettingsWindowTest::saveWritesExactLines_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(std::size(kSaveCases)); ++i)
        QTest::newRow(kSaveCases[i].name) << i;
}

void SettingsWindowTest::saveWritesExactLines()
{
    QFETCH(int, row);
    const SaveCase& c = kSaveCases[row];
    Fixture& f = reloaded();
    c.set(*f.w);
    QVERIFY(f.w->SaveSettings());
    QCOMPARE(Bytes(f.inst.read(kSettingsRel)), Bytes(c.settings ? c.settings : kSettings));
    QCOMPARE(Bytes(f.inst.read(kDefaultRel)), Bytes(c.defaults ? c.defaults : kDefault));
    QVERIFY(f.newBoxes().empty());
}

void SettingsWindowTest::loadThenSaveNormalisesOnlyForeignSpellings()
{
    // Spellings the tool would not write, a missing key, a value out of the
    // list's range (clamped at load) and lines of the game around them.
    Fixture& f = reloaded("set u_vid_fullscreen \"1\"\r\n"
                          "// video\r\n"
                          "set u_gl_gamma \"1.30\"\r\n"
                          "set u_msound_dialogvolume \"0,7\"\r\n"
                          "set gl_driver \"opengl32\"\r\n"
                          "set u_usefancy2dgraphics \"1.0\"\r\n"
                          "set u_msound_mastervolume \"0.8\"   // loud\r\n"
                          "set u_msound_3d_provider \"7\"\r\n"
                          "bind w \"+forward\"",
                          "set debug 1\r\n");
    QVERIFY(f.w->SaveSettings());
    QCOMPARE(Bytes(f.inst.read(kSettingsRel)), Bytes("set u_vid_fullscreen \"1.0\"\r\n"
                                                    "// video\r\n"
                                                    "set u_gl_gamma \"1.3\"\r\n"
                                                    "set u_msound_dialogvolume \"0.7\"\r\n"
                                                    "set gl_driver \"opengl32\"\r\n"
                                                    "set u_usefancy2dgraphics \"1.0\"\r\n"
                                                    "set u_msound_mastervolume \"0.8\"\r\n"
                                                    "set u_msound_3d_provider \"3\"\r\n"
                                                    "bind w \"+forward\"\r\n"));
    QCOMPARE(Bytes(f.inst.read(kDefaultRel)), Bytes("set debug 1\r\n"));

    // The tool's own spelling survives a second round unchanged.
    const std::string once = f.inst.read(kSettingsRel);
    reloaded(once, "set debug 1\r\n");
    QVERIFY(f.w->SaveSettings());
    QCOMPARE(Bytes(f.inst.read(kSettingsRel)), Bytes(once));
    QVERIFY(f.newBoxes().empty());
}

// ---------------------------------------------------------------- defaults

void SettingsWindowTest::defaultButtons_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("answer");
    QTest::newRow("video, No") << true << int(platform::IdNo);
    QTest::newRow("video, Yes") << true << int(platform::IdYes);
    QTest::newRow("audio, No") << false << int(platform::IdNo);
    QTest::newRow("audio, Yes") << false << int(platform::IdYes);
}

void SettingsWindowTest::defaultButtons()
{
    QFETCH(bool, video);
    QFETCH(int, answer);
    Fixture& f = reloaded();
    const std::string before = zemtest::SnapshotTree(f.inst.dir());

    f.boxes.answer(answer);
    (video ? f.w->btnZEM_GraphicDefaults : f.w->btnZEM_SoundDefaults)->click();

    const auto boxes = f.newBoxes();
    QCOMPARE(boxes.size(), size_t{1});
    const auto& box = boxes[0];
    QCOMPARE(box.style, 36);
    QCOMPARE(box.text, modZEM_Setup_Main::Text(video ? "GraphicDefaults.Message" : "SoundDefaults.Message"));
    QVERIFY(!box.text.empty());
    QCOMPARE(box.title, modZEM_Setup_Main::Text("Form.Caption"));

    Shown expected; // as loaded
    if (answer == platform::IdYes && video) {
        expected.gamma = 13, expected.gammaText = "1.3";
        expected.fancy = 1;
        expected.fullscreen = 1;
        expected.mode = 3;
        expected.driver = 0;
    } else if (answer == platform::IdYes) {
        expected.ambient = expected.cinematic = expected.interface = expected.master = expected.music = 5;
        expected.ambientText = expected.cinematicText = expected.interfaceText = expected.masterText =
            expected.musicText = "0.5";
        expected.sound3d = 0;
    }
    QCOMPARE(Describe(Read(*f.w)), Describe(expected));
    QCOMPARE(zemtest::SnapshotTree(f.inst.dir()), before); // only the controls change
}

// ---------------------------------------------------------------- displays

void SettingsWindowTest::displaysFollowTheUserNotTheCode()
{
    Fixture f;
    QVERIFY(f.w->Form_Load());
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));

    // Keyboard: every step shows the position the thumb is at.
    QSlider* music = f.w->sldZEM_MusicVolume;
    QLineEdit* musicText = f.w->txtZEM_MusicVolume;
    QStringList seen;
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(music, Qt::Key_Right);
        seen << musicText->text();
    }
    QCOMPARE(seen.join(' '), QStringLiteral("0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1.0"));
    QTest::keyClick(music, Qt::Key_Home);
    QCOMPARE(musicText->text(), QStringLiteral("0.0"));

    QSlider* gamma = f.w->sldZEM_Gamma;
    QTest::keyClick(gamma, Qt::Key_End);
    QCOMPARE(f.w->txtZEM_Gamma->text(), QStringLiteral("4.0"));
    QTest::keyClick(gamma, Qt::Key_Home);
    QCOMPARE(f.w->txtZEM_Gamma->text(), QStringLiteral("0.3"));
    QTest::keyClick(gamma, Qt::Key_PageUp);
    QCOMPARE(f.w->txtZEM_Gamma->text(), QString::number(gamma->value() / 10.0, 'f', 1));

    // Each slider has its own display.
    QTest::keyClick(f.w->sldZEM_AmbientVolume, Qt::Key_Right);
    QTest::keyClick(f.w->sldZEM_CinematicVolume, Qt::Key_Left);
    QTest::keyClick(f.w->sldZEM_InterfaceVolume, Qt::Key_End);
    QTest::keyClick(f.w->sldZEM_MasterVolume, Qt::Key_Home);
    QCOMPARE(f.w->txtZEM_AmbientVolume->text(), QStringLiteral("0.2"));
    QCOMPARE(f.w->txtZEM_CinematicVolume->text(), QStringLiteral("0.1"));
    QCOMPARE(f.w->txtZEM_InterfaceVolume->text(), QStringLiteral("1.0"));
    QCOMPARE(f.w->txtZEM_MasterVolume->text(), QStringLiteral("0.0"));
    QCOMPARE(musicText->text(), QStringLiteral("0.0"));

    // Wheel.
    QTest::keyClick(music, Qt::Key_Home);
    music->setFocus(); // a slider takes the wheel only with the focus
    QWheelEvent wheel(QPointF(music->rect().center()), music->mapToGlobal(QPointF(music->rect().center())),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(music, &wheel);
    QVERIFY(music->value() > 0);
    QCOMPARE(musicText->text(), QString::number(music->value() / 10.0, 'f', 1));

    // Click on the track, right of the thumb.
    QTest::keyClick(music, Qt::Key_Home);
    QTest::mouseClick(music, Qt::LeftButton, {}, QPoint(music->width() - 3, HandleCentre(music).y()));
    QVERIFY(music->value() > 0);
    QCOMPARE(musicText->text(), QString::number(music->value() / 10.0, 'f', 1));

    // Drag: the display follows the thumb while it moves, before release.
    QTest::keyClick(music, Qt::Key_Home);
    const QPoint start = HandleCentre(music);
    QTest::mousePress(music, Qt::LeftButton, {}, start);
    QTest::mouseMove(music, QPoint(music->width() - 1, start.y()));
    QCOMPARE(music->sliderPosition(), 10);
    QCOMPARE(musicText->text(), QStringLiteral("1.0"));
    QTest::mouseRelease(music, Qt::LeftButton, {}, QPoint(music->width() - 1, start.y()));

    // Code moves the thumb; the displays stay as they were.
    const QString gammaShown = f.w->txtZEM_Gamma->text();
    music->setValue(4);
    gamma->setValue(22);
    QCOMPARE(musicText->text(), QStringLiteral("1.0"));
    QCOMPARE(f.w->txtZEM_Gamma->text(), gammaShown);
}

// ---------------------------------------------------------------- logo

void SettingsWindowTest::firstPictureIsNeverOne()
{
    Fixture f;
    f.rnd = {DrawOf(1), DrawOf(1), DrawOf(6)};
    QVERIFY(f.w->Form_Load());
    QCOMPARE(f.w->txtImage->text(), QStringLiteral("6"));
    QCOMPARE(f.draws, 3);
    QVERIFY(f.shows(6)); // rotation on: the drawn picture stays
}

void SettingsWindowTest::ticksNeverRepeatAndUseThePool()
{
    Fixture f;
    QVERIFY(f.w->Form_Load());
    f.w->show();
    f.w->FinishLogo(); // the opening picture, decoded beside the window's start

    // The edges of the draw, and draws of the current number thrown away.
    struct Tick {
        std::vector<float> r;
        int picture;
    };
    const Tick ticks[] = {
        {{0.0f}, 0},
        {{0.0f, 0.0f, 0.99999994f}, 10},
        {{0.5f}, 5},
        {{0.5f, DrawOf(0)}, 0},
        {{DrawOf(10)}, 10},
        {{0.0909f}, 0},
        {{0.0910f}, 1},
    };
    int current = f.w->txtImage->text().toInt();
    for (const Tick& t : ticks) {
        f.rnd.assign(t.r.begin(), t.r.end());
        f.draws = 0;
        const int decoded = zemui::LogoPicturesDecoded();
        QMetaObject::invokeMethod(f.w->tmrZEM_Setup, "timeout");
        QCOMPARE(zemui::LogoPicturesDecoded() - decoded, 1); // the one it shows, nothing ahead
        QCOMPARE(f.w->txtImage->text(), QString::number(t.picture));
        QCOMPARE(f.draws, static_cast<int>(t.r.size()));
        QVERIFY(t.picture != current);
        QVERIFY(f.shows(t.picture));
        current = t.picture;
    }
    // Draws that keep offering the current number: still never a repeat.
    f.rnd.clear();
    for (int i = 0; i < 200; ++i)
        f.rnd.push_back(DrawOf(i % 3));
    for (int i = 0; i < 50; ++i) {
        const QString before = f.w->txtImage->text();
        f.w->tmrZEM_Setup_Timer();
        QVERIFY(f.w->txtImage->text() != before);
    }
}

void SettingsWindowTest::poolHoldsTheElevenPictures_data()
{
    QTest::addColumn<int>("picture");
    QTest::addColumn<QSize>("size");
    const QSize sizes[] = {{218, 960}, {220, 960}, {194, 960}, {200, 900}, {199, 960}, {122, 618},
                           {136, 607}, {135, 699}, {181, 855}, {164, 935}, {164, 935}};
    for (int i = 0; i < zemui::kLogoPictureCount; ++i)
        QTest::addRow("%d", i) << i << sizes[i];
    QTest::newRow("below the pool") << -1 << QSize(0, 0);
    QTest::newRow("beyond the pool") << 11 << QSize(0, 0);
}

void SettingsWindowTest::poolHoldsTheElevenPictures()
{
    QFETCH(int, picture);
    QFETCH(QSize, size);
    const QImage image = zemui::DecodeLogoPicture(picture);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.isNull(), size.isEmpty());
}

void SettingsWindowTest::openingDecodesOnlyThePictureShown_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<int>("picture"); // the one the window opens with
    QTest::newRow("rotation on: the drawn one") << "1" << 7;
    QTest::newRow("rotation off: the stored one") << "0" << 4;
}

// The picture is held at its box's size: a box of another size (as after a
// move to a screen with another pixel ratio) gets the picture decoded again
// for it; the same box decodes nothing.
void SettingsWindowTest::aNewBoxDecodesThePictureAgain()
{
    Fixture f;
    f.system("0", "3");
    QVERIFY(f.w->Form_Load());
    QVERIFY(f.shows(3));
    const QSize box = f.w->imgZEM_Logo->size();
    const int decoded = zemui::LogoPicturesDecoded();
    f.w->FitLogoToBox();
    QCOMPARE(zemui::LogoPicturesDecoded(), decoded);
    f.w->imgZEM_Logo->resize(box - QSize(20, 40));
    QCOMPARE(zemui::LogoPicturesDecoded(), decoded + 1);
    QCOMPARE(f.w->imgZEM_Logo->pixmap().size(), f.w->LogoDecodeSize());
    QVERIFY(f.shows(3));
}

void SettingsWindowTest::openingDecodesOnlyThePictureShown()
{
    QFETCH(QString, clock);
    QFETCH(int, picture);
    Fixture f;
    f.system(clock.toUtf8().constData(), "4");
    f.rnd = {DrawOf(7)};
    const int decoded = zemui::LogoPicturesDecoded();
    QVERIFY(f.w->Form_Load());
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    QTRY_VERIFY(!f.w->imgZEM_Logo->pixmap().isNull()); // its first drawing takes the picture
    QCOMPARE(zemui::LogoPicturesDecoded() - decoded, 1);
    QVERIFY(f.shows(picture));
    QCOMPARE(f.w->txtImage->text(), QStringLiteral("7"));
}

// Shown is not yet on the screen: the picture and its decoder wait until the
// window is exposed (they are needed for its first drawing, not before).
void SettingsWindowTest::theOpeningPictureWaitsForTheWindowOnScreen()
{
    Fixture f;
    f.system("0", "4");
    QVERIFY(f.w->Form_Load());
    const int decoded = zemui::LogoPicturesDecoded();
    f.w->show();
    QThread::msleep(300); // a decoding thread started by show() has ended by now
    QCOMPARE(zemui::LogoPicturesDecoded() - decoded, 0);
    QVERIFY(f.w->imgZEM_Logo->pixmap().isNull());
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    QTRY_VERIFY(!f.w->imgZEM_Logo->pixmap().isNull());
    QCOMPARE(zemui::LogoPicturesDecoded() - decoded, 1);
    QVERIFY(f.shows(4));
}

void SettingsWindowTest::switchStoresTheLastDrawnNumber()
{
    Fixture f;
    f.system("0", "4");
    f.rnd = {DrawOf(7)};
    QVERIFY(f.w->Form_Load());
    QVERIFY(f.shows(4));
    QCOMPARE(f.w->txtImage->text(), QStringLiteral("7"));

    f.w->chkZEM_Random->click(); // on
    QCOMPARE(Bytes(f.stored("Random.Clock")), QByteArray("1"));
    QCOMPARE(Bytes(f.stored("Random.Image")), QByteArray("0"));
    QVERIFY(f.w->tmrZEM_Setup->isActive());
    QVERIFY(f.w->tmrZEM_Setup->remainingTime() > 14000); // a full interval
    QVERIFY(f.shows(4));                                 // the click changes no picture

    f.w->chkZEM_Random->click(); // off before the first tick
    QCOMPARE(Bytes(f.stored("Random.Clock")), QByteArray("0"));
    QCOMPARE(Bytes(f.stored("Random.Image")), QByteArray("7")); // drawn at load, not the one shown
    QVERIFY(!f.w->tmrZEM_Setup->isActive());

    f.w->chkZEM_Random->click();
    f.rnd = {DrawOf(2)};
    QMetaObject::invokeMethod(f.w->tmrZEM_Setup, "timeout");
    f.w->chkZEM_Random->click();
    QCOMPARE(Bytes(f.stored("Random.Image")), QByteArray("2"));
}

void SettingsWindowTest::restoreAtStart_data()
{
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("rotating");
    QTest::addColumn<int>("picture"); // shown when not rotating
    QTest::newRow("on") << "1" << "6" << true << -1;
    QTest::newRow("on, as a start stores it") << "1" << "0" << true << -1;
    QTest::newRow("off, picture 4") << "0" << "4" << false << 4;
    QTest::newRow("off, picture 10") << "0" << "10" << false << 10;
    // Anything but a whole number in range counts as 0.
    QTest::newRow("both empty") << "" << "" << false << 0;
    QTest::newRow("not numbers") << "yes" << "four" << false << 0;
    QTest::newRow("beyond the ranges") << "2" << "11" << false << 0;
    QTest::newRow("negative") << "-1" << "-3" << false << 0;
    QTest::newRow("fraction, huge") << "1.5" << "99999999999999999999" << false << 0;
    QTest::newRow("clock bad, image good") << "1x" << "7" << false << 7;
}

void SettingsWindowTest::restoreAtStart()
{
    QFETCH(QString, clock);
    QFETCH(QString, image);
    QFETCH(bool, rotating);
    QFETCH(int, picture);
    // The logo state of a window just built: box clear, timer running,
    // picture 9 drawn by the load.
    Fixture& f = shared();
    {
        const QSignalBlocker quiet(f.w->chkZEM_Random);
        f.w->chkZEM_Random->setChecked(false);
    }
    f.w->tmrZEM_Setup->start();
    f.w->txtImage->setText("9");
    f.w->ShowLogoPicture(9);
    f.system(clock.toUtf8().constData(), image.toUtf8().constData());
    const std::string iniBefore = f.inst.read("ZEM Setup.ini");
    // An old time stamp shows whether the start rewrote the file.
    const std::string iniPath = f.inst.path("ZEM Setup.ini");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, iniPath.c_str(), old, 0), 0);
    auto iniTime = [&] {
        struct stat st{};
        return ::stat(iniPath.c_str(), &st) == 0 ? st.st_mtim.tv_sec : time_t(0);
    };

    reloaded();

    QCOMPARE(frmZEM_Setup_Main::CheckValue(f.w->chkZEM_Random), rotating ? 1 : 0);
    QCOMPARE(f.w->tmrZEM_Setup->isActive(), rotating);
    QCOMPARE(f.w->txtImage->text(), QStringLiteral("9")); // the restore keeps the drawn number
    if (rotating) {
        QVERIFY(f.shows(9));
        QCOMPARE(Bytes(f.stored("Random.Clock")), QByteArray("1"));
        QCOMPARE(Bytes(f.stored("Random.Image")), QByteArray("0"));
        if (image == "0") // the state stored already: the file is left alone
            QCOMPARE(iniTime(), time_t(1000000000));
    } else {
        QVERIFY(f.shows(picture));
        QCOMPARE(Bytes(f.inst.read("ZEM Setup.ini")), Bytes(iniBefore)); // nothing written
    }
    QVERIFY(f.newBoxes().empty());
}

// ---------------------------------------------------------------- failures

namespace {
// Damages the installation's config files as a row names it.
void Break(const zemtest::TempInstall& inst, const QString& how)
{
    if (how == "settings missing") {
        inst.remove(kSettingsRel);
    } else if (how == "default missing") {
        inst.remove(kDefaultRel);
    } else if (how == "settings a folder") {
        inst.remove(kSettingsRel);
        QDir().mkpath(QString::fromStdString(inst.path(kSettingsRel)));
    } else if (how == "settings read-only") {
        QFile::setPermissions(QString::fromStdString(inst.path(kSettingsRel)),
                              QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    } else if (how == "gamma unquoted") {
        inst.write(kSettingsRel, WithLine(kSettings, "set u_gl_gamma", "set u_gl_gamma 1.3"));
    } else if (how == "mode unquoted") {
        inst.write(kSettingsRel, WithLine(kSettings, "set u_gl_mode", "set u_gl_mode 5"));
    } else if (how == "debug bare") {
        inst.write(kDefaultRel, WithLine(kDefault, "set debug", "set debug"));
    } else {
        qFatal("unknown damage");
    }
}

// One failure box: style 16, the window's title, the text of messageKey in
// the interface language, then the file and the reason.
void CheckFailureBox(const std::vector<zemtest::MessageScript::Box>& boxes, const char* messageKey,
                     const QString& file)
{
    QCOMPARE(boxes.size(), size_t{1});
    const auto& box = boxes[0];
    QCOMPARE(box.style, 16);
    QCOMPARE(Bytes(box.title), Bytes(modZEM_Setup_Main::Text("Form.Caption")));
    const std::string message = modZEM_Setup_Main::Text(messageKey);
    QVERIFY(!message.empty());
    QVERIFY2(box.text.rfind(message, 0) == 0, box.text.c_str());
    QVERIFY2(box.text.find(file.toStdString()) != std::string::npos, box.text.c_str());
    QVERIFY2(box.text.find(modZEM_Setup_Main::Text("Reason.Message")) != std::string::npos, box.text.c_str());
}
} // namespace

void SettingsWindowTest::loadFailureChangesNothing_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("breaking"); // what is done to the installation
    QTest::addColumn<QString>("file");     // the file the box names
    // A missing file and a line the save cannot rewrite no longer fail the
    // load (game_files_test); a file that is there but cannot be read does.
    QTest::newRow("Settings.cfg unreadable") << "English" << "settings a folder" << "Settings.cfg";
    QTest::newRow("German texts") << "German" << "settings a folder" << "Settings.cfg";
}

void SettingsWindowTest::loadFailureChangesNothing()
{
    QFETCH(QString, language);
    QFETCH(QString, breaking);
    QFETCH(QString, file);
    Fixture& f = reloaded();
    f.system("0", "3"); // a load would show picture 3
    Break(f.inst, breaking);
    modZEM_Setup_Main::GuiLanguage = language.toStdString();
    const std::string before = zemtest::SnapshotTree(f.inst.dir());
    const Shown shown = Read(*f.w);
    const qint64 logo = f.w->imgZEM_Logo->pixmap().cacheKey();

    const bool loaded = f.w->LoadSettings();
    modZEM_Setup_Main::GuiLanguage = "English";

    QVERIFY(!loaded);
    QVERIFY(ReadIniValue(IniPath, language.toStdString(), "LoadFailed.Message") !=
            ReadIniValue(IniPath, language == "English" ? "German" : "English", "LoadFailed.Message"));
    modZEM_Setup_Main::GuiLanguage = language.toStdString();
    CheckFailureBox(f.newBoxes(), "LoadFailed.Message", file);
    modZEM_Setup_Main::GuiLanguage = "English";
    QCOMPARE(zemtest::SnapshotTree(f.inst.dir()), before);
    QCOMPARE(Describe(Read(*f.w)), Describe(shown));
    QCOMPARE(f.w->imgZEM_Logo->pixmap().cacheKey(), logo);
}

void SettingsWindowTest::formLoadEndsOnLoadFailure()
{
    Fixture f;
    f.system("1", "3"); // a successful load writes the logo state
    Break(f.inst, "settings a folder");
    const std::string before = zemtest::SnapshotTree(f.inst.dir());

    QVERIFY(!f.w->Form_Load());

    CheckFailureBox(f.boxes.boxes(), "LoadFailed.Message", "Settings.cfg");
    QCOMPARE(zemtest::SnapshotTree(f.inst.dir()), before);
    // No setting reached the controls; ending the tool is its caller's part.
    QCOMPARE(f.w->cmbZEM_3DSoundOptions->currentIndex(), -1);
    QVERIFY(!f.w->chkZEM_Random->isChecked());
    QCOMPARE(f.endCalls, 0);
}

void SettingsWindowTest::saveFailureKeepsWindowAndFiles_data()
{
    QTest::addColumn<QString>("breaking");
    QTest::addColumn<QString>("file");
    QTest::newRow("Settings.cfg read-only") << "settings read-only" << "Settings.cfg";
    QTest::newRow("Settings.cfg gone") << "settings missing" << "Settings.cfg";
    QTest::newRow("line without its quote") << "mode unquoted" << "Settings.cfg";
    QTest::newRow("Default.cfg gone") << "default missing" << "Default.cfg";
    // The file written second holds the odd line: the first stays too.
    QTest::newRow("debug line without space") << "debug bare" << "Default.cfg:2";
}

void SettingsWindowTest::saveFailureKeepsWindowAndFiles()
{
    QFETCH(QString, breaking);
    QFETCH(QString, file);
    Fixture& f = reloaded();
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    f.w->sldZEM_Gamma->setValue(22);
    f.w->cmbZEM_Resolution->setCurrentIndex(7);
    Break(f.inst, breaking);
    const std::string before = zemtest::SnapshotTree(f.inst.dir());

    // Starting the game saves first; a failed save stops the start.
    f.w->btnZEM_StartQuel->click();

    CheckFailureBox(f.newBoxes(), "SaveFailed.Message", file);
    QVERIFY(f.w->isVisible());
    QCOMPARE(f.endCalls, 0);
    // Every line of both files is checked before the first write: nothing
    // changed, no temporary file left.
    QCOMPARE(zemtest::SnapshotTree(f.inst.dir()), before);
    // The controls keep what the user set, for another try.
    QCOMPARE(f.w->sldZEM_Gamma->value(), 22);
    QCOMPARE(f.w->cmbZEM_Resolution->currentIndex(), 7);
}

QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
