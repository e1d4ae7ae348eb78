// The window on an installation whose game has never been started (no
// Settings.cfg or Default.cfg yet) and on a file with a line the save cannot
// rewrite.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <string>

#include "content/content_options.h"
#include "launch/run_and_wait.h"
#include "ui_session.h"

namespace {

constexpr const char* kSettingsRel = "queldata/SAVE/GLOBAL/Settings.cfg";
constexpr const char* kDefaultRel = "queldata/CONFIGS/Default.cfg";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

class GameFilesTest : public QObject {
    Q_OBJECT

    std::vector<std::string> started_;
    modShell::ProcessStarter previous_;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        previous_ = modShell::SetProcessStarter([this](const modShell::StartRequest& request, int32_t) {
            started_.push_back(request.commandLine);
            modShell::StartResult r;
            r.ok = true;
            return r;
        });
    }
    void cleanupTestCase() { modShell::SetProcessStarter(previous_); }

    void missingFilesOpenWithDefaults_data()
    {
        QTest::addColumn<bool>("settingsMissing");
        QTest::addColumn<bool>("defaultMissing");
        QTest::addColumn<QString>("language");
        QTest::newRow("Settings.cfg missing") << true << false << "English";
        QTest::newRow("Default.cfg missing") << false << true << "English";
        QTest::newRow("both missing, German") << true << true << "German";
    }

    void missingFilesOpenWithDefaults()
    {
        QFETCH(bool, settingsMissing);
        QFETCH(bool, defaultMissing);
        QFETCH(QString, language);
        zemtest::UiSession s(language.toStdString());
        if (settingsMissing)
            s.inst.remove(kSettingsRel);
        if (defaultMissing)
            s.inst.remove(kDefaultRel);
        else
            s.inst.write(kDefaultRel, "set debug 1\r\n"); // unlike the default

        QVERIFY(s.load());
        QCOMPARE(s.endCalls, 0);

        // One box at the load: the interface language's text, the missing files named.
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const auto& box = s.boxes.boxes()[0];
        QCOMPARE(box.style, 64);
        const std::string lang = language.toStdString();
        QVERIFY2(box.text.rfind(s.text(lang.c_str(), "CfgMissing.Message").toStdString(), 0) == 0, box.text.c_str());
        QCOMPARE(Contains(box.text, "Settings.cfg"), settingsMissing);
        QCOMPARE(Contains(box.text, "Default.cfg"), defaultMissing);

        // The missing file's controls show the default buttons' values; the
        // present file's what it says.
        auto* w = s.window.get();
        if (settingsMissing) {
            QCOMPARE(w->sldZEM_Gamma->value(), 13);
            QCOMPARE(w->sldZEM_CinematicVolume->value(), 5);
            QCOMPARE(w->sldZEM_MasterVolume->value(), 5);
            QCOMPARE(w->cmbZEM_Resolution->currentIndex(), 3);
            QVERIFY(w->optZEM_Fullscreen[0]->isChecked());
            QCOMPARE(w->cmbZEM_3DSoundOptions->currentIndex(), 0);
        } else {
            QCOMPARE(w->sldZEM_CinematicVolume->value(), 7);
            QCOMPARE(w->sldZEM_MasterVolume->value(), 8);
        }
        QCOMPARE(w->chkZEM_Other[0]->isChecked(), !defaultMissing);

        // OK: the other settings are applied, the missing file is not
        // created, and the box says so instead of "saved".
        w->sldZEM_MasterVolume->setValue(9);
        w->chkZEM_Other[0]->setChecked(false);
        w->chkZEM_Addision[1]->setChecked(true);
        w->btnZEM_OK->click();
        QCOMPARE(s.boxes.boxes().size(), size_t{2});
        const auto& saved = s.boxes.boxes()[1];
        QCOMPARE(saved.style, 64);
        QVERIFY2(saved.text.rfind(s.text(lang.c_str(), "CfgNotSaved.Message").toStdString(), 0) == 0,
                 saved.text.c_str());
        QVERIFY(!Contains(saved.text, s.text(lang.c_str(), "Success.Message").toStdString()));
        QCOMPARE(QFile::exists(QString::fromStdString(s.inst.path(kSettingsRel))), !settingsMissing);
        QCOMPARE(QFile::exists(QString::fromStdString(s.inst.path(kDefaultRel))), !defaultMissing);
        if (!settingsMissing)
            QVERIFY(Contains(s.inst.read(kSettingsRel), "set u_msound_mastervolume \"0.9\"\r\n"));
        if (!defaultMissing)
            QVERIFY(Contains(s.inst.read(kDefaultRel), "set debug 0\r\n"));
        QVERIFY(modContentOptions::SwearingOffTicks()); // the registry value was written

        // The test map and the game still start.
        started_.clear();
        w->cmbZEM_Map->setCurrentIndex(0);
        w->btnZEM_TestMap->click();
        QCOMPARE(started_.size(), size_t{1});
        QCOMPARE(s.boxes.boxes().size(), size_t{2}); // a start says nothing
        w->btnZEM_StartQuel->click();
        QCOMPARE(started_.size(), size_t{2});
        QCOMPARE(QFile::exists(QString::fromStdString(s.inst.path(kSettingsRel))), !settingsMissing);
    }

    void oddLineLoadsAndStopsTheWholeSave()
    {
        zemtest::UiSession s;
        // The game reads "set debugger" as a variable of its own; the save
        // would have to rewrite it as the line of "set debug".
        s.inst.write(kDefaultRel, "// defaults\r\nset debugger\r\nset debug 1\r\n");
        QVERIFY(s.load());
        QVERIFY(s.boxes.boxes().empty());
        QCOMPARE(s.window->sldZEM_MasterVolume->value(), 8); // the values as read
        const std::string settingsBefore = s.inst.read(kSettingsRel);
        const std::string defaultBefore = s.inst.read(kDefaultRel);

        s.window->sldZEM_MasterVolume->setValue(2);
        s.window->btnZEM_OK->click();
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const auto& box = s.boxes.boxes()[0];
        QCOMPARE(box.style, 16);
        QVERIFY2(box.text.rfind(s.text("English", "SaveFailed.Message").toStdString(), 0) == 0, box.text.c_str());
        QVERIFY2(Contains(box.text, "Default.cfg:2\n"), box.text.c_str());
        QCOMPARE(s.inst.read(kSettingsRel), settingsBefore);
        QCOMPARE(s.inst.read(kDefaultRel), defaultBefore);
    }
};

QTEST_MAIN(GameFilesTest)
#include "game_files_test.moc"
