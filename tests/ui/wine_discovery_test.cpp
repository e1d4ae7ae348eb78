// The game's Wine set-up as the main window finds it: once per window, on a
// helper thread that never holds the window, and written into exactly as
// the window showed it.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "content/registry.h"
#include "launch/wine_summary.h"
#include "ui_session.h"
#include "ui/wine_discovery.h"
#include "wine/wine.h"

using zemtest::UiSession;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kHive = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n";

void Write(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    zemtest::WriteAll(path, text);
}

void MakePrefix(const std::string& folder)
{
    fs::create_directories(folder + "/drive_c");
    zemtest::WriteAll(folder + "/system.reg", kHive);
}

// A player's home beside the installation, the environment discovery sees
// (made after the installation, which starts from an empty one).
struct Home {
    zemtest::TempDir tmp;
    std::string home = fs::canonical(tmp.dir()).string() + "/home";
    Home()
    {
        fs::create_directories(home + "/bin");
        zemtest::WriteAll(home + "/bin/wine", "#!/bin/sh\nexit 0\n");
        fs::permissions(home + "/bin/wine", fs::perms::owner_all);
        wine::SetEnvironmentForTests(wine::Environment{"", home, "", "", "", home + "/bin"});
    }
    ~Home() { wine::SetEnvironmentForTests(std::nullopt); }

    // Heroic's records: the installation is GOG game 4711, run in prefix.
    void heroicRunsIn(const std::string& install, const std::string& prefix) const
    {
        Write(home + "/.config/heroic/gog_store/installed.json",
                          R"({"installed": [{"appName": "4711", "platform": "windows", "install_path": ")" + install +
                              R"("}]})");
        Write(home + "/.config/heroic/GamesConfig/4711.json",
                          R"({"4711": {"winePrefix": ")" + prefix + R"(", "wineVersion": {"bin": ")" + home +
                              R"(/bin/wine", "name": "Wine 9", "type": "wine"}}, "version": "v0", "explicit": true})");
    }
};

// Opening this pipe for reading waits until someone opens it for writing.
struct Pipe {
    std::string path;
    explicit Pipe(std::string p) : path(std::move(p))
    {
        fs::create_directories(fs::path(path).parent_path());
        ::mkfifo(path.c_str(), 0600);
    }
    // Lets a reader that waits on it go (it reads an empty file).
    ~Pipe()
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
};

bool HasValue(const std::string& hive)
{
    return zemtest::ReadAll(hive).find("\n\"Swearing Off\"=dword:00000001\n") != std::string::npos;
}

} // namespace

class WineDiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void cleanup()
    {
        modRegistry::SetDiscoveryForTests(nullptr);
        zemui::WineDiscovery::SetStartupBudget(20s);
    }

    // Heroic's records point at another prefix after the window loaded: OK
    // still writes into the one the window showed, and nowhere else.
    void okWritesIntoThePrefixTheWindowShowed()
    {
        UiSession s; // its installation starts from an empty environment
        Home h;
        const std::string install = fs::canonical(s.inst.dir()).string();
        const std::string shown = h.home + "/Prefixes/Quellmark";
        const std::string later = h.home + "/Prefixes/Other";
        MakePrefix(shown);
        MakePrefix(later);
        h.heroicRunsIn(install, shown);
        QVERIFY(s.load());
        QVERIFY(s.window->ShownWine());
        std::string passedOver;
        for (const auto& i : s.window->ShownWine()->ignored)
            passedOver += i.what + ": " + i.why + "\n";
        QVERIFY2(s.window->ShownWine()->prefix.folder == shown, passedOver.c_str());

        h.heroicRunsIn(install, later);
        frmZEM_Setup_Main::SetCheckValue(s.window->chkZEM_Addision[1], 1);
        QTest::mouseClick(s.window->btnZEM_OK, Qt::LeftButton);
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        QCOMPARE(s.boxes.boxes()[0].text, modZEM_Setup_Main::Text("Success.Message"));
        QVERIFY2(HasValue(shown + "/system.reg"), zemtest::ReadAll(shown + "/system.reg").c_str());
        QCOMPARE(zemtest::ReadAll(later + "/system.reg"), std::string(kHive));
        QVERIFY(!s.inst.exists("registry.reg"));
    }

    // The folder the window showed was replaced by another one under the
    // same path: OK writes into neither and says why.
    void okRefusesAPrefixReplacedSinceTheLoad()
    {
        UiSession s; // its installation starts from an empty environment
        Home h;
        const std::string shown = h.home + "/Prefixes/Quellmark";
        MakePrefix(shown);
        h.heroicRunsIn(fs::canonical(s.inst.dir()).string(), shown);
        QVERIFY(s.load());
        fs::rename(shown, shown + ".old");
        MakePrefix(shown);

        frmZEM_Setup_Main::SetCheckValue(s.window->chkZEM_Addision[1], 1);
        QTest::mouseClick(s.window->btnZEM_OK, Qt::LeftButton);
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        const std::string text = s.boxes.boxes()[0].text;
        QCOMPARE(s.boxes.boxes()[0].style, int(platform::MbStop));
        QVERIFY2(text.find(modZEM_Setup_Main::Text("RegistryFailed.Message")) != std::string::npos, text.c_str());
        QVERIFY2(text.find("another folder") != std::string::npos, text.c_str());
        QCOMPARE(zemtest::ReadAll(shown + "/system.reg"), std::string(kHive));
        QCOMPARE(zemtest::ReadAll(shown + ".old/system.reg"), std::string(kHive));
    }

    // A pipe where Steam keeps its library list: the window loads within its
    // budget, shows, and Esc ends the tool, whatever the read does.
    void aPipeAsSteamsRecordHoldsNeitherTheWindowNorEsc()
    {
        UiSession s;
        Home h;
        const Pipe pipe(h.home + "/.local/share/Steam/steamapps/libraryfolders.vdf");
        zemui::WineDiscovery::SetStartupBudget(100ms);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(s.load());
        s.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.window.get()));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        if (!s.window->ShownWine())
            QCOMPARE(s.window->lblZEM_WineRegistry->toolTip().isEmpty()
                         ? s.window->lblZEM_WineRegistry->text()
                         : s.window->lblZEM_WineRegistry->toolTip(),
                     QString::fromStdString(modShell::DescribeWineReading().registry));
        QTest::keyClick(s.window.get(), Qt::Key_Escape);
        QCOMPARE(s.endCalls, 1);
    }

    // A read that never ends is given up and named: the window says which
    // file did not answer, Start refuses with that name, and OK saves the
    // settings without writing the registry value anywhere.
    void aReadThatNeverEndsIsGivenUpAndNamed()
    {
        zemtest::TempDir tmp;
        const Pipe pipe(fs::canonical(tmp.dir()).string() + "/records.vdf");
        modRegistry::SetDiscoveryForTests([path = pipe.path](const std::string&, const std::string&) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); // waits for a writer
            if (fd >= 0)
                ::close(fd);
            return wine::GameWine{};
        });
        UiSession s;
        zemui::WineDiscovery::SetStartupBudget(100ms);
        QVERIFY(s.load());
        s.window->show();
        QVERIFY(!s.window->ShownWine());
        QCheckBox* box = s.window->chkZEM_Addision[1];
        QVERIFY(!box->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!s.window->WineUnread().empty(), 30000);
        QCOMPARE(s.window->WineUnread(), pipe.path);
        const QLabel* label = s.window->lblZEM_WineRegistry;
        const QString shown = label->toolTip().isEmpty() ? label->text() : label->toolTip();
        QCOMPARE(shown, QString::fromStdString(modShell::DescribeWineUnread(pipe.path).registry));
        QVERIFY(!box->isEnabled());

        QTest::mouseClick(s.window->btnZEM_StartQuel, Qt::LeftButton);
        QCOMPARE(s.boxes.boxes().size(), size_t{1});
        QCOMPARE(s.boxes.boxes()[0].text, modShell::WineNotKnownText(pipe.path));
        QVERIFY(s.window->isVisible());

        QTest::mouseClick(s.window->btnZEM_OK, Qt::LeftButton);
        QCOMPARE(s.boxes.boxes().size(), size_t{2});
        QCOMPARE(s.boxes.boxes()[1].text, modZEM_Setup_Main::Text("Success.Message"));
        QVERIFY(!s.inst.exists("registry.reg"));
    }
};

QTEST_MAIN(WineDiscoveryTest)
#include "wine_discovery_test.moc"
