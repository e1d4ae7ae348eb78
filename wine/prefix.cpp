#include "wine/prefix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "wine/files.h"
#include "wine/wine_hive.h"

namespace wine {

// The operating system services this room builds on.
using namespace platform;
namespace {

namespace fs = std::filesystem;

// The few header lines of system.reg are enough for #arch=.
std::string HiveHead(const std::string& prefixFolder)
{
    int fd = ::open((prefixFolder + "/system.reg").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

} // namespace

bool IsPrefix(const std::string& folder)
{
    return !folder.empty() && IsFile(folder + "/system.reg");
}

bool UsablePrefix(const std::string& folder, std::vector<Ignored>& ignored)
{
    const std::string why = PrefixUnsafeReason(folder);
    if (why.empty())
        return true;
    ignored.push_back({folder, why});
    return false;
}

std::optional<std::string> ChosenPrefix(const std::string& installDir, const Choice& choice, const Environment& env,
                                        Prefix& found)
{
    if (choice.automatic())
        return std::nullopt;
    std::string folder = choice.prefix;
    if (folder.rfind("~/", 0) == 0 && !env.home.empty())
        folder = env.home + folder.substr(1);
    else if (folder.front() != '/')
        folder = installDir + "/" + folder;
    folder = Absolute(folder);
    if (IsPrefix(folder))
        return folder;
    found.ignoredChoice = choice.prefix;
    return std::nullopt;
}

void HandMadePrefix(const std::string& installDir, const Environment& env, Prefix& found,
                    std::vector<Ignored>& ignored)
{
    const std::string inst = Absolute(installDir);
    for (fs::path p = fs::path(inst).parent_path(); !p.empty(); p = p.parent_path()) {
        const std::string dir = p.string();
        if (IsPrefix(dir) && IsFolder(dir + "/drive_c") && UsablePrefix(dir, ignored)) {
            found.folder = dir;
            found.source = Source::AboveInstallation;
            return;
        }
        if (p == p.root_path())
            break;
    }
    if (!env.winePrefix.empty() && env.winePrefix.front() == '/' && IsPrefix(Absolute(env.winePrefix)) &&
        UsablePrefix(Absolute(env.winePrefix), ignored)) {
        found.folder = Absolute(env.winePrefix);
        found.source = Source::WinePrefixVariable;
        return;
    }
    if (!env.home.empty() && IsPrefix(Absolute(env.home + "/.wine")) && UsablePrefix(Absolute(env.home + "/.wine"), ignored)) {
        found.folder = Absolute(env.home + "/.wine");
        found.source = Source::HomeWine;
    }
}

Prefix FindPrefix(const std::string& installDir, const Choice& choice, const Environment& env)
{
    Prefix found;
    if (auto chosen = ChosenPrefix(installDir, choice, env, found))
        return {*chosen, Source::Choice, {}};
    std::vector<Ignored> ignored;
    HandMadePrefix(installDir, env, found, ignored);
    return found;
}

std::string PrefixChangedReason(const GameWine& g)
{
    if (!g.hasPrefix())
        return {};
    struct stat st {};
    if (::stat(g.prefix.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return "the folder is gone";
    // A set-up made by hand (no identity kept) is taken as it is.
    if (g.prefixInode != 0 && (st.st_dev != g.prefixDevice || st.st_ino != g.prefixInode))
        return "the path now leads to another folder";
    if (!IsPrefix(g.prefix.folder))
        return "it no longer holds system.reg";
    if (g.prefix.source != Source::Choice)
        if (std::string why = PrefixUnsafeReason(g.prefix.folder); !why.empty())
            return why;
    return {};
}

Bits ProgramBits(const std::string& exePath)
{
    int fd = ::open(exePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Bits::Unknown;
    unsigned char dos[64];
    unsigned char pe[6];
    Bits bits = Bits::Unknown;
    if (::pread(fd, dos, sizeof dos, 0) == static_cast<ssize_t>(sizeof dos) && dos[0] == 'M' && dos[1] == 'Z') {
        const uint32_t at = dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) | (static_cast<uint32_t>(dos[0x3F]) << 24);
        if (::pread(fd, pe, sizeof pe, static_cast<off_t>(at)) == static_cast<ssize_t>(sizeof pe) && pe[0] == 'P' &&
            pe[1] == 'E' && pe[2] == 0 && pe[3] == 0) {
            const unsigned machine = pe[4] | (pe[5] << 8);
            if (machine == 0x14c)
                bits = Bits::Bits32;
            else if (machine == 0x8664 || machine == 0xAA64)
                bits = Bits::Bits64;
        }
    }
    ::close(fd);
    return bits;
}

Bits PrefixBits(const std::string& prefixFolder)
{
    const std::string arch = hive::Arch(HiveHead(prefixFolder));
    return arch == "win32" ? Bits::Bits32 : arch == "win64" ? Bits::Bits64 : Bits::Unknown;
}

} // namespace wine
