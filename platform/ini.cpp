#include "platform/ini.h"

#include <sys/stat.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace platform {

namespace {

constexpr size_t kMaxValueChars = 1023;

// Windows-1252 code points for bytes 0x80..0x9F (0 where the byte is unused).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// One line of the file: its content and the line end that followed it.
struct Line {
    std::string text;
    std::string eol;
};

std::vector<Line> SplitLines(const std::string& bytes)
{
    std::vector<Line> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = i;
        while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n')
            ++j;
        Line line{bytes.substr(i, j - i), {}};
        if (j < bytes.size()) {
            size_t len = (bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ? 2 : 1;
            line.eol = bytes.substr(j, len);
            j += len;
        }
        lines.push_back(std::move(line));
        i = j;
    }
    return lines;
}

// The section name of a "[name]" line, or nothing.
bool SectionName(const std::string& text, std::string& name)
{
    std::string t = Trim(text);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

bool KeyOf(const std::string& text, std::string& key, size_t& eq)
{
    eq = text.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(text).substr(0, eq));
    return true;
}

// A line's text as UTF-8: a line that is valid UTF-8 is UTF-8, any other
// line Windows-1252. Deciding per line keeps every line reading the same
// whatever a write does to the others (a file-wide choice would flip for all
// lines once the rewritten line held the file's only non-UTF-8 byte).
std::string DecodeLine(const std::string& raw)
{
    return IsValidUtf8(raw) ? raw : Cp1252ToUtf8(raw);
}

struct Document {
    std::vector<Line> lines; // raw bytes; the byte-order mark is not part of the first line
    bool bom = false;
    bool ansi = false; // new text goes in as Windows-1252 where it can
};

Document Parse(const std::string& bytes)
{
    Document doc;
    doc.bom = bytes.rfind("\xEF\xBB\xBF", 0) == 0;
    doc.lines = SplitLines(doc.bom ? bytes.substr(3) : bytes);
    // The file's encoding, decided once from all of it: a file with a
    // byte-order mark or without any line that is not UTF-8 gets UTF-8 text.
    if (!doc.bom)
        for (const Line& line : doc.lines)
            if (!IsValidUtf8(line.text)) {
                doc.ansi = true;
                break;
            }
    return doc;
}

// The bytes of a new or rewritten line holding `utf8`: in a Windows-1252
// file Windows-1252 when that reads back as the same text, else UTF-8
// (which always does).
std::string EncodeLine(const Document& doc, const std::string& utf8)
{
    if (doc.ansi) {
        std::string ansi = Utf8ToCp1252(utf8);
        if (DecodeLine(ansi) == utf8)
            return ansi;
    }
    return utf8;
}

// [first, end) line range of the first section with that name; first = npos if absent.
std::pair<size_t, size_t> FindSection(const Document& doc, const std::string& section)
{
    std::string name;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (SectionName(DecodeLine(doc.lines[i].text), name) && EqualsNoCase(name, section)) {
            size_t end = i + 1;
            std::string other;
            while (end < doc.lines.size() && !SectionName(doc.lines[end].text, other))
                ++end;
            return {i + 1, end};
        }
    }
    return {std::string::npos, 0};
}

// A value text as a look-up gives it (before the length cut): without the
// blanks around it and one pair of enclosing quotes.
std::string AsLookedUp(std::string_view text)
{
    std::string value = Trim(text);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

// Key and value of a "key=value" line (decoded).
bool KeyValueOfText(const std::string& text, std::string& key, std::string& value)
{
    size_t eq;
    if (!KeyOf(text, key, eq))
        return false;
    value = AsLookedUp(std::string_view(text).substr(eq + 1));
    return true;
}

bool KeyValue(const std::string& raw, std::string& key, std::string& value)
{
    return KeyValueOfText(DecodeLine(raw), key, value);
}

std::string CutChars(const std::string& utf8, size_t maxChars)
{
    size_t chars = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            if (chars == maxChars)
                return utf8.substr(0, i);
            ++chars;
        }
    }
    return utf8;
}

} // namespace

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsValidUtf8(const std::string& bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        char32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= bytes.size())
            return false;
        char32_t cp = c & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string Cp1252ToUtf8(const std::string& bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : c);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8ToCp1252(const std::string& utf8)
{
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) {
            cp = c;
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            len = 3;
        } else {
            cp = '?';
            len = (c & 0xF8) == 0xF0 ? 4 : 1;
        }
        i += len;
        // The five bytes Windows-1252 leaves undefined read as U+0081 and so
        // on; they go back to the same byte.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) || (cp < 0xA0 && kCp1252High[cp - 0x80] == 0)) {
            out += static_cast<char>(cp);
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp)
                mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> ProfileSection(const std::string& fileBytes,
                                                                const std::string& section)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    Document doc = Parse(fileBytes);
    auto [first, end] = FindSection(doc, Trim(section));
    if (first == std::string::npos)
        return pairs;
    for (size_t i = first; i < end; ++i) {
        std::string k, value;
        if (KeyValue(doc.lines[i].text, k, value))
            pairs.emplace_back(std::move(k), CutChars(value, kMaxValueChars));
    }
    return pairs;
}

std::string ProfileLookup(const std::string& fileBytes, const std::string& section, const std::string& key)
{
    const std::string wanted = Trim(key);
    for (auto& [k, value] : ProfileSection(fileBytes, section))
        if (EqualsNoCase(k, wanted))
            return std::move(value);
    return {};
}

namespace {

bool ProfileNamesWritable(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string breaks("\r\n\0", 3);
    const std::string k = Trim(key);
    // Names that would end the line, or make a key line read as another
    // key or as a section line, cannot be written and read back.
    return section.find_first_of(breaks) == std::string::npos && section.find(']') == std::string::npos &&
           key.find_first_of(breaks) == std::string::npos && k.find('=') == std::string::npos &&
           (k.empty() || k.front() != '[') && value.find_first_of(breaks) == std::string::npos;
}

} // namespace

std::string ProfileUpdate(const std::string& fileBytes, const std::string& section, const std::string& key,
                          const std::string& value)
{
    if (!ProfileNamesWritable(section, key, value))
        return fileBytes;
    // Requested names count without surrounding blanks, as the names in the file do.
    const std::string sectionName = Trim(section);
    const std::string keyName = Trim(key);
    Document doc = Parse(fileBytes);
    const std::string eol = fileBytes.find("\r\n") != std::string::npos ? "\r\n"
                            : fileBytes.find('\n') != std::string::npos ? "\n"
                                                                         : "\r\n";
    auto [first, end] = FindSection(doc, sectionName);

    if (first == std::string::npos) {
        if (!doc.lines.empty() && doc.lines.back().eol.empty())
            doc.lines.back().eol = eol;
        doc.lines.push_back({EncodeLine(doc, "[" + sectionName + "]"), eol});
        doc.lines.push_back({EncodeLine(doc, keyName + "=" + value), eol});
    } else {
        bool replaced = false;
        for (size_t i = first; i < end && !replaced; ++i) {
            std::string k, current;
            if (KeyValue(doc.lines[i].text, k, current) && EqualsNoCase(k, keyName)) {
                // A value that would read back as the one there changes nothing.
                if (current == AsLookedUp(value))
                    return fileBytes;
                doc.lines[i].text = EncodeLine(doc, k + "=" + value);
                replaced = true;
            }
        }
        if (!replaced) {
            // After the section's last non-blank line, so blank separators stay in place.
            size_t at = end;
            while (at > first && Trim(doc.lines[at - 1].text).empty())
                --at;
            if (at > 0 && doc.lines[at - 1].eol.empty())
                doc.lines[at - 1].eol = eol;
            doc.lines.insert(doc.lines.begin() + static_cast<long>(at), Line{EncodeLine(doc, keyName + "=" + value), eol});
        }
    }
    std::string out = doc.bom ? "\xEF\xBB\xBF" : "";
    for (const Line& line : doc.lines)
        out += line.text + line.eol;
    return out;
}

namespace {

// Every section of one file version, in file order, as ProfileSection reads
// it: a look-up takes the first one whose name matches.
using Pairs = std::vector<std::pair<std::string, std::string>>;
struct SectionIndex {
    std::vector<std::pair<std::string, Pairs>> sections;
};

SectionIndex IndexSections(const std::string& bytes)
{
    // The lines as SplitLines cuts them (CR LF, CR or LF), each decoded once.
    SectionIndex index;
    std::string_view rest(bytes);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    std::string name, k, value, raw;
    while (!rest.empty()) {
        const size_t end = rest.find_first_of("\r\n");
        raw.assign(rest.substr(0, end));
        if (end == std::string_view::npos)
            rest = {};
        else
            rest.remove_prefix(end + (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1));
        const std::string text = DecodeLine(raw);
        if (SectionName(text, name)) {
            index.sections.emplace_back(std::move(name), Pairs());
        } else if (!index.sections.empty() && KeyValueOfText(text, k, value)) {
            index.sections.back().second.emplace_back(std::move(k), CutChars(value, kMaxValueChars));
        }
    }
    return index;
}

const Pairs* FindIndexed(const SectionIndex& index, const std::string& section)
{
    const std::string wanted = Trim(section);
    for (const auto& [name, pairs] : index.sections)
        if (EqualsNoCase(name, wanted))
            return &pairs;
    return nullptr;
}

// The parsed sections of the files read lately, so that reading many values
// does not read and parse the file for each. An entry serves while the file
// has the same inode, size and change times; one whose file changed so
// recently that a later change could carry the same times (time stamps are
// coarse, 2 s on some file systems) is not kept, and this process's own
// writes drop theirs.
class IndexCache {
public:
    std::shared_ptr<const SectionIndex> Get(const std::string& path)
    {
        // Keyed by the file the name resolves to (names go without regard to case).
        const std::string file = ResolvePath(path);
        struct stat before {};
        if (::stat(file.c_str(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > kMaxCachedSize)
            return Read(file);
        const Version version = VersionOf(before);
        {
            std::lock_guard lock(mutex_);
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->file == file) {
                    if (it->version == version)
                        return it->index;
                    entries_.erase(it);
                    break;
                }
        }
        auto index = Read(file);
        struct stat after {};
        if (!index || ::stat(file.c_str(), &after) != 0 || !(VersionOf(after) == version) || Racy(after))
            return index;
        std::lock_guard lock(mutex_);
        entries_.push_front({file, version, index});
        if (entries_.size() > kMaxEntries)
            entries_.pop_back();
        return index;
    }

    void Forget(const std::string& path)
    {
        const std::string file = ResolvePath(path);
        std::lock_guard lock(mutex_);
        entries_.remove_if([&](const Entry& e) { return e.file == file; });
    }

private:
    static constexpr off_t kMaxCachedSize = 1 << 20;
    static constexpr size_t kMaxEntries = 8;

    struct Version {
        dev_t dev;
        ino_t ino;
        off_t size;
        timespec mtime;
        timespec ctime;
        bool operator==(const Version& o) const
        {
            return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
                   mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
                   ctime.tv_nsec == o.ctime.tv_nsec;
        }
    };
    struct Entry {
        std::string file;
        Version version;
        std::shared_ptr<const SectionIndex> index;
    };

    static Version VersionOf(const struct stat& st) { return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim}; }

    static bool Racy(const struct stat& st)
    {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        const auto changed = std::chrono::seconds(std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec));
        return now < changed + std::chrono::seconds(3);
    }

    static std::shared_ptr<const SectionIndex> Read(const std::string& file)
    {
        try {
            return std::make_shared<const SectionIndex>(IndexSections(ReadFile(file)));
        } catch (const zem::Error&) {
            return nullptr;
        }
    }

    std::mutex mutex_;
    std::list<Entry> entries_;
};

IndexCache& Cache()
{
    static IndexCache cache;
    return cache;
}

} // namespace

std::vector<std::pair<std::string, std::string>> GetProfileSection(const std::string& file,
                                                                   const std::string& section)
{
    const auto index = Cache().Get(file);
    if (!index)
        return {};
    const Pairs* pairs = FindIndexed(*index, section);
    return pairs ? *pairs : Pairs();
}

namespace {

const std::string* FindValue(const SectionIndex& index, const std::string& section, const std::string& key)
{
    const Pairs* pairs = FindIndexed(index, section);
    if (!pairs)
        return nullptr;
    const std::string wanted = Trim(key);
    for (const auto& [k, value] : *pairs)
        if (EqualsNoCase(k, wanted))
            return &value;
    return nullptr;
}

} // namespace

std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key)
{
    const auto index = Cache().Get(file);
    const std::string* value = index ? FindValue(*index, section, key) : nullptr;
    return value ? *value : std::string();
}

bool ProfileHolds(const std::string& file, const std::string& section, const std::string& key,
                  const std::string& value)
{
    const auto index = Cache().Get(file);
    const std::string* held = index ? FindValue(*index, section, key) : nullptr;
    return held && *held == value;
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    if (!ProfileNamesWritable(section, key, value))
        return false;
    if (ProfileHolds(file, section, key, value))
        return true; // the file holds that value already: leave it as it is
    std::string bytes;
    try {
        bytes = ReadFile(file);
    } catch (const zem::Error& e) {
        if (e.code() != ENOENT)
            return false;
    }
    try {
        std::string updated = ProfileUpdate(bytes, section, key, value);
        if (updated == bytes && !bytes.empty())
            return true; // the file holds that value already: leave it as it is
        Cache().Forget(file);
        WriteFileAtomic(file, updated, Durability::Flush);
        Cache().Forget(file);
        return true;
    } catch (const zem::Error&) {
        return false;
    }
}

} // namespace platform
