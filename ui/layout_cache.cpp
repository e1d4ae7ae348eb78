#include "ui/layout_cache.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/version.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/fs.h"

namespace zemui {

namespace {

constexpr size_t kEntriesKept = 16;
// Far above any real scale (a 400 % font on a 4x screen is about 20).
constexpr double kLargestScale = 200.0;

std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string Hex64(uint64_t v)
{
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// FNV-1a: a cache key, not a secret.
uint64_t Fnv1a(const std::string& s, uint64_t h = 14695981039346656037ull)
{
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The build ID the linker put into this program (a hash of its contents),
// as hex; empty when there is none.
std::string BuildId()
{
    std::string id;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_NOTE)
                    continue;
                const auto* p = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
                const unsigned char* end = p + ph.p_memsz;
                while (p + sizeof(ElfW(Nhdr)) <= end) {
                    ElfW(Nhdr) note;
                    std::memcpy(&note, p, sizeof note);
                    const unsigned char* name = p + sizeof note;
                    const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
                    if (desc + note.n_descsz > end)
                        break;
                    if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                        *static_cast<std::string*>(out) = Hex(desc, note.n_descsz);
                        return 1;
                    }
                    p = desc + ((note.n_descsz + 3) & ~3u);
                }
            }
            return 1; // the first object is the program itself
        },
        &id);
    return id;
}

std::string ProgramIdentity()
{
    std::string id = zem::VersionText() + ' ' + BuildId();
    struct stat st{};
    // Without a build ID the executable file stands for the build.
    if (id.back() == ' ' && ::stat("/proc/self/exe", &st) == 0)
        id += std::to_string(st.st_size) + ' ' + std::to_string(st.st_mtim.tv_sec) + '.' +
              std::to_string(st.st_mtim.tv_nsec);
    return id;
}

bool ParseHex64(const std::string& text, uint64_t& out)
{
    if (text.size() != 16)
        return false;
    out = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return false;
        out = out << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

std::string ScaleBits(double scale)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &scale, sizeof bits);
    return Hex64(bits);
}

struct Entry {
    std::string key;
    double scale;
};

std::vector<Entry> ReadEntries()
{
    std::vector<Entry> entries;
    platform::Fd fd(::open(LayoutCacheFile().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st{};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 64 * 1024)
        return entries;
    std::string bytes;
    try {
        bytes = platform::ReadToEnd(fd.get(), LayoutCacheFile());
    } catch (const zem::Error&) {
        return entries;
    }
    size_t start = 0;
    while (start < bytes.size() && entries.size() < kEntriesKept) {
        size_t stop = bytes.find('\n', start);
        if (stop == std::string::npos)
            stop = bytes.size();
        const std::string line = bytes.substr(start, stop - start);
        start = stop + 1;
        // "KEY BITS": both 16 hex digits, the scale as the bits of its double
        // (exact, and no locale decides how it reads).
        uint64_t bits = 0;
        if (line.size() != 33 || line[16] != ' ' || !ParseHex64(line.substr(17), bits))
            continue;
        double scale = 0;
        std::memcpy(&scale, &bits, sizeof scale);
        if (!std::isfinite(scale) || scale < 1.0 || scale > kLargestScale)
            continue;
        entries.push_back({line.substr(0, 16), scale});
    }
    return entries;
}

} // namespace

std::string LayoutCacheFile()
{
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = home && home[0] ? home : "";
        if (base.empty()) {
            if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
                base = pw->pw_dir;
        }
        base += "/.cache";
    }
    return base + "/zem-setup/layout-scale";
}

std::string LayoutScaleKey(const std::string& inputs)
{
    return Hex64(Fnv1a(inputs, Fnv1a(ProgramIdentity() + '\n')));
}

std::optional<double> CachedLayoutScale(const std::string& key)
{
    for (const Entry& e : ReadEntries()) {
        if (e.key == key)
            return e.scale;
    }
    return std::nullopt;
}

void StoreLayoutScale(const std::string& key, double scale)
{
    if (key.size() != 16 || !std::isfinite(scale) || scale < 1.0 || scale > kLargestScale)
        return;
    std::string bytes = key + ' ' + ScaleBits(scale) + '\n';
    size_t kept = 1;
    for (const Entry& e : ReadEntries()) {
        if (e.key == key || kept == kEntriesKept)
            continue;
        bytes += e.key + ' ' + ScaleBits(e.scale) + '\n';
        ++kept;
    }
    const std::string file = LayoutCacheFile();
    try {
        platform::MakeDirectoryChain(file.substr(0, file.rfind('/')));
        // Not flushed: a cache lost in a power cut costs one slower start.
        platform::WriteFileAtomic(file, bytes, platform::Durability::NoFlush);
    } catch (const zem::Error&) {
    }
}

} // namespace zemui
