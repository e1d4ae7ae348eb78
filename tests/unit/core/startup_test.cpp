#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/ini_access.h"
#include "core/startup.h"
#include "support/message_script.h"
#include "support/temp_install.h"

namespace {

using modZEM_Setup_Main::StartupOutcome;

struct StartRun {
    StartupOutcome outcome;
    bool ended = false;
    bool windowLoaded = false;
};

StartRun RunMain(const std::string& appDir, bool earlierRunning)
{
    StartRun run{};
    modZEM_Setup_Main::StartupServices s;
    s.appDir = appDir;
    s.earlierInstanceRunning = [earlierRunning] { return earlierRunning; };
    s.endProcess = [&run] { run.ended = true; };
    s.loadAndShowMainWindow = [&run] { run.windowLoaded = true; };
    run.outcome = modZEM_Setup_Main::Main(s);
    return run;
}

TEST(Startup, OpensTheWindowWhenIniAndGameArePresent)
{
    zemtest::TempInstall inst;
    inst.remove("quel.exe");
    inst.write("QUEL.EXE", "x"); // letter case on disk does not matter
    zemtest::MessageScript boxes;
    StartRun run = RunMain(inst.dir(), false);
    EXPECT_EQ(run.outcome, StartupOutcome::WindowOpened);
    EXPECT_TRUE(run.windowLoaded);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(modZEM_Setup_Main::IniPath, inst.dir() + "\\ZEM Setup.ini");
    EXPECT_EQ(modZEM_Setup_Main::SettingsCfgPath, inst.dir() + "\\queldata\\SAVE\\GLOBAL\\Settings.cfg");
    EXPECT_EQ(modZEM_Setup_Main::DefaultCfgPath, inst.dir() + "\\queldata\\CONFIGS\\Default.cfg");
    EXPECT_EQ(modZEM_Setup_Main::VersionFilePath, inst.dir() + "\\queldata\\version.quel");
    EXPECT_EQ(modZEM_Setup_Main::GuiLanguage, "English");
}

TEST(Startup, EndsSilentlyWhileAnEarlierInstanceRuns)
{
    zemtest::TempInstall inst;
    const std::string before = zemtest::SnapshotTree(inst.dir());
    zemtest::MessageScript boxes;
    StartRun run = RunMain(inst.dir(), true);
    EXPECT_EQ(run.outcome, StartupOutcome::AlreadyRunning);
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.windowLoaded);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(zemtest::SnapshotTree(inst.dir()), before);
}

TEST(Startup, MissingIniComesFirstWithTheFixedEnglishText)
{
    zemtest::TempInstall inst;
    inst.remove("ZEM Setup.ini");
    inst.remove("quel.exe");
    zemtest::MessageScript boxes;
    StartRun run = RunMain(inst.dir(), false);
    EXPECT_EQ(run.outcome, StartupOutcome::IniMissing);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "ZEM Setup.ini is missing. Please reinstall ZEM Setup!");
    EXPECT_EQ(boxes.boxes()[0].title, "Quellmark ZEM Setup");
    EXPECT_EQ(boxes.boxes()[0].style, 16);
    EXPECT_FALSE(run.windowLoaded);
    EXPECT_FALSE(inst.exists("ZEM Setup.ini")) << "nothing is written";
}

TEST(Startup, MissingGameShowsTheTextOfTheInterfaceLanguage)
{
    zemtest::TempInstall inst;
    inst.remove("quel.exe");
    modZEM_Setup_Main::WriteIniValue(inst.dir() + "\\ZEM Setup.ini", "GUI_Language", "Language", "German");
    const std::string ini = inst.read("ZEM Setup.ini");
    zemtest::MessageScript boxes;
    StartRun run = RunMain(inst.dir(), false);
    EXPECT_EQ(run.outcome, StartupOutcome::GameMissing);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const std::string iniPath = inst.dir() + "\\ZEM Setup.ini";
    // The text, then the file looked for, which names the folder searched.
    EXPECT_EQ(boxes.boxes()[0].text, modZEM_Setup_Main::ReadIniValue(iniPath, "German", "QuelMissing.Message") +
                                         "\n\n" + modZEM_Setup_Main::ReadIniValue(iniPath, "German", "File.Message") +
                                         " " + inst.dir() + "/Quel.exe");
    EXPECT_EQ(boxes.boxes()[0].title, modZEM_Setup_Main::ReadIniValue(iniPath, "German", "Form.Caption"));
    EXPECT_FALSE(boxes.boxes()[0].text.empty());
    EXPECT_EQ(boxes.boxes()[0].text.find(modZEM_Setup_Main::ReadIniValue(iniPath, "English", "QuelMissing.Message")),
              std::string::npos);
    EXPECT_EQ(boxes.boxes()[0].style, 16);
    EXPECT_EQ(inst.read("ZEM Setup.ini"), ini);
}

TEST(Startup, IniWithoutLanguageSectionShowsWhateverTheEmptySectionGives)
{
    zemtest::TempInstall inst;
    inst.remove("quel.exe");
    inst.write("ZEM Setup.ini", "[English]\r\nForm.Caption=Setup\r\n");
    zemtest::MessageScript boxes;
    StartRun run = RunMain(inst.dir(), false);
    EXPECT_EQ(run.outcome, StartupOutcome::GameMissing);
    EXPECT_EQ(modZEM_Setup_Main::GuiLanguage, "");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // No texts: the file looked for still names the folder.
    EXPECT_EQ(boxes.boxes()[0].text, "File: " + inst.dir() + "/Quel.exe");
}

} // namespace
