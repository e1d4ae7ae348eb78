// Starting the game and a test map from the main window, with a process
// starter that records the command lines instead of starting anything.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

#include <cerrno>
#include <string>
#include <vector>

#include "launch/command_line.h"
#include "launch/run_and_wait.h"
#include "ui/frmZEM_About.h"
#include "ui_session.h"

namespace {

struct Started {
    std::string line;
    int32_t wait;
    std::string settingsAtStart; // Settings.cfg as the game would find it
};

class LaunchWindowTest : public QObject {
    Q_OBJECT

private:
    std::vector<Started> started_;
    bool failStart_ = false;
    modShell::ProcessStarter previous_;
    zemtest::UiSession* session_ = nullptr;

    void install(zemtest::UiSession& s)
    {
        session_ = &s;
        started_.clear();
        previous_ = modShell::SetProcessStarter([this](const modShell::StartRequest& request, int32_t wait) {
            started_.push_back({request.commandLine, wait, session_->inst.read("queldata/SAVE/GLOBAL/Settings.cfg")});
            modShell::StartResult r;
            r.ok = !failStart_;
            r.program = session_->inst.path("quel.exe");
            if (failStart_) {
                r.error = ENOEXEC;
                r.reason = "Exec format error";
            }
            return r;
        });
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }

    void cleanup()
    {
        modShell::SetProcessStarter(previous_);
        failStart_ = false;
    }

    void startSavesFirstThenStartsWithoutWaitingAndCloses()
    {
        zemtest::UiSession s;
        install(s);
        QVERIFY(s.load());
        s.window->show();
        s.window->sldZEM_Gamma->setValue(17);
        s.window->cmbZEM_GLDriver->setCurrentIndex(1);
        s.window->optZEM_Fullscreen[1]->setChecked(true);
        s.window->cmbZEM_Resolution->setCurrentIndex(6);
        s.window->cmbZEM_Map->setCurrentIndex(4); // only the test-map button reads it
        QTest::mouseClick(s.window->btnZEM_StartQuel, Qt::LeftButton);

        QCOMPARE(started_.size(), size_t(1));
        QCOMPARE(started_[0].wait, 0);
        QCOMPARE(started_[0].line, modShell::BuildGameCommandLine(modZEM_Setup_Main::AppDir, 1, false, 6, ""));
        QVERIFY(started_[0].settingsAtStart.find("set u_gl_gamma \"1.7\"") != std::string::npos);
        QVERIFY(!s.window->isVisible());
        QVERIFY(s.boxes.boxes().empty());
    }

    void startLeavesAnOpenAboutBox()
    {
        zemtest::UiSession s;
        install(s);
        QVERIFY(s.load());
        s.window->show();
        QTest::mouseClick(s.window->btnZEM_About, Qt::LeftButton);
        QPointer<frmZEM_About> about = s.window->aboutBox;
        QVERIFY(about && about->isVisible());
        QTest::mouseClick(s.window->btnZEM_StartQuel, Qt::LeftButton);
        QVERIFY(!s.window->isVisible());
        QVERIFY(about && about->isVisible());
        delete about.data();
    }

    void testMapNeedsASelectionAndKeepsTheWindow()
    {
        zemtest::UiSession s;
        install(s);
        QVERIFY(s.load());
        s.window->show();
        const std::string before = zemtest::SnapshotTree(s.inst.dir());
        QTest::mouseClick(s.window->btnZEM_TestMap, Qt::LeftButton);
        QVERIFY(started_.empty());
        QVERIFY(s.boxes.boxes().empty());
        QCOMPARE(zemtest::SnapshotTree(s.inst.dir()), before); // not even a save

        s.window->cmbZEM_Map->setCurrentIndex(0);
        const std::string entry = s.window->cmbZEM_Map->currentText().toStdString();
        QTest::mouseClick(s.window->btnZEM_TestMap, Qt::LeftButton);
        QTest::mouseClick(s.window->btnZEM_TestMap, Qt::LeftButton);
        QCOMPARE(started_.size(), size_t(2)); // every click starts one more game
        const std::string tail = " +map " + entry.substr(0, entry.size() - 4);
        QVERIFY(started_[0].line.size() > tail.size());
        QCOMPARE(started_[0].line.substr(started_[0].line.size() - tail.size()), tail);
        QVERIFY(s.window->isVisible());
    }

    void failedStartIsReportedAndTheWindowStays()
    {
        zemtest::UiSession s;
        install(s);
        failStart_ = true;
        QVERIFY(s.load());
        s.window->show();
        QTest::mouseClick(s.window->btnZEM_StartQuel, Qt::LeftButton);
        QCOMPARE(started_.size(), size_t(1));
        QVERIFY(s.window->isVisible());
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        const auto& box = s.boxes.boxes()[0];
        QCOMPARE(box.style, 16);
        QCOMPARE(box.title, modZEM_Setup_Main::Text("Form.Caption"));
        QVERIFY(box.text.find(modZEM_Setup_Main::Text("StartFailed.Message")) == 0);
        QVERIFY(box.text.find(s.inst.path("quel.exe")) != std::string::npos);
    }

    void failedSaveStartsNothing()
    {
        zemtest::UiSession s;
        install(s);
        QVERIFY(s.load());
        s.window->show();
        s.inst.remove("queldata/CONFIGS/Default.cfg");
        QTest::mouseClick(s.window->btnZEM_StartQuel, Qt::LeftButton);
        QVERIFY(started_.empty());
        QVERIFY(s.window->isVisible());
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        QVERIFY(s.boxes.boxes()[0].text.find(modZEM_Setup_Main::Text("SaveFailed.Message")) == 0);
    }
};

} // namespace

QTEST_MAIN(LaunchWindowTest)
#include "launch_window_test.moc"
