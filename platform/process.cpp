#include "platform/process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

#include "platform/path.h"

extern char** environ;

namespace platform {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> SplitAtBlanks(const std::string& text, size_t from)
{
    std::vector<std::string> words;
    size_t i = from;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        if (end > i)
            words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string ErrorText(int err)
{
    return std::generic_category().message(err);
}

// Messages from the helper processes to the starter; each is one write of a
// few bytes, so it arrives whole.
enum MessageKind : int { MsgPid = 1, MsgExecFailed = 2, MsgForkFailed = 3 };
struct Message {
    int kind;
    int value;
};

void WriteMessage(int fd, int kind, int value)
{
    Message m{kind, value};
    while (::write(fd, &m, sizeof m) < 0 && errno == EINTR) {
    }
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Only async-signal-safe calls from here on: the tool may have other threads.
[[noreturn]] void ExecInChild(const char* path, char* const* argv, char* const* envp, const char* cwd,
                               int statusFd, int maxFd)
{
    // A session of its own: no hang-up when the tool's terminal closes.
    ::setsid();

    // Dispositions set to "ignore" and blocked signals would survive exec.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            sigaction(sig, &dfl, nullptr);
    }

    // Nothing but 0, 1 and 2 reaches the program; above all not the tool's
    // instance lock, or the game would keep it after the tool ends.
    bool marked = false;
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
    marked = ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0;
#endif
    if (!marked) {
        for (int fd = 3; fd < maxFd; ++fd) {
            int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }

    if (cwd && ::chdir(cwd) != 0) {
        WriteMessage(statusFd, MsgExecFailed, errno);
        ::_exit(127);
    }
    ::execve(path, argv, envp);
    WriteMessage(statusFd, MsgExecFailed, errno);
    ::_exit(127);
}

// Waits for the end of a process that is not our child. With a pidfd the
// kernel tells us; without one (old kernels) we look at /proc.
void WaitForEnd(int pidFd, pid_t pid, int32_t waitMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = waitMilliseconds < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : waitMilliseconds);
    auto remaining = [&]() -> int {
        if (forever)
            return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    };

    if (pidFd >= 0) {
        for (;;) {
            pollfd p{pidFd, POLLIN, 0};
            int n = ::poll(&p, 1, remaining());
            if (n >= 0 || errno != EINTR)
                return;
        }
    }

    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (;;) {
        int fd = ::open(stat.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        if (n <= 0)
            return;
        buf[n] = '\0';
        // The state follows the name in parentheses; a zombie has ended.
        const char* close = std::strrchr(buf, ')');
        if (!close || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X')
            return;
        int left = remaining();
        if (left == 0)
            return;
        ::usleep(static_cast<useconds_t>((left < 0 || left > 10 ? 10 : left) * 1000));
    }
}

} // namespace

CommandLine SplitCommandLine(const std::string& line)
{
    CommandLine result;
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    for (size_t i = start + 1; i <= line.size(); ++i) {
        if (i < line.size() && !IsBlank(line[i]))
            continue;
        std::string candidate = ResolvePath(line.substr(start, i - start));
        if (IsRegularFile(candidate)) {
            result.found = true;
            result.program = candidate;
            result.args = SplitAtBlanks(line, i);
            return result;
        }
    }
    std::vector<std::string> words = SplitAtBlanks(line, start);
    if (!words.empty()) {
        result.program = words.front();
        result.args.assign(words.begin() + 1, words.end());
    }
    return result;
}

bool IsWindowsProgram(const std::string& nativePath)
{
    int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char head[2] = {};
    ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    return n == 2 && head[0] == 'M' && head[1] == 'Z';
}

std::string FindOnPath(const std::string& name)
{
    const char* env = std::getenv("PATH");
    return FindOnPath(name, env ? env : "/usr/local/bin:/usr/bin:/bin", true);
}

std::string FindOnPath(const std::string& name, const std::string& searchPath, bool relativeToo)
{
    size_t from = 0;
    for (;;) {
        const size_t colon = searchPath.find(':', from);
        const std::string dir =
            searchPath.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (relativeToo || (!dir.empty() && dir.front() == '/')) {
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            if (IsRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string::npos)
            return {};
        from = colon + 1;
    }
}

StartedProcess StartProcess(const std::string& commandLine, int32_t waitMilliseconds)
{
    StartedProcess result;
    CommandLine cl = SplitCommandLine(commandLine);
    result.program = cl.program;
    if (!cl.found) {
        result.error = ENOENT;
        result.reason = ErrorText(ENOENT);
        return result;
    }
    ExactProgram prog;
    prog.program = cl.program;
    prog.args = cl.args;
    if (IsWindowsProgram(cl.program)) {
        prog.program = FindOnPath("wine");
        if (prog.program.empty()) {
            result.error = ErrNoWine;
            result.reason = "wine was not found on the PATH";
            return result;
        }
        prog.args.insert(prog.args.begin(), cl.program);
    }
    StartedProcess started = StartProgram(prog, waitMilliseconds);
    started.program = cl.program;
    return started;
}

namespace {

// The inherited environment with prog's variables set; the texts stay alive
// in `storage` while the pointers are used.
std::vector<char*> BuildEnvironment(const ExactProgram& prog, std::vector<std::string>& storage)
{
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const auto& [name, value] : prog.environment)
            replaced = replaced || entry.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced)
            storage.push_back(std::move(entry));
    }
    for (const auto& [name, value] : prog.environment)
        storage.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : storage)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    return envp;
}

std::vector<char*> BuildArgv(const ExactProgram& prog, std::vector<std::string>& storage)
{
    storage.push_back(prog.program);
    storage.insert(storage.end(), prog.args.begin(), prog.args.end());
    std::vector<char*> argv;
    for (std::string& w : storage)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

} // namespace

StartedProcess StartProgram(const ExactProgram& prog, int32_t waitMilliseconds)
{
    StartedProcess result;
    result.program = prog.program;
    if (!IsRegularFile(prog.program)) {
        result.error = ENOENT;
        result.reason = ErrorText(ENOENT);
        return result;
    }
    const std::string execPath = prog.program;
    std::vector<std::string> words;
    std::vector<char*> argv = BuildArgv(prog, words);
    std::vector<std::string> envStorage;
    std::vector<char*> envp = BuildEnvironment(prog, envStorage);
    const char* cwd = prog.workingDir.empty() ? nullptr : prog.workingDir.c_str();

    long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    // status: messages from both helpers to us; ack: we close our end once we
    // hold the program's pidfd, which lets the middle process end.
    int status[2];
    int ack[2];
    if (::pipe2(status, O_CLOEXEC) != 0) {
        result.error = errno;
        result.reason = ErrorText(result.error);
        return result;
    }
    if (::pipe2(ack, O_CLOEXEC) != 0) {
        result.error = errno;
        result.reason = ErrorText(result.error);
        ::close(status[0]);
        ::close(status[1]);
        return result;
    }

    // Two forks: the program's parent (the middle process) ends right after
    // the start, so the program is adopted by init and never becomes a
    // zombie of the tool. The middle process stays until we hold a pidfd, so
    // the pid cannot be reaped and reused before we have it.
    pid_t middle = ::fork();
    if (middle < 0) {
        result.error = errno;
        result.reason = ErrorText(result.error);
        for (int fd : {status[0], status[1], ack[0], ack[1]})
            ::close(fd);
        return result;
    }
    if (middle == 0) {
        ::close(status[0]);
        ::close(ack[1]);
        // _Fork: no fork handlers, which are not safe to run here.
        pid_t program = ::_Fork();
        if (program < 0) {
            WriteMessage(status[1], MsgForkFailed, errno);
            ::_exit(1);
        }
        if (program == 0) {
            ::close(ack[0]);
            ExecInChild(execPath.c_str(), argv.data(), envp.data(), cwd, status[1], maxFd);
        }
        WriteMessage(status[1], MsgPid, program);
        ::close(status[1]);
        char c;
        while (::read(ack[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }

    ::close(status[1]);
    ::close(ack[0]);
    int ackFd = ack[1];
    int pidFd = -1;
    pid_t pid = 0;
    int execError = 0;
    for (;;) {
        Message m{};
        ssize_t n = ::read(status[0], &m, sizeof m);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof m))
            break; // end of file: the program runs (or the helpers are gone)
        if (m.kind == MsgPid) {
            pid = m.value;
            pidFd = OpenPidFd(pid);
            ::close(ackFd);
            ackFd = -1;
        } else {
            execError = m.value;
        }
    }
    ::close(status[0]);
    if (ackFd >= 0)
        ::close(ackFd);
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }

    if (execError != 0 || pid == 0) {
        result.error = execError != 0 ? execError : ECHILD;
        result.reason = ErrorText(result.error);
        if (pidFd >= 0)
            ::close(pidFd);
        return result;
    }

    result.ok = true;
    result.pid = pid;
    if (waitMilliseconds != 0)
        WaitForEnd(pidFd, pid, waitMilliseconds);
    if (pidFd >= 0)
        ::close(pidFd);
    return result;
}

CapturedRun RunCaptured(const ExactProgram& prog, int timeoutMilliseconds)
{
    CapturedRun run;
    std::vector<std::string> words;
    std::vector<char*> argv = BuildArgv(prog, words);
    std::vector<std::string> envStorage;
    std::vector<char*> envp = BuildEnvironment(prog, envStorage);
    const char* cwd = prog.workingDir.empty() ? nullptr : prog.workingDir.c_str();

    // The outputs go to anonymous files read after the end: no pipe to
    // drain, and a grandchild keeping them open cannot make us wait.
    int out = ::memfd_create("zem-out", MFD_CLOEXEC);
    int err = ::memfd_create("zem-err", MFD_CLOEXEC);
    int status[2] = {-1, -1};
    auto closeAll = [&] {
        for (int fd : {out, err, status[0], status[1]})
            if (fd >= 0)
                ::close(fd);
    };
    if (out < 0 || err < 0 || ::pipe2(status, O_CLOEXEC) != 0) {
        run.error = errno;
        run.reason = ErrorText(run.error);
        closeAll();
        return run;
    }
    long openMax = ::sysconf(_SC_OPEN_MAX);
    const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    pid_t pid = ::fork();
    if (pid < 0) {
        run.error = errno;
        run.reason = ErrorText(run.error);
        closeAll();
        return run;
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            WriteMessage(status[1], MsgExecFailed, errno);
            ::_exit(127);
        }
        if (cwd && ::chdir(cwd) != 0) {
            WriteMessage(status[1], MsgExecFailed, errno);
            ::_exit(127);
        }
        bool marked = false;
#if defined(SYS_close_range) && defined(CLOSE_RANGE_CLOEXEC)
        marked = ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) == 0;
#endif
        for (int fd = 3; !marked && fd < maxFd; ++fd) {
            int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
        ::execve(prog.program.c_str(), argv.data(), envp.data());
        WriteMessage(status[1], MsgExecFailed, errno);
        ::_exit(127);
    }
    ::close(status[1]);
    status[1] = -1;
    Message m{};
    ssize_t n;
    while ((n = ::read(status[0], &m, sizeof m)) < 0 && errno == EINTR) {
    }
    const bool execFailed = n == static_cast<ssize_t>(sizeof m);

    int pidFd = OpenPidFd(pid);
    if (!execFailed && pidFd >= 0) {
        pollfd p{pidFd, POLLIN, 0};
        int r;
        while ((r = ::poll(&p, 1, timeoutMilliseconds)) < 0 && errno == EINTR) {
        }
        if (r == 0) {
            ::kill(pid, SIGKILL);
            run.timedOut = true;
        }
    }
    if (pidFd >= 0)
        ::close(pidFd);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (execFailed) {
        run.error = m.value;
        run.reason = ErrorText(run.error);
        closeAll();
        return run;
    }
    run.started = true;
    if (run.timedOut)
        run.reason = "timed out after " + std::to_string(timeoutMilliseconds) + " ms";
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    auto slurp = [](int fd) {
        std::string text;
        char buf[4096];
        ssize_t got;
        off_t at = 0;
        while ((got = ::pread(fd, buf, sizeof buf, at)) > 0) {
            text.append(buf, static_cast<size_t>(got));
            at += got;
        }
        return text;
    };
    run.out = slurp(out);
    run.err = slurp(err);
    closeAll();
    return run;
}

} // namespace platform
