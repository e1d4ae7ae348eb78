/*
 * Finds the file another thread of this process is blocked on by reading that thread's syscall
 * record under /proc/self/task. ThreadWaitsOnFile parses the syscall number and at most six hex
 * arguments. For an open call it copies the path string out of this process's own memory with
 * TextAt. For a read call it resolves the descriptor through its /proc/self/fd link with
 * FileOfDescriptor. CurrentThreadId supplies the kernel thread id that names the record.
 */
#include "platform/thread_wait.h"

#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace platform {

pid_t CurrentThreadId()
{
    // The task directories under /proc are named by kernel thread id, which only the gettid
    // syscall returns here.
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

namespace {

// A text at an address of this process, copied without trusting the address.
std::string TextAt(unsigned long address)
{
    // process_vm_readv on this process reports an unmapped address as a failed read instead of a
    // fault.
    std::string text(PATH_MAX, '\0');
    iovec local{text.data(), text.size()};
    iovec remote{reinterpret_cast<void*>(address), text.size()};
    ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n <= 0) {
        // The text may end close to the end of its page: take that page's part.
        const unsigned long page = static_cast<unsigned long>(::sysconf(_SC_PAGESIZE));
        // Reads only up to the end of the address's page, e.g. 16 bytes for address 0x1ff0 with
        // 4096-byte pages.
        remote.iov_len = local.iov_len = page - address % page;
        n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    }
    if (n <= 0)
        return {};
    text.resize(static_cast<size_t>(n));
    const size_t end = text.find('\0');
    // A read with no NUL in it counts as unreadable and gives empty text.
    return end == std::string::npos ? std::string() : text.substr(0, end);
}

std::string FileOfDescriptor(unsigned long fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%lu", fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(link, target.data(), target.size());
    return n > 0 ? target.substr(0, static_cast<size_t>(n)) : std::string();
}

} // namespace

std::string ThreadWaitsOnFile(pid_t threadId)
{
    // "NR ARG0 ARG1 ..." in hexadecimal, or "running".
    std::ifstream in("/proc/self/task/" + std::to_string(threadId) + "/syscall");
    std::string line;
    if (!std::getline(in, line))
        return {};
    std::istringstream words(line);
    long nr = -1;
    if (!(words >> nr))
        return {};
    std::vector<unsigned long> args;
    std::string word;
    // The cap keeps only the six syscall arguments; the words after them in the record are not
    // arguments.
    while (words >> word && args.size() < 6)
        args.push_back(std::strtoul(word.c_str(), nullptr, 16));
    // openat reads args[1], so fewer than two words (including the one-word "running") give empty.
    if (args.size() < 2)
        return {};
    switch (nr) {
    // openat's path is its second argument, after the directory descriptor; open's path is its
    // first.
    case SYS_openat:
        return TextAt(args[1]);
#ifdef SYS_open
    case SYS_open:
        return TextAt(args[0]);
#endif
    case SYS_read:
    case SYS_pread64:
    case SYS_readv:
        return FileOfDescriptor(args[0]);
    default:
        return {};
    }
}

} // namespace platform
