#include "content/language_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "content/language_common.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace modLanguage::detail {

int OpenListing(const std::string& native, int flags)
{
    const int fd = ::open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if ((errno == ENOENT || errno == ENOTDIR) && !(flags & O_CREAT))
            return -1;
        throw zem::SystemError(native, errno);
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw zem::SystemError(native, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        if (S_ISDIR(st.st_mode))
            throw zem::SystemError(native, EISDIR);
        throw zem::Error(native, "not a regular file", EINVAL);
    }
    return fd;
}

int CreateListing(const std::string& native)
{
    struct stat st{};
    if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(native.c_str());
    const int fd = OpenListing(native, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
    platform::NotePathChanged(native, true);
    return fd;
}

void WriteAllTo(int fd, const std::string& file, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw zem::SystemError(file, errno);
        }
        done += static_cast<size_t>(n);
    }
}

std::optional<std::string> ReadListing(const std::string& native)
{
    Fd fd(OpenListing(native, O_RDONLY));
    if (fd.get() < 0)
        return std::nullopt;
    return platform::ReadToEnd(fd.get(), native);
}

void RewriteListing(const std::string& native, const std::string& text)
{
    const std::string temp = platform::SplitLast(native).folder + "/.filelist.quel.zem-tmp";
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() < 0)
        throw zem::SystemError(native, errno);
    try {
        WriteAllTo(fd.get(), native, text);
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    fd.reset();
    if (::rename(temp.c_str(), native.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw zem::SystemError(native, err);
    }
}

std::string BackupRecord(const std::string& line, const Backup& b)
{
    return std::string(kBackupTag) + line + "\t" + b.name + "\t" + b.backup + "\r\n";
}
} // namespace modLanguage::detail
