/*
 * Reads chosen apps' binary KeyValues trees out of appinfo.vdf without loading the whole file.
 * Read checks the magic and, for version 29, takes the key table's offset from the header. It then
 * walks the entry headers through a Cursor, which serves small reads from one 4096-byte block
 * refilled from a Source on each miss. Trees of wanted ids are copied out as their headers pass,
 * and every other entry is skipped by its size. The version-29 key table is read only after the
 * walk, since it lies behind the entries, and then each copied tree is parsed. ReadBytes and
 * ReadFile wrap memory and a file descriptor as Sources.
 */
#include "wine/launchers/steam_appinfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace wine::appinfo {
namespace {

constexpr uint32_t kVersion28 = 0x07564428;
constexpr uint32_t kVersion29 = 0x07564429;
// The fixed fields of an entry after its size.
constexpr uint32_t kEntryFields = 60;
// Far above the tree of any app; a larger one is not read into memory.
constexpr uint32_t kMaxTree = 16u << 20;
// The key table of a real file holds some ten thousand short keys.
constexpr uint64_t kMaxKeyBytes = 32u << 20;
constexpr uint32_t kMaxKeys = 4u << 20;

std::string At(uint64_t offset)
{
    return " at byte " + std::to_string(offset);
}

// Little-endian value of the first width bytes, lowest byte first: bytes 0x01 0x02 with width 2
// give 0x0201.
uint64_t Le(const char* p, size_t width)
{
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// Reads forward through the source a block at a time. The block is small:
// most of the file is passed over, and a read per entry header costs less
// than copying every entry's bytes.
class Cursor {
public:
    explicit Cursor(Source& source) : source_(source) {}

    // n bytes at offset; false when the source ends first.
    bool Get(uint64_t offset, char* out, size_t n)
    {
        while (n > 0) {
            // Refills whenever offset falls outside the buffered range. start_ and filled_ begin
            // at 0, so the first call always reads. A short fill is fine, because the loop refills
            // at the next offset for what remains.
            if (offset < start_ || offset >= start_ + filled_) {
                start_ = offset;
                filled_ = source_.Read(offset, block_, sizeof block_);
                if (filled_ == 0)
                    return false;
            }
            const size_t from = static_cast<size_t>(offset - start_);
            // Bounded by what the block still holds. With start_ 0, filled_ 4096, offset 4090 and
            // n 10, six bytes come from this block and the other four from a refill at 4096.
            const size_t take = std::min(n, filled_ - from);
            std::memcpy(out, block_ + from, take);
            out += take;
            offset += take;
            n -= take;
        }
        return true;
    }

private:
    Source& source_;
    char block_[4096];
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

bool ReadKeyTable(Cursor& in, uint64_t offset, std::vector<std::string>& keys, std::string& error)
{
    char count[4];
    if (!in.Get(offset, count, 4)) {
        error = "key table cut off" + At(offset);
        return false;
    }
    // The count is capped before any key is stored. A count of 0 returns at once with no keys.
    const uint64_t n = Le(count, 4);
    if (n > kMaxKeys) {
        error = "key table too large" + At(offset);
        return false;
    }
    uint64_t at = offset + 4;
    uint64_t bytes = 0;
    std::string key;
    // Reads byte by byte until n NUL-ended texts are collected. bytes counts the NULs too, so
    // kMaxKeyBytes ends the scan even when the count is large and the texts never end.
    while (keys.size() < n) {
        char c;
        if (!in.Get(at++, &c, 1)) {
            error = "key table cut off" + At(at - 1);
            return false;
        }
        if (++bytes > kMaxKeyBytes) {
            error = "key table too large" + At(offset);
            return false;
        }
        if (c == '\0') {
            keys.push_back(std::move(key));
            key.clear();
        } else {
            key += c;
        }
    }
    return true;
}

class MemorySource : public Source {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    size_t Read(uint64_t offset, char* out, size_t n) override
    {
        // Returns 0 past the end, which Cursor takes as the data running out.
        if (offset >= bytes_.size())
            return 0;
        const size_t take = std::min<uint64_t>(n, bytes_.size() - offset);
        std::memcpy(out, bytes_.data() + offset, take);
        return take;
    }

private:
    std::string_view bytes_;
};

class FileSource : public Source {
public:
    explicit FileSource(int fd) : fd_(fd) {}
    size_t Read(uint64_t offset, char* out, size_t n) override
    {
        // Retries on EINTR. Cursor sees 0 both at end of file and on error, so the errno is kept
        // in failed_ for ReadFile to tell the two apart.
        for (;;) {
            const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<size_t>(got);
            if (errno != EINTR) {
                failed_ = errno;
                return 0;
            }
        }
    }
    int failed() const { return failed_; }

private:
    int fd_;
    int failed_ = 0;
};

} // namespace

Result Read(Source& source, const std::vector<uint32_t>& wanted)
{
    Result r;
    Cursor in(source);
    char head[16];
    // Only 8 bytes at first (magic and universe). The version-29 key table offset is fetched
    // separately at byte 8.
    if (!in.Get(0, head, 8)) {
        r.error = "not Steam's appinfo.vdf (too short)";
        return r;
    }
    const uint32_t magic = static_cast<uint32_t>(Le(head, 4));
    if (magic != kVersion28 && magic != kVersion29) {
        r.error = "not a version of appinfo.vdf that is known (28 or 29)";
        return r;
    }
    uint64_t at = 8;
    uint64_t keyTable = 0;
    if (magic == kVersion29) {
        if (!in.Get(8, head + 8, 8)) {
            r.error = "header cut off" + At(8);
            return r;
        }
        keyTable = Le(head + 8, 8);
        at = 16;
    }

    // The wanted trees' bytes first: the key table lies behind the entries.
    std::vector<std::pair<uint32_t, std::string>> found;
    // Each pass reads one entry header. An app id of 0 ends the list.
    for (;;) {
        char entry[8];
        if (!in.Get(at, entry, 4)) {
            r.error = "cut off before its end" + At(at);
            return r;
        }
        const uint32_t id = static_cast<uint32_t>(Le(entry, 4));
        if (id == 0)
            break;
        // For version 29, every entry must start before the key table. keyTable is 0 for version
        // 28, which turns this check off.
        if (keyTable && at + 4 > keyTable) {
            r.error = "entries run into the key table" + At(at);
            return r;
        }
        if (!in.Get(at + 4, entry + 4, 4)) {
            r.error = "entry cut off" + At(at);
            return r;
        }
        const uint32_t size = static_cast<uint32_t>(Le(entry + 4, 4));
        // size counts the 60 fixed bytes plus the tree, so anything smaller cannot hold an entry.
        if (size < kEntryFields) {
            r.error = "entry too short" + At(at);
            return r;
        }
        // Example: an entry at byte 16 with size 100 has its tree at 16+8+60 = 84, 40 bytes long,
        // and the next entry starts at 124.
        const uint64_t tree = at + 8 + kEntryFields;
        const uint32_t treeSize = size - kEntryFields;
        // Only the first entry with a wanted id is kept; later ones with the same id are skipped
        // like any other.
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end() &&
            std::none_of(found.begin(), found.end(), [&](const auto& f) { return f.first == id; })) {
            // Checked before the string is allocated, so a huge size field never reaches memory.
            if (treeSize > kMaxTree) {
                r.error = "app " + std::to_string(id) + " too large" + At(at);
                return r;
            }
            std::string bytes(treeSize, '\0');
            if (!in.Get(tree, bytes.data(), treeSize)) {
                r.error = "entry cut off" + At(at);
                return r;
            }
            found.emplace_back(id, std::move(bytes));
            // Stops early once every wanted id is found. found holds distinct ids, so an empty
            // wanted or one with repeats walks on to the terminating 0.
            if (found.size() == wanted.size())
                break;
        }
        at = tree + treeSize;
    }

    std::vector<std::string> keys;
    // The key table is read only when there is a tree to parse.
    if (magic == kVersion29 && !found.empty() && !ReadKeyTable(in, keyTable, keys, r.error))
        return r;
    for (auto& [id, bytes] : found) {
        // Version-29 trees name their keys by index into keys; version 28 trees hold their keys
        // inline.
        kv::Result tree = magic == kVersion29 ? kv::ParseBinaryIndexed(bytes, keys) : kv::ParseBinary(bytes);
        if (!tree.ok) {
            r.error = "app " + std::to_string(id) + ": " + tree.error;
            // One bad tree voids the whole result: apps is emptied and ok stays false.
            r.apps.clear();
            return r;
        }
        r.apps.push_back({id, std::move(tree.root)});
    }
    r.ok = true;
    return r;
}

Result ReadBytes(std::string_view bytes, const std::vector<uint32_t>& wanted)
{
    MemorySource source(bytes);
    return Read(source, wanted);
}

std::optional<Result> ReadFile(const std::string& path, const std::vector<uint32_t>& wanted)
{
    // O_NONBLOCK keeps the open from waiting on something like a FIFO at the path; fstat then
    // turns away anything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Missing gives no result at all, distinct from a file that exists but cannot be used.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        Result r;
        r.error = std::string("unreadable: ") + std::strerror(errno);
        return r;
    }
    Result r;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.error = "unreadable: not a regular file";
    } else {
        FileSource source(fd);
        r = Read(source, wanted);
        // A pread error replaces whatever Read made of the partial data.
        if (source.failed()) {
            r = Result{};
            r.error = std::string("unreadable: ") + std::strerror(source.failed());
        }
    }
    ::close(fd);
    return r;
}

} // namespace wine::appinfo
