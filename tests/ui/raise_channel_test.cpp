// The running tool brings its window forward when a second start of the same
// user asks for the same installation, and for nobody else; its channel lies
// where only the player can create it, and a start says when there is none.
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/app.h"
#include "support/as_user.h"
#include "support/message_script.h"
#include "support/temp_install.h"
#include "ui/raise_channel.h"
#include "ui_session.h"

namespace {

// Another user reaching the running tool's socket by its path, asking as a
// second start would: 0 when answered.
int AskAsOtherUser(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        ::send(fd, "raise\n", 6, MSG_NOSIGNAL) != 6)
        return 1;
    char answer[8] = {};
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0 && ::recv(fd, answer, sizeof answer, 0) > 0)
        return 0;
    return 1;
}

// Runs the asking side in a child process (as a second start is) while the
// window's event loop runs; true when the child was answered.
bool AskFromChild(const std::string& appDir, const std::string& path, bool asOtherUser, const std::string& token)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (asOtherUser)
            ::_exit(::setgid(zemtest::kOtherId) == 0 && ::setuid(zemtest::kOtherId) == 0 ? AskAsOtherUser(path) : 3);
        ::_exit(zemui::AskRunningToolToRaise(appDir, token, 1000) ? 0 : 1);
    }
    int status = 0;
    const auto deadline = QDeadlineTimer(10000);
    while (::waitpid(pid, &status, WNOHANG) == 0 && !deadline.hasExpired())
        QTest::qWait(5);
    if (deadline.hasExpired()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        qWarning("the asking child did not end");
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) > 1)
        qWarning("asking child failed with %d", WEXITSTATUS(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Sets an environment variable for one test row and puts it back after.
class EnvFor {
public:
    EnvFor(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvFor()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

bool EmptyFolder(const std::string& path)
{
    QDir dir(QString::fromStdString(path));
    return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

class RaiseChannelTest : public QObject {
    Q_OBJECT

private slots:
    void answersOnlyItsUserForItsInstallation_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<QString>("runtimeFolder"); // own, open, foreign, unset
        QTest::addColumn<bool>("foreignTempFolder");
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("served");
        QTest::addColumn<bool>("raised");
        QTest::newRow("same user, same installation") << "same" << "own" << false << "" << true << true;
        QTest::newRow("same user, other installation") << "other installation" << "own" << false << "" << true << false;
        QTest::newRow("other user, same installation") << "other user" << "own" << false << "" << true << false;
        QTest::newRow("no runtime folder: a folder of the player's own in the temporary folder")
            << "same" << "unset" << false << "" << true << true;
        QTest::newRow("runtime folder open to others: not used") << "same" << "open" << false << "" << true << true;
        QTest::newRow("runtime and temporary folder taken by another user: no channel, and why")
            << "same" << "foreign" << true << "" << false << false;
        QTest::newRow("the desktop's activation token reaches the running tool")
            << "same" << "own" << false << "zem-token_42.a" << true << true;
    }

    void answersOnlyItsUserForItsInstallation()
    {
        QFETCH(QString, asker);
        QFETCH(QString, runtimeFolder);
        QFETCH(bool, foreignTempFolder);
        QFETCH(QString, token);
        QFETCH(bool, served);
        QFETCH(bool, raised);
        if ((asker == "other user" || runtimeFolder == "foreign") && !zemtest::RunningAsRoot())
            QSKIP("needs root to act as another user");

        zemtest::TempDir runtime, temp;
        if (runtimeFolder == "foreign")
            QCOMPARE(::chown(runtime.dir().c_str(), zemtest::kOtherId, zemtest::kOtherId), 0);
        QCOMPARE(::chmod(runtime.dir().c_str(), runtimeFolder == "open" ? 0777 : 0700), 0);
        const std::string ownTemp = temp.path("zem-setup-" + std::to_string(::geteuid()));
        if (foreignTempFolder) {
            // Made first by another user, open to everyone.
            QCOMPARE(::mkdir(ownTemp.c_str(), 0777), 0);
            QCOMPARE(::chmod(ownTemp.c_str(), 0777), 0);
            QCOMPARE(::chown(ownTemp.c_str(), zemtest::kOtherId, zemtest::kOtherId), 0);
        }
        EnvFor runtimeEnv("XDG_RUNTIME_DIR",
                          runtimeFolder == "unset" ? std::nullopt : std::optional<std::string>(runtime.dir()));
        EnvFor tempEnv("TMPDIR", temp.dir());
        EnvFor tokenEnv("XDG_ACTIVATION_TOKEN", std::nullopt);

        zemtest::UiSession s;
        QVERIFY(s.load());
        const std::string appDir = modZEM_Setup_Main::AppDir;
        s.window->showMinimized();
        QVERIFY(s.window->isMinimized());
        std::string why;
        zemui::RaiseServer* server = zemui::ServeRaiseRequests(s.window.get(), &why);
        QCOMPARE(server != nullptr, served);
        if (!served) {
            // Says why, naming both places, and leaves nothing in them.
            QVERIFY2(why.find(runtime.dir()) != std::string::npos && why.find(ownTemp) != std::string::npos,
                     why.c_str());
            QVERIFY(EmptyFolder(runtime.dir()));
            QVERIFY(EmptyFolder(ownTemp));
        }
        const std::string path = zemui::RaiseChannelPath(appDir);
        if (served) {
            QCOMPARE(path.rfind(runtimeFolder == "own" ? runtime.dir() : ownTemp, 0), std::size_t{0});
            struct stat st{};
            QCOMPARE(::lstat(path.c_str(), &st), 0);
            QVERIFY(S_ISSOCK(st.st_mode));
            if (runtimeFolder == "open")
                QVERIFY(EmptyFolder(runtime.dir()));
        }

        QStringList tokens, tokenInEnvironment;
        if (server)
            connect(server, &zemui::RaiseServer::broughtForward, this, [&](const QString& given) {
                tokens << given;
                tokenInEnvironment << qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
            });
        zemtest::TempDir elsewhere;
        const std::string asked = asker == "other installation" ? elsewhere.dir() : appDir;
        QCOMPARE(AskFromChild(asked, path, asker == "other user", token.toStdString()), raised);
        QCOMPARE(!s.window->isMinimized(), raised);
        QVERIFY(s.window->isVisible());
        if (raised) {
            // Handed to the window system for this activation, and gone after it.
            QCOMPARE(tokens, QStringList{token});
            QCOMPARE(tokenInEnvironment, QStringList{token});
            QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        }

        // The socket goes with the window.
        s.window.reset();
        if (served)
            QVERIFY(!QFileInfo::exists(QString::fromStdString(path)));
    }

    // A start that finds its lock's place taken by something it may not
    // remove says so in a box naming the file, instead of ending silently.
    void aRefusedLockIsShownWithTheFileNamed()
    {
        zemtest::TempInstall inst;
        inst.write(std::string(platform::kInstanceLockFileName) + "/notes.txt", "mine");
        zemtest::MessageScript boxes;
        modZEM_Setup_Main::StartupServices services;
        services.appDir = inst.dir();
        services.earlierInstanceRunning = [dir = inst.dir()] { return modZEM_Setup_Main::InstallationInUse(dir); };
        services = zemui::WithRaiseRequest(services);
        QVERIFY(services.earlierInstanceRunning());
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
        const std::string named = inst.dir() + "/" + platform::kInstanceLockFileName + " is a folder";
        QVERIFY2(boxes.boxes()[0].text.find(named) != std::string::npos, boxes.boxes()[0].text.c_str());
        QCOMPARE(boxes.boxes()[0].style, 16);
        QCOMPARE(inst.read(std::string(platform::kInstanceLockFileName) + "/notes.txt"), std::string("mine"));
    }
};

QTEST_MAIN(RaiseChannelTest)
#include "raise_channel_test.moc"
