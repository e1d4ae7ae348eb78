// "Add to Steam" in the main window: offered only where Steam is installed,
// it puts the tool into the logged-in account's non-Steam games and says
// that Steam must be started again.
#include <QtTest/QtTest>

#include <QPushButton>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "layout_faults.h"
#include "support/steam_layout.h"
#include "support/steam_process_lock.h"
#include "ui/layout_fit.h"
#include "ui/mnemonics.h"
#include "ui/pad_navigation.h"
#include "ui_session.h"
#include "wine/launchers/steam.h"
#include "wine/launchers/steam_shortcut.h"

using zemtest::UiSession;
using namespace std::string_literals;

extern char** environ;

namespace {

std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A player's own non-Steam game, as Steam writes it.
std::string PlayerEntry(const std::string& key, const std::string& name)
{
    return "\x00"s + key + "\x00"s + "\x02" "appid\x00"s + Le32(0x80001234) + "\x01" "AppName\x00"s + name +
           "\x00\x01" "Exe\x00\"/opt/emu/run\"\x00"s + "\x01" "StartDir\x00\"/opt/\"\x00"s +
           "\x00tags\x00\x01" "0\x00" "favorite\x00\x08\x08"s;
}

std::string Shortcuts(const std::string& entries)
{
    return "\x00shortcuts\x00"s + entries + "\x08\x08"s;
}

// Steam in the home with two accounts, the second logged in last, each with
// a game of its own.
struct SteamHome {
    zemtest::SteamLayout home;
    const std::string steam = home.at(".local/share/Steam");
    std::string file(const char* account) const { return steam + "/userdata/" + account + "/config/shortcuts.vdf"; }
    static std::string original(const char* account) { return Shortcuts(PlayerEntry("0", "Emulator "s + account)); }
    SteamHome()
    {
        home.Write(steam + "/config/loginusers.vdf",
                   "\"users\"\n{\n"
                   "\t\"76561198000000001\"\n\t{\n\t\t\"MostRecent\"\t\t\"0\"\n\t\t\"Timestamp\"\t\t\"1700000000\"\n\t}\n"
                   "\t\"76561198000000002\"\n\t{\n\t\t\"MostRecent\"\t\t\"1\"\n\t\t\"Timestamp\"\t\t\"1600000000\"\n\t}\n}\n");
        for (const char* account : {"39734273", "39734274"})
            home.Write(file(account), original(account));
    }
};

// A harmless program that calls itself steam (a copy of sleep), for as
// long as the object lives.
class FakeSteam {
public:
    FakeSteam()
    {
        const std::string program = dir_.path("steam");
        std::filesystem::copy_file("/bin/sleep", program);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("60"), nullptr};
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = 0;
    }
    ~FakeSteam()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

private:
    zemtest::TempDir dir_;
    pid_t pid_ = 0;
};

wine::Environment HomeEnvironment(const std::string& home)
{
    wine::Environment env;
    env.home = home;
    return env;
}

} // namespace

class AddSteamTest : public QObject {
    Q_OBJECT
    zemtest::SteamProcessLock steamProcesses_; // for the whole run: it adds and starts a stand-in steam

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup() { wine::SetEnvironmentForTests(std::nullopt); }

    void addsTheToolToTheLoggedInAccount_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "German";
        QTest::newRow("Czech") << "Czech";
        QTest::newRow("French") << "French";
    }
    void addsTheToolToTheLoggedInAccount()
    {
        QFETCH(QString, language);
        if (!wine::RunningSteamProcesses().empty())
            QSKIP("Steam runs on this machine: the add is refused");
        SteamHome steam;
        UiSession s(language.toStdString()); // (sets an empty environment)
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home.home()));
        s.inst.write("zem-setup", "");
        QVERIFY(s.load());
        frmZEM_Setup_Main& w = *s.window;
        w.show();
        QPushButton* add = w.btnZEM_AddSteam;
        QVERIFY(add->isVisible());
        QVERIFY(add->isEnabled());
        QCOMPARE(zemui::StripMnemonic(add->text()), zemui::StripMnemonic(s.text(language.toUtf8(), "AddSteam.Caption")));
        // Its own mnemonic where the caption has a letter no other control
        // on show uses (every letter of the English one is taken).
        const QChar key = zemui::MnemonicOf(add->text());
        QCOMPARE(key.isNull(), language == "English");
        for (const QWidget* other : w.findChildren<QWidget*>())
            if (other != add && other->isVisible() && other->isEnabled() && !key.isNull())
                QVERIFY2(zemui::MnemonicOf(zemui::CaptionOf(other)) != key, qPrintable(other->objectName()));
        // Tab reaches it between the last option and the commands.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.chkZEM_Random->setFocus();
        QTest::keyClick(w.chkZEM_Random, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), add);
        QTest::keyClick(add, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.btnZEM_About);
        // The pad reaches it down from the audio defaults above it, and back.
        QCOMPARE(zemui::PadNavigator::Neighbour(w.btnZEM_SoundDefaults, zemui::PadButton::Down), add);
        QCOMPARE(zemui::PadNavigator::Neighbour(add, zemui::PadButton::Up), w.btnZEM_SoundDefaults);
        const QString faults = zemtest::LayoutFaults(&w);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));

        QTest::mouseClick(add, Qt::LeftButton);

        // Ours is added to the logged-in account's list, after the game it had.
        const std::string after = zemtest::ReadAll(steam.file("39734274"));
        const wine::ShortcutSpec spec = wine::ToolShortcutSpec(modZEM_Setup_Main::AppDir, wine::Environment::FromProcess());
        QVERIFY(wine::HasShortcut(after, spec));
        const std::string kept = SteamHome::original("39734274");
        QCOMPARE(after.substr(0, kept.size() - 2), kept.substr(0, kept.size() - 2));
        QCOMPARE(zemtest::ReadAll(steam.file("39734273")), SteamHome::original("39734273"));

        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        const std::string& text = s.boxes.boxes()[0].text;
        QVERIFY2(text.rfind(s.text(language.toUtf8(), "AddSteam.Added.Message").toStdString(), 0) == 0, text.c_str());
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbInfo));
        // No icon in this home: Steam shows its own, and the box says why.
        QVERIFY(text.find(s.text(language.toUtf8(), "AddSteam.NoIcon.Message").toStdString()) != std::string::npos);

        // Already there: greyed, the tool tip says so.
        QVERIFY(!add->isEnabled());
        QVERIFY2(add->toolTip().contains("39734274"), qPrintable(add->toolTip()));
    }

    void aFreshStartSeesTheEntryAlreadyThere()
    {
        SteamHome steam;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home.home()));
        const wine::ShortcutSpec spec = wine::ToolShortcutSpec(modZEM_Setup_Main::AppDir, wine::Environment::FromProcess());
        steam.home.Write(steam.file("39734274"), wine::AddShortcut(SteamHome::original("39734274"), spec).bytes);
        QVERIFY(s.load());
        QVERIFY(!s.window->btnZEM_AddSteam->isHidden());
        QVERIFY(!s.window->btnZEM_AddSteam->isEnabled());
        QVERIFY(!s.window->btnZEM_AddSteam->toolTip().isEmpty());
    }

    void withoutTheWindowProgramNothingIsWritten()
    {
        SteamHome steam;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home.home()));
        QVERIFY(s.load());
        s.window->btnZEM_AddSteam->click();
        QCOMPARE(zemtest::ReadAll(steam.file("39734274")), SteamHome::original("39734274"));
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
        QVERIFY(s.window->btnZEM_AddSteam->isEnabled());
    }

    void refusedWhileSteamRuns()
    {
        SteamHome steam;
        UiSession s("German");
        wine::SetEnvironmentForTests(HomeEnvironment(steam.home.home()));
        s.inst.write("zem-setup", "");
        QVERIFY(s.load());
        {
            FakeSteam running;
            QVERIFY(running.pid() > 0);
            // Its name is set a moment after the spawn returns.
            QTRY_VERIFY(!wine::RunningSteamProcesses().empty());
            s.window->btnZEM_AddSteam->click();
        }
        QCOMPARE(zemtest::ReadAll(steam.file("39734274")), SteamHome::original("39734274"));
        QCOMPARE(s.boxes.boxes().size(), size_t(1));
        QCOMPARE(QString::fromStdString(s.boxes.boxes()[0].text), s.text("German", "AddSteam.Running.Message"));
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
        QVERIFY(s.window->btnZEM_AddSteam->isEnabled()); // to try again once Steam is closed
    }

    // The texts the command fills in hold their place for it in every language.
    void textsHoldTheirPlaceholders()
    {
        UiSession s;
        for (const char* lang : {"English", "German", "Czech", "French"})
            for (const char* key : {"AddSteam.Added.Tooltip", "AddSteam.NoProgram.Message"})
                QVERIFY2(s.text(lang, key).contains("%1"), qPrintable(QString("[%1] %2").arg(lang, key)));
    }

    void hiddenWithoutSteam()
    {
        zemtest::SteamLayout empty;
        UiSession s;
        wine::SetEnvironmentForTests(HomeEnvironment(empty.home()));
        QVERIFY(s.load());
        s.window->show();
        QVERIFY(!s.window->btnZEM_AddSteam->isVisible());
        QVERIFY(!s.window->btnZEM_AddSteam->isEnabled());
    }
};

QTEST_MAIN(AddSteamTest)
#include "add_steam_test.moc"
