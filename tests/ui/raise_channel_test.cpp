// The running tool brings its window forward when a second start of the same
// user asks for the same installation, and for nobody else.
#include <QtTest>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "support/temp_install.h"
#include "ui/raise_channel.h"
#include "ui_session.h"

namespace {

// Runs the asking side in a child process (as a second start is) while the
// window's event loop runs; true when the child was answered.
// Another user reaching the running tool's socket by its name (anyone on
// the machine can), asking as a second start would.
int AskAsOtherUser(const std::string& name)
{
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 3;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0)
        return 4; // the socket must be there for the check to mean anything
    if (::send(fd, "raise\n", 6, MSG_NOSIGNAL) != 6)
        return 5;
    char answer[8] = {};
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) > 0 && ::recv(fd, answer, sizeof answer, 0) > 0)
        return 0; // answered
    return 1;
}

bool AskFromChild(const std::string& appDir, bool asOtherUser)
{
    const std::string name = zemui::RaiseChannelName(appDir);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(asOtherUser ? AskAsOtherUser(name) : zemui::AskRunningToolToRaise(appDir, 1000) ? 0 : 1);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0)
        QTest::qWait(5);
    if (WIFEXITED(status) && WEXITSTATUS(status) > 1)
        qWarning("asking child failed with %d", WEXITSTATUS(status));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

class RaiseChannelTest : public QObject {
    Q_OBJECT

private slots:
    void answersOnlyItsUserForItsInstallation_data()
    {
        QTest::addColumn<QString>("asker");
        QTest::addColumn<bool>("raised");
        QTest::newRow("same user, same installation") << "same" << true;
        QTest::newRow("same user, other installation") << "other installation" << false;
        QTest::newRow("other user, same installation") << "other user" << false;
    }

    void answersOnlyItsUserForItsInstallation()
    {
        QFETCH(QString, asker);
        QFETCH(bool, raised);
        if (asker == "other user" && ::geteuid() != 0)
            QSKIP("needs root to ask as another user");
        zemtest::UiSession s;
        QVERIFY(s.load());
        const std::string appDir = modZEM_Setup_Main::AppDir;
        s.window->showMinimized();
        QVERIFY(s.window->isMinimized());
        zemui::ServeRaiseRequests(s.window.get());

        zemtest::TempDir elsewhere;
        const std::string asked = asker == "other installation" ? elsewhere.dir() : appDir;
        QCOMPARE(AskFromChild(asked, asker == "other user"), raised);
        QCOMPARE(!s.window->isMinimized(), raised);
        QVERIFY(s.window->isVisible());
    }
};

QTEST_MAIN(RaiseChannelTest)
#include "raise_channel_test.moc"
