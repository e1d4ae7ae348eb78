// The game language switch and the content options, driven through the main
// window against a temporary copy of the demo installation.
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/registry.h"
#include "platform/ui_hooks.h"
#include "support/fake_prefix.h"
#include "support/message_script.h"
#include "support/temp_install.h"
#include "ui/frmZEM_Setup_Main.h"
#include "ui/wine_discovery.h"

namespace fs = std::filesystem;

namespace {

const char* const kGameKey = "SOFTWARE\\Palimor Interactive\\Quellmark";

std::string Text(const char* key)
{
    return modZEM_Setup_Main::Text(key);
}

// A loaded main window over the demo installation, with message boxes
// recorded and the registry kept in the installation's folder.
struct Session {
    zemtest::TempInstall inst{zemtest::TempInstall::Layout::Demo};
    zemtest::MessageScript boxes;
    std::string previousRegistry = platform::SetRegistryFileForTests(inst.path("registry.reg"));
    std::unique_ptr<frmZEM_Setup_Main> window;
    int endCalls = 0;

    ~Session()
    {
        window.reset();
        platform::SetRegistryFileForTests(previousRegistry);
    }

    bool load()
    {
        window = std::make_unique<frmZEM_Setup_Main>();
        window->EndTool = [this] { ++endCalls; };
        if (!window->Form_Load())
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    std::string data() const { return zemtest::SnapshotTree(inst.path("queldata")); }

    // Texts and styles of the boxes shown so far.
    std::vector<std::pair<std::string, int>> shown() const
    {
        std::vector<std::pair<std::string, int>> out;
        for (const auto& b : boxes.boxes())
            out.emplace_back(b.text, b.style);
        return out;
    }

    // Option and check boxes take clicks on their indicator and text only.
    void click(QAbstractButton* b)
    {
        const bool box = qobject_cast<QPushButton*>(b) == nullptr;
        QTest::mouseClick(b, Qt::LeftButton, {}, box ? QPoint(6, b->height() / 2) : b->rect().center());
    }
    void select(int option) { window->optLanguage[option]->setChecked(true); }
};

using Boxes = std::vector<std::pair<std::string, int>>;

// A prefix whose wineserver "runs": a socket listening where Wine's server
// listens, and the saved choice's wine program a script that answers
// "reg query" after a pause with the value it holds and records every call.
// The prefix's system.reg holds 0, the server 1 (not yet saved to the file).
class PrefixWithServer {
public:
    explicit PrefixWithServer(double answerSeconds)
    {
        zemtest::MakeFakePrefix(prefix_.dir(), {.keys = "[Software\\\\Palimor Interactive\\\\Quellmark] 1\n"
                                                       "\"Swearing Off\"=dword:00000000\n"});
        zemtest::WriteAll(prefix_.path("value"), "1");
        const std::string script = prefix_.path("wine");
        zemtest::WriteAll(script, "#!/bin/sh\n"
                                  "here=$(dirname \"$0\")\n"
                                  "echo \"$2\" >>\"$here/calls\"\n"
                                  "if [ \"$2\" = add ]; then\n"
                                  "  while [ \"$1\" != /d ]; do shift; done; echo \"$2\" >\"$here/value\"; exit 0\n"
                                  "fi\n"
                                  "sleep " + std::to_string(answerSeconds) + "\n"
                                  "printf 'HKEY_LOCAL_MACHINE\\\\X\\r\\n    Swearing Off    REG_DWORD    0x%x\\r\\n' \"$(cat \"$here/value\")\"\n");
        fs::permissions(script, fs::perms::owner_all);
        struct stat st {};
        ::stat(prefix_.dir().c_str(), &st);
        char name[64];
        std::snprintf(name, sizeof name, "server-%llx-%llx", static_cast<unsigned long long>(st.st_dev),
                      static_cast<unsigned long long>(st.st_ino));
        socketDir_ = "/tmp/.wine-" + std::to_string(::getuid()) + "/" + name;
        fs::create_directories(socketDir_);
        // Wine's own modes: a server folder others may enter is not one.
        ::chmod(fs::path(socketDir_).parent_path().c_str(), 0700);
        ::chmod(socketDir_.c_str(), 0700);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/socket", socketDir_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener_, 16);
    }
    ~PrefixWithServer()
    {
        ::close(listener_);
        fs::remove_all(socketDir_);
    }
    // The tool's choice: this prefix and its wine.
    bool choose() const
    {
        return modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Prefix", prefix_.dir()) &&
               modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Wine", prefix_.path("wine"));
    }
    std::string calls() const { return zemtest::ReadAll(prefix_.path("calls")); }
    std::string value() const { return zemtest::ReadAll(prefix_.path("value")); }

private:
    zemtest::TempDir prefix_;
    std::string socketDir_;
    int listener_ = -1;
};

// Records what the switch does to the window while it pumps events.
struct SwitchObserver {
    std::vector<bool> busy;        // every busy pointer change
    int pumps = 0;
    int pumpsWhileEnabled = 0;
    int pumpsWhileIdle = 0;        // pumps without the busy pointer
    platform::BusyHandler previousBusy;
    platform::PumpHandler previousPump;

    explicit SwitchObserver(Session& s)
    {
        previousBusy = platform::SetBusyHandler([this](bool on) { busy.push_back(on); });
        previousPump = platform::SetPumpHandler([this, &s] {
            ++pumps;
            pumpsWhileEnabled += s.window->isEnabled() ? 1 : 0;
            pumpsWhileIdle += (busy.empty() || !busy.back()) ? 1 : 0;
            // A click that arrives meanwhile must not start another handler.
            QTest::mouseClick(s.window->btnZEM_OK, Qt::LeftButton);
            QApplication::processEvents();
        });
    }
    ~SwitchObserver()
    {
        platform::SetBusyHandler(std::move(previousBusy));
        platform::SetPumpHandler(std::move(previousPump));
    }
};

} // namespace

class ContentWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale::c());
        // The load takes the Wine set-up however busy the machine is.
        zemui::WineDiscovery::SetStartupBudget(std::chrono::seconds(20));
    }

    void englishWithoutPackShowsOnlyTheSetMessage()
    {
        Session s;
        QVERIFY(s.load());
        const std::string before = zemtest::SnapshotTree(s.inst.dir());
        s.click(s.window->btnZEM_Set);
        QCOMPARE(s.shown(), (Boxes{{Text("Set.Message"), platform::MbInfo}}));
        QCOMPARE(s.boxes.boxes().front().title, Text("Form.Caption"));
        QCOMPARE(zemtest::SnapshotTree(s.inst.dir()), before);
    }

    void germanThenEnglishGivesTheBaseBack()
    {
        Session s;
        QVERIFY(s.load());
        const std::string base = s.data();
        s.click(s.window->optLanguage[1]);
        s.click(s.window->btnZEM_Set);
        QCOMPARE(s.inst.read("queldata/version.quel"), s.inst.read("quelger/version.quel"));
        QCOMPARE(s.inst.read("queldata/Text/menu.txt"), s.inst.read("quelger/text/MENU.TXT"));

        s.click(s.window->optLanguage[0]);
        s.click(s.window->btnZEM_Set);
        QCOMPARE(s.shown(), (Boxes{{Text("Set.Message"), platform::MbInfo}, {Text("Set.Message"), platform::MbInfo}}));
        fs::remove(s.inst.path("queldata/Additions")); // folders a pack made stay, empty
        QCOMPARE(s.data(), base);
        QCOMPARE(s.inst.read("filelist.quel"), std::string());
    }

    void missingPackChangesNothing_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("removeGermanRecord");
        QTest::newRow("Czech option, no pack") << 2 << false;
        QTest::newRow("French option, no pack") << 3 << false;
        QTest::newRow("German pack without its version record") << 1 << true;
    }
    void missingPackChangesNothing()
    {
        QFETCH(int, option);
        QFETCH(bool, removeGermanRecord);
        Session s;
        QVERIFY(s.load());
        if (removeGermanRecord)
            s.inst.remove("quelger/version.quel");
        const std::string before = zemtest::SnapshotTree(s.inst.dir());
        s.select(option); // the disabled options can only be chosen by code
        s.click(s.window->btnZEM_Set);
        QCOMPARE(s.shown(), (Boxes{{Text("LanguageMissing.Message"), platform::MbStop}}));
        QCOMPARE(zemtest::SnapshotTree(s.inst.dir()), before);
        QVERIFY(s.window->isEnabled());
    }

    void switchKeepsTheWindowFromTakingClicks()
    {
        Session s;
        QVERIFY(s.load());
        s.select(1);
        {
            SwitchObserver seen(s);
            s.click(s.window->btnZEM_Set);
            QVERIFY(seen.pumps > 0);
            QCOMPARE(seen.pumpsWhileEnabled, 0);
            QCOMPARE(seen.pumpsWhileIdle, 0);
            QCOMPARE(seen.busy, (std::vector<bool>{true, false}));
        }
        // Only the switch's own message: the clicks on OK went nowhere.
        QCOMPARE(s.shown(), (Boxes{{Text("Set.Message"), platform::MbInfo}}));
        QVERIFY(s.window->isEnabled());
        QVERIFY(s.window->isVisible());
    }

    void failureShowsTheFileAndEnablesTheWindow()
    {
        Session s;
        QVERIFY(s.load());
        std::filesystem::create_directory(s.inst.path("filelist.quel")); // the listing cannot be created
        s.select(1);
        SwitchObserver seen(s);
        s.click(s.window->btnZEM_Set);
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const auto& box = s.boxes.boxes().front();
        QCOMPARE(box.style, int(platform::MbStop));
        // Nothing changed, and the message says so.
        QVERIFY2(box.text.find(Text("NotSwitched.Message")) == 0, box.text.c_str());
        QVERIFY2(box.text.find(s.inst.path("filelist.quel")) != std::string::npos, box.text.c_str());
        QVERIFY(s.window->isEnabled());
        QCOMPARE(seen.busy.back(), false);
    }

    void languageOptionEnablesTheScriptBox()
    {
        Session s;
        QVERIFY(s.load());
        QVERIFY(s.window->chkZEM_Addision[0]->isEnabled());
        s.click(s.window->optLanguage[1]);
        QVERIFY(!s.window->chkZEM_Addision[0]->isEnabled());
        s.click(s.window->optLanguage[0]);
        QVERIFY(s.window->chkZEM_Addision[0]->isEnabled());
    }

    void installedGermanSelectsItsOption()
    {
        Session s;
        s.inst.write("queldata/version.quel", "[Version]\r\nLanguage=German\r\n");
        QVERIFY(s.load());
        QVERIFY(s.window->optLanguage[1]->isChecked());
        QVERIFY(!s.window->chkZEM_Addision[0]->isEnabled());
    }

    void boxesShowTheMarkersFound_data()
    {
        QTest::addColumn<bool>("list");
        QTest::addColumn<bool>("script");
        QTest::newRow("none") << false << false;
        QTest::newRow("list") << true << false;
        QTest::newRow("script") << false << true;
        QTest::newRow("both") << true << true;
    }
    void boxesShowTheMarkersFound()
    {
        QFETCH(bool, list);
        QFETCH(bool, script);
        Session s;
        if (list)
            s.inst.write("queldata/Save/Global/quelcin.lst.quel", "saved");
        if (script)
            s.inst.write("queldata/gameflow/global77.ape.fix", "saved");
        QVERIFY(s.load());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Other[1]), list ? 1 : 0);
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[0]), script ? 1 : 0);
    }

    void okSwapsTheScriptAndBack()
    {
        Session s;
        QVERIFY(s.load());
        const std::string game = s.inst.read("queldata/gameflow/global77.ape");
        s.window->show();
        s.click(s.window->chkZEM_Addision[0]);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(s.inst.read("queldata/gameflow/global77.ape.fix"), game);
        QCOMPARE(s.inst.read("queldata/gameflow/global77.ape"), s.inst.read("queldata/gameflow/global77.ape.quel"));
        QCOMPARE(s.shown(), (Boxes{{Text("Success.Message"), platform::MbInfo}}));
        QVERIFY(s.window->isVisible());
        QCOMPARE(s.endCalls, 0);

        s.click(s.window->chkZEM_Addision[0]);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(s.inst.read("queldata/gameflow/global77.ape"), game);
        QVERIFY(!s.inst.exists("queldata/gameflow/global77.ape.fix"));
    }

    void okOnAnotherLanguageLeavesTheScript_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("boxAfter");
        QTest::newRow("German game: box cleared") << "[Version]\r\nLanguage=German\r\n" << 1 << 0;
        QTest::newRow("no version record: box cleared") << "" << 0 << 0;
        QTest::newRow("English game, German chosen but not set: box kept") << "[Version]\r\nLanguage=English\r\n" << 1
                                                                          << 1;
    }
    void okOnAnotherLanguageLeavesTheScript()
    {
        QFETCH(QString, record);
        QFETCH(int, option);
        QFETCH(int, boxAfter);
        Session s;
        QVERIFY(s.load());
        if (record.isEmpty())
            s.inst.remove("queldata/version.quel");
        else
            s.inst.write("queldata/version.quel", record.toStdString());
        s.select(option);
        frmZEM_Setup_Main::SetCheckValue(s.window->chkZEM_Addision[0], 1);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[0]), boxAfter);
        QVERIFY(!s.inst.exists("queldata/gameflow/global77.ape.fix"));
        QCOMPARE(s.inst.read("queldata/gameflow/global77.ape"), zemtest::ReadAll(std::string(ZEM_DEMO_DIR) +
                                                                                  "/queldata/gameflow/global77.ape"));
    }

    void okWritesSwearingOffEveryTime()
    {
        Session s;
        QVERIFY(s.load());
        for (int value : {1, 0, 0}) {
            frmZEM_Setup_Main::SetCheckValue(s.window->chkZEM_Addision[1], value);
            s.click(s.window->btnZEM_OK);
            const auto got = platform::RegQueryValue(platform::HiveLocalMachine, kGameKey, "Swearing Off");
            QVERIFY(got.has_value());
            QCOMPARE(got->type, uint32_t(platform::RegDword));
            QCOMPARE(got->data, std::string({static_cast<char>(value), 0, 0, 0}));
        }
        QCOMPARE(s.boxes.boxes().size(), size_t{3});
    }

    void swearingOffOneTicksTheBoxAtLoad_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::newRow("1 ticks") << 1 << 1;
        QTest::newRow("0 leaves it clear") << 0 << 0;
    }
    void swearingOffOneTicksTheBoxAtLoad()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        Session s;
        std::string bytes(4, '\0');
        bytes[0] = static_cast<char>(stored);
        QVERIFY(platform::RegSetValue(platform::HiveLocalMachine, kGameKey, "Swearing Off",
                                      {platform::RegDword, bytes}));
        QVERIFY(s.load());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[1]), shown);
    }

    void secondOkTouchesNoContentFile()
    {
        Session s;
        QVERIFY(s.load());
        s.click(s.window->chkZEM_Addision[0]);
        s.click(s.window->btnZEM_OK);
        auto stamps = [&] {
            std::string out;
            for (const char* folder : {"queldata/gameflow", "queldata/Save/Global"}) {
                for (const auto& e : fs::directory_iterator(s.inst.path(folder))) {
                    if (e.path().filename().string().rfind("quelcin", 0) != 0 && folder[9] == 'S')
                        continue; // Settings.cfg is the settings save's
                    struct stat st{};
                    ::lstat(e.path().c_str(), &st);
                    out += e.path().string() + " " + std::to_string(st.st_ino) + " " +
                           std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_nsec) + "\n";
                }
            }
            return out;
        };
        const std::string first = stamps();
        s.click(s.window->btnZEM_OK);
        QCOMPARE(stamps(), first);
        const std::pair<std::string, int> success{Text("Success.Message"), platform::MbInfo};
        QCOMPARE(s.shown(), (Boxes{success, success}));
    }

    void failedSwapCopyKeepsTheGameFile()
    {
        Session s;
        QVERIFY(s.load());
        const std::string game = s.inst.read("queldata/gameflow/global77.ape");
        s.inst.remove("queldata/gameflow/global77.ape.quel");
        s.click(s.window->chkZEM_Addision[0]);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(s.inst.read("queldata/gameflow/global77.ape"), game);
        QVERIFY(!s.inst.exists("queldata/gameflow/global77.ape.fix"));
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[0]), 0);
        // The copy's error box, and no success message after a failed step.
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
    }

    // The game runs in a Wine prefix (the saved choice names it): OK writes
    // the value into its system.reg, and the next load reads it from there.
    void okWritesTheValueIntoTheGamesPrefix()
    {
        zemtest::TempDir prefix;
        const std::string hive = prefix.path("system.reg");
        const std::string wine = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n";
        zemtest::WriteAll(hive, wine);
        Session s;
        QVERIFY(modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Prefix", prefix.dir()));
        QVERIFY(s.load());
        s.click(s.window->chkZEM_Addision[1]);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(s.shown(), (Boxes{{Text("Success.Message"), platform::MbInfo}}));
        const std::string written = zemtest::ReadAll(hive);
        QVERIFY2(written.rfind(wine + "\n[SOFTWARE\\\\Palimor Interactive\\\\Quellmark] ", 0) == 0, written.c_str());
        QVERIFY2(written.find("\n\"Swearing Off\"=dword:00000001\n") != std::string::npos, written.c_str());
        QVERIFY(!s.inst.exists("registry.reg")); // not in the tool's own file

        Session again;
        QVERIFY(modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Prefix", prefix.dir()));
        QVERIFY(again.load());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(again.window->chkZEM_Addision[1]), 1);
    }

    // With the game's wineserver up the value comes from Wine, after the
    // window shows: until then the box is greyed, shows no value and takes
    // no clicks.
    void withTheServerUpTheBoxWaitsForWinesAnswer()
    {
        PrefixWithServer server(0.3);
        Session s;
        QVERIFY(server.choose());
        s.window = std::make_unique<frmZEM_Setup_Main>();
        s.window->EndTool = [&s] { ++s.endCalls; };
        QVERIFY(s.window->Form_Load());
        QCheckBox* box = s.window->chkZEM_Addision[1];
        QCOMPARE(frmZEM_Setup_Main::CheckValue(box), 2);
        QVERIFY(!box->isEnabled());
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        s.click(box);
        QCOMPARE(frmZEM_Setup_Main::CheckValue(box), 2);
        QTRY_COMPARE_WITH_TIMEOUT(frmZEM_Setup_Main::CheckValue(box), 1, 10000);
        QVERIFY(box->isEnabled());
        QVERIFY(!box->isTristate());
        QCOMPARE(server.calls(), std::string("query\n"));
    }

    // OK pressed before Wine answered waits for the answer and writes the
    // box's value as it then stands, never the greyed one.
    void okBeforeWinesAnswerWaitsForIt()
    {
        PrefixWithServer server(0.5);
        Session s;
        QVERIFY(server.choose());
        QVERIFY(s.load());
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[1]), 2);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(frmZEM_Setup_Main::CheckValue(s.window->chkZEM_Addision[1]), 1);
        QCOMPARE(server.calls(), std::string("query\nadd\nquery\n"));
        QCOMPARE(server.value(), std::string("1\n"));
        QCOMPARE(s.shown(), (Boxes{{Text("Success.Message"), platform::MbInfo}}));
    }

    // The set-up found beside the window system's start comes with the
    // value from its hive, read on the same helper thread.
    void discoveryReadsTheValueWithTheSetUp()
    {
        zemtest::TempDir prefix;
        zemtest::MakeFakePrefix(prefix.dir(), {.keys = "[Software\\\\Palimor Interactive\\\\Quellmark] 1\n"
                                                      "\"Swearing Off\"=dword:00000001\n",
                                             .arch = "win32"});
        Session s;
        QVERIFY(modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Prefix", prefix.dir()));
        const auto discovery = zemui::WineDiscovery::Start(s.inst.dir(), modZEM_Setup_Main::IniPath);
        QVERIFY(discovery->WaitFor(std::chrono::seconds(20)));
        const zemui::WineDiscovery::Result found = discovery->TakeResult();
        QCOMPARE(found.wine.prefix.folder, fs::canonical(prefix.dir()).string());
        QCOMPARE(found.swearingOff, std::optional<bool>(true));
    }

    // A hive that is not Wine's is left alone, and OK says so instead of
    // "saved".
    void okReportsAValueThatCouldNotReachThePrefix()
    {
        zemtest::TempDir prefix;
        const std::string hive = prefix.path("system.reg");
        zemtest::WriteAll(hive, "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n");
        Session s;
        QVERIFY(modZEM_Setup_Main::WriteIniValue(modZEM_Setup_Main::IniPath, "Wine", "Prefix", prefix.dir()));
        QVERIFY(s.load());
        s.click(s.window->chkZEM_Addision[1]);
        s.click(s.window->btnZEM_OK);
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const auto& box = s.boxes.boxes()[0];
        QCOMPARE(box.style, int(platform::MbStop));
        QVERIFY2(box.text.find(Text("RegistryFailed.Message")) != std::string::npos, box.text.c_str());
        QVERIFY2(box.text.find(hive) != std::string::npos, box.text.c_str());
        QVERIFY2(box.text.find("WINE REGISTRY Version 2") != std::string::npos, box.text.c_str());
        QCOMPARE(zemtest::ReadAll(hive), std::string("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\r\n"));
    }

    void failedSaveShowsNoSuccess()
    {
        Session s;
        QVERIFY(s.load());
        const std::string cfg = s.inst.path("queldata/Save/Global/Settings.cfg");
        fs::remove(cfg);
        fs::create_directory(cfg); // cannot be written any more
        s.click(s.window->btnZEM_OK);
        for (const auto& b : s.boxes.boxes())
            QVERIFY2(b.text != Text("Success.Message"), b.text.c_str());
        QVERIFY(!s.boxes.boxes().empty());
    }
};

QTEST_MAIN(ContentWindowTest)
#include "content_window_test.moc"
