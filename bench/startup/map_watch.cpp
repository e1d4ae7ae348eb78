// Starts a program and reports the time until its first top-level window is
// mapped on the X server, and the program's peak resident memory.
//   map_watch [--term-after MS] TIMEOUT_MS PROGRAM [ARGS...]
// Prints "<milliseconds> <peak KiB> <CPU milliseconds>" (the CPU time, user
// and system, that the program used until it was killed: on a busy machine a
// steadier figure than the wall time); exits 1 when no window mapped in time.
// The program is killed at once when its window maps; with --term-after it
// gets SIGTERM that many milliseconds later instead, so that a profiler it
// runs under (valgrind) can write its figures, first paint included.
#include <X11/Xlib.h>

#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double NowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    double termAfterMs = -1;
    if (argc > 2 && std::strcmp(argv[1], "--term-after") == 0) {
        termAfterMs = std::atof(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: map_watch [--term-after MS] TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const double timeoutMs = std::atof(argv[1]);
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "map_watch: no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = NowMs();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    double mapped = -1;
    const int fd = ConnectionNumber(dpy);
    while (mapped < 0 && NowMs() - start < timeoutMs) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && ev.xmap.event == root && !ev.xmap.override_redirect) {
                mapped = NowMs();
                break;
            }
        }
        if (mapped >= 0)
            break;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval tv{0, 20000};
        select(fd + 1, &set, nullptr, nullptr, &tv);
    }
    if (mapped >= 0 && termAfterMs >= 0) {
        usleep(static_cast<useconds_t>(termAfterMs * 1000));
        kill(child, SIGTERM);
    } else {
        kill(child, SIGKILL);
    }
    int status = 0;
    rusage ru{};
    wait4(child, &status, 0, &ru);
    XCloseDisplay(dpy);
    if (mapped < 0) {
        std::fprintf(stderr, "map_watch: no window within %.0f ms\n", timeoutMs);
        return 1;
    }
    const double cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000.0 +
                         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000.0;
    std::printf("%.1f %ld %.1f\n", mapped - start, ru.ru_maxrss, cpuMs);
    return 0;
}
