#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/reg_syntax.h"

namespace platform {
namespace {

constexpr const char* HeaderUnicode = "Windows Registry Editor Version 5.00";
constexpr const char* HeaderAnsi = "REGEDIT4";

enum class Encoding { Utf8, Utf8Bom, Utf16Le, Cp1252 };

// One logical item of the file with the physical lines it came from, so that
// everything we do not touch is written back as it was.
struct Item {
    enum Kind { Raw, Header, Key, Value } kind = Raw;
    std::vector<std::string> lines;
    std::vector<std::string> key; // Key: folded components; empty for [-KEY]
    std::string name;             // Value: value name as written ("" for @)
    bool removal = false;         // Value: "name"=- (deletes on import)
    RegData data;
    // The item's physical lines as they were in the file (content, line end),
    // written back unchanged; empty for an item we made or changed.
    std::vector<std::pair<std::string, std::string>> raw = {};
};

struct Document {
    Encoding encoding = Encoding::Utf8;
    bool ansiText = false; // no mark and some line not UTF-8: new text in Windows-1252
    bool crlf = true;
    bool finalNewline = true;
    bool ansiStrings = false; // REGEDIT4: hex string bytes are single-byte text
    std::vector<Item> items;
};

// ---- text encodings ----

std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    return out;
}

// Lenient: a byte that does not start a valid sequence becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view s)
{
    std::string out;
    out.reserve(s.size() * 2);
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        uint32_t cp = 0xFFFD;
        size_t len = 1;
        size_t need = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        if (need == 0) {
            cp = c;
        } else if (need != 99) {
            uint32_t v = c & (0x3Fu >> need);
            bool ok = true;
            for (size_t k = 1; ok && k <= need; ++k) {
                if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                    ok = false;
                else
                    v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            }
            static constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
            if (ok && v >= minimum[need] && v <= 0x10FFFF && !(v >= 0xD800 && v < 0xE000)) {
                cp = v;
                len = need + 1;
            }
        }
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += len;
    }
    return out;
}

// The file's encoding is decided once from all of it: a UTF-16LE or UTF-8
// byte-order mark, else UTF-8 (each line that is not valid UTF-8 reading as
// Windows-1252, so a write never changes how another line reads).
size_t DetectEncoding(const std::string& bytes, Encoding& enc)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        enc = Encoding::Utf16Le;
        return 2;
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        enc = Encoding::Utf8Bom;
        return 3;
    }
    enc = IsValidUtf8(bytes) ? Encoding::Utf8 : Encoding::Cp1252;
    return 0;
}

std::string ByteOrderMark(Encoding enc)
{
    return enc == Encoding::Utf16Le ? "\xFF\xFE" : enc == Encoding::Utf8Bom ? "\xEF\xBB\xBF" : "";
}

// Physical lines of the bytes after the mark: (content, line end), split at
// LF (a UTF-16 unit in UTF-16 files), a CR before it belonging to the end.
std::vector<std::pair<std::string, std::string>> SplitRawLines(std::string_view bytes, Encoding enc)
{
    std::vector<std::pair<std::string, std::string>> lines;
    const size_t unit = enc == Encoding::Utf16Le ? 2 : 1;
    auto isUnit = [&](size_t i, char c) {
        return i + unit <= bytes.size() && bytes[i] == c && (unit == 1 || bytes[i + 1] == '\0');
    };
    size_t start = 0;
    while (start < bytes.size()) {
        size_t i = start;
        while (i < bytes.size() && !isUnit(i, '\n'))
            i += unit;
        if (i >= bytes.size()) {
            // A last line cut after the CR of its line end: the CR ends it,
            // so that a write completes it with the LF instead of keeping
            // the CR as text.
            const size_t whole = bytes.size() - (bytes.size() - start) % unit; // a half unit after it aside
            size_t contentEnd = bytes.size();
            if (whole >= start + unit && isUnit(whole - unit, '\r'))
                contentEnd = whole - unit;
            lines.emplace_back(std::string(bytes.substr(start, contentEnd - start)),
                               std::string(bytes.substr(contentEnd)));
            break;
        }
        size_t contentEnd = (i >= start + unit && isUnit(i - unit, '\r')) ? i - unit : i;
        lines.emplace_back(std::string(bytes.substr(start, contentEnd - start)),
                           std::string(bytes.substr(contentEnd, i + unit - contentEnd)));
        start = i + unit;
    }
    return lines;
}

std::string DecodeLine(const std::string& raw, Encoding enc)
{
    if (enc == Encoding::Utf16Le)
        return Utf16LeToUtf8(raw);
    return IsValidUtf8(raw) ? raw : Cp1252ToUtf8(raw);
}

// A line we write: in the file's encoding; in a Windows-1252 file as
// Windows-1252 where that reads back as the same text, else UTF-8.
std::string EncodeLine(const std::string& text, const Document& doc)
{
    if (doc.encoding == Encoding::Utf16Le)
        return Utf8ToUtf16Le(text);
    if (doc.ansiText) {
        std::string ansi = Utf8ToCp1252(text);
        if (DecodeLine(ansi, doc.encoding) == text)
            return ansi;
    }
    return text;
}

// ---- small text helpers ----

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

using regsyntax::HexDigit;

bool StartsWithNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

// Key path -> folded components; nothing for an empty component other than
// one trailing separator.
std::optional<std::vector<std::string>> KeyComponents(std::string_view path)
{
    if (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return regsyntax::KeyPathComponents(path);
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing
// quote. Only \\ and \" are escapes; any other backslash stands for itself.
std::optional<std::string> ReadQuoted(std::string_view s, size_t& pos)
{
    std::string out;
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[++i];
        } else if (c == '"') {
            pos = i + 1;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

std::string Quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool IsStringType(uint32_t type) { return type == RegSz || type == RegExpandSz || type == RegMultiSz; }

// The data part of a value line (after "="). Nothing when it is not one of
// the forms we know.
bool ParseData(std::string_view s, bool ansiStrings, Item& item)
{
    s = Trim(s);
    if (s == "-") {
        item.removal = true;
        return true;
    }
    if (!s.empty() && s.front() == '"') {
        size_t pos = 0;
        auto text = ReadQuoted(s, pos);
        if (!text || !Trim(s.substr(pos)).empty())
            return false;
        item.data = RegData{RegSz, *text + '\0'};
        return true;
    }
    if (StartsWithNoCase(s, "dword:")) {
        auto v = regsyntax::ParseDwordDigits(s.substr(6));
        if (!v)
            return false;
        item.data = RegData{RegDword, regsyntax::DwordBytes(*v)};
        return true;
    }
    if (!StartsWithNoCase(s, "hex"))
        return false;
    s.remove_prefix(3);
    uint32_t type = RegBinary;
    if (!s.empty() && s.front() == '(') {
        size_t close = s.find(')');
        if (close == std::string_view::npos || close == 1 || close > 9)
            return false;
        type = 0;
        for (char c : s.substr(1, close - 1)) {
            int d = HexDigit(c);
            if (d < 0)
                return false;
            type = (type << 4) | static_cast<uint32_t>(d);
        }
        s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':')
        return false;
    s.remove_prefix(1);
    auto list = regsyntax::ParseHexList(s);
    if (!list)
        return false;
    std::string bytes = std::move(*list);
    if (IsStringType(type))
        bytes = ansiStrings ? Cp1252ToUtf8(bytes) : Utf16LeToUtf8(bytes);
    item.data = RegData{type, bytes};
    return true;
}

// A value line: @ or "name", "=", data.
bool ParseValue(std::string_view line, bool ansiStrings, Item& item)
{
    size_t pos = 0;
    if (line.front() == '@') {
        item.name.clear();
        pos = 1;
    } else {
        auto name = ReadQuoted(line, pos);
        if (!name)
            return false;
        item.name = *name;
    }
    while (pos < line.size() && IsBlank(line[pos]))
        ++pos;
    if (pos >= line.size() || line[pos] != '=')
        return false;
    return ParseData(line.substr(pos + 1), ansiStrings, item);
}

Document Parse(const std::string& fileBytes)
{
    Document doc;
    const size_t mark = DetectEncoding(fileBytes, doc.encoding);
    doc.ansiText = doc.encoding == Encoding::Cp1252;
    auto raw = SplitRawLines(std::string_view(fileBytes).substr(mark), doc.encoding);

    std::vector<std::string> lines;
    lines.reserve(raw.size());
    bool sawBreak = false;
    for (const auto& [content, end] : raw) {
        lines.push_back(DecodeLine(content, doc.encoding));
        if (!sawBreak && !end.empty()) {
            doc.crlf = end[0] == '\r';
            sawBreak = true;
        }
    }
    doc.finalNewline = raw.empty() || !raw.back().second.empty();

    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Item item;
        item.lines.push_back(lines[i]);
        std::string_view t = Trim(lines[i]);
        if (i == 0 && (t == HeaderUnicode || t == HeaderAnsi)) {
            item.kind = Item::Header;
            doc.ansiStrings = (t == HeaderAnsi);
        } else if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            std::string_view name = Trim(t.substr(1, t.size() - 2));
            auto parts = name.empty() || name.front() == '-' ? std::nullopt : KeyComponents(name);
            item.kind = Item::Key;
            if (parts)
                item.key = *parts;
            inSection = true;
        } else if (inSection && !t.empty() && (t.front() == '"' || t.front() == '@')) {
            // Long hex values continue on the next line after a trailing '\'.
            std::string logical(t);
            size_t j = i;
            while (!logical.empty() && logical.back() == '\\' && j + 1 < lines.size()) {
                logical.pop_back();
                ++j;
                logical += Trim(lines[j]);
            }
            Item value;
            value.kind = Item::Value;
            if (ParseValue(logical, doc.ansiStrings, value)) {
                value.lines.assign(lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(j) + 1);
                item = std::move(value);
                i = j;
            }
        }
        item.raw.assign(raw.begin() + static_cast<long>(i + 1 - item.lines.size()), raw.begin() + static_cast<long>(i) + 1);
        doc.items.push_back(std::move(item));
    }
    return doc;
}

// Lines read from the file go back byte for byte; only lines we made are
// encoded, in the file's encoding and line-end style.
std::string Serialise(const Document& doc)
{
    const std::string eol = EncodeLine(doc.crlf ? "\r\n" : "\n", doc);
    const std::string lf = EncodeLine("\n", doc);
    std::string out = ByteOrderMark(doc.encoding);
    bool openLine = false; // the last line written has no line end yet, or only its CR
    bool afterCr = false;
    size_t remaining = 0;
    for (const Item& item : doc.items)
        remaining += item.raw.empty() ? item.lines.size() : item.raw.size();
    for (const Item& item : doc.items) {
        auto put = [&](const std::string& content, const std::string& end) {
            if (openLine) {
                // A UTF-16 file cut after an odd byte: that half character
                // (which reads as nothing) would shift every line after it.
                if (doc.encoding == Encoding::Utf16Le && out.size() % 2 != 0)
                    out.pop_back();
                out += afterCr ? lf : eol;
            }
            out += content;
            out += end;
            const bool ended = end.size() >= lf.size() && end.compare(end.size() - lf.size(), lf.size(), lf) == 0;
            afterCr = !end.empty() && !ended;
            openLine = !ended;
            --remaining;
        };
        if (!item.raw.empty()) {
            for (const auto& [content, end] : item.raw)
                put(content, end);
        } else {
            for (const std::string& line : item.lines)
                put(EncodeLine(line, doc), remaining > 1 || doc.finalNewline ? eol : std::string());
        }
    }
    return out;
}

std::vector<std::string> ValueLines(const std::string& name, const RegData& value, bool ansiStrings)
{
    std::string prefix = (name.empty() ? std::string("@") : Quote(name)) + "=";
    const std::string& d = value.data;
    if (value.type == RegSz && !d.empty() && d.find('\0') == d.size() - 1 &&
        d.find_first_of("\r\n") == std::string::npos)
        return {prefix + Quote(std::string_view(d).substr(0, d.size() - 1))};
    if (value.type == RegDword && d.size() == 4)
        return {prefix + regsyntax::DwordText(regsyntax::DwordFromBytes(d))};
    std::string bytes = d;
    if (IsStringType(value.type))
        bytes = ansiStrings ? Utf8ToCp1252(d) : Utf8ToUtf16Le(d);
    char typeText[24];
    if (value.type == RegBinary)
        std::snprintf(typeText, sizeof typeText, "hex:");
    else
        std::snprintf(typeText, sizeof typeText, "hex(%x):", value.type);
    return regsyntax::HexLines(prefix + typeText, bytes);
}

bool IsBlankRaw(const Item& item) { return item.kind == Item::Raw && Trim(item.lines.front()).empty(); }

void AppendSection(Document& doc, const std::string& keyText, std::vector<std::string> parts)
{
    if (!doc.items.empty() && !IsBlankRaw(doc.items.back()))
        doc.items.push_back(Item{Item::Raw, {""}, {}, {}, false, {}});
    doc.items.push_back(Item{Item::Key, {"[" + keyText + "]"}, std::move(parts), {}, false, {}});
}

std::string KeyText(const std::string& keyPath)
{
    std::string_view p = keyPath;
    if (!p.empty() && p.back() == '\\')
        p.remove_suffix(1);
    return std::string(p);
}

} // namespace

std::string HiveName(uint32_t hive)
{
    switch (hive) {
    case HiveClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case HiveCurrentUser:
        return "HKEY_CURRENT_USER";
    case HiveLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case HiveUsers:
        return "HKEY_USERS";
    case HiveCurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    default:
        return {};
    }
}

std::optional<RegData> RegistryLookup(const std::string& fileBytes, const std::string& keyPath,
                                      const std::string& valueName)
{
    auto target = KeyComponents(keyPath);
    if (!target)
        return std::nullopt;
    Document doc = Parse(fileBytes);
    std::optional<RegData> found;
    bool inKey = false;
    for (const Item& item : doc.items) {
        if (item.kind == Item::Key)
            inKey = item.key == *target;
        else if (item.kind == Item::Value && inKey && EqualsNoCase(item.name, valueName))
            found = item.removal ? std::nullopt : std::optional<RegData>(item.data);
    }
    return found;
}

bool RegistryKeyPresent(const std::string& fileBytes, const std::string& keyPath)
{
    auto target = KeyComponents(keyPath);
    if (!target)
        return false;
    for (const Item& item : Parse(fileBytes).items) {
        if (item.kind == Item::Key && item.key.size() >= target->size() &&
            std::equal(target->begin(), target->end(), item.key.begin()))
            return true;
    }
    return false;
}

std::string RegistryUpdate(const std::string& fileBytes, const std::string& keyPath,
                           const std::string& valueName, const RegData& value)
{
    auto target = KeyComponents(keyPath);
    if (!target)
        return fileBytes;
    Document doc = Parse(fileBytes);
    if (doc.items.empty() || doc.items.front().kind != Item::Header) {
        doc.items.insert(doc.items.begin(), {Item{Item::Header, {HeaderUnicode}, {}, {}, false, {}},
                                             Item{Item::Raw, {""}, {}, {}, false, {}}});
        doc.ansiStrings = false;
    }

    // The last entry of the value wins on import, so that is the one to change.
    Item* existing = nullptr;
    size_t sectionEnd = 0; // index after the last key line or value of the key's last section
    bool inKey = false;
    for (size_t i = 0; i < doc.items.size(); ++i) {
        Item& item = doc.items[i];
        if (item.kind == Item::Key) {
            inKey = item.key == *target;
            if (inKey)
                sectionEnd = i + 1;
        } else if (item.kind == Item::Value && inKey) {
            sectionEnd = i + 1;
            if (EqualsNoCase(item.name, valueName))
                existing = &item;
        }
    }

    Item entry{Item::Value, ValueLines(valueName, value, doc.ansiStrings), {}, valueName, false, value};
    if (existing) {
        entry.name = existing->name; // keep the spelling on disk
        entry.lines = ValueLines(existing->name, value, doc.ansiStrings);
        *existing = std::move(entry);
    } else if (sectionEnd > 0) {
        doc.items.insert(doc.items.begin() + static_cast<long>(sectionEnd), std::move(entry));
    } else {
        // New key: a section for every missing parent below the hive, as an
        // export of the key would list them.
        std::string text = KeyText(keyPath);
        std::vector<size_t> cuts; // end of each component in text
        for (size_t p = text.find('\\'); p != std::string::npos; p = text.find('\\', p + 1))
            cuts.push_back(p);
        cuts.push_back(text.size());
        for (size_t n = std::min<size_t>(2, target->size()); n < target->size(); ++n) {
            std::vector<std::string> parent(target->begin(), target->begin() + static_cast<long>(n));
            bool present = false;
            for (const Item& item : doc.items)
                present = present || (item.kind == Item::Key && item.key == parent);
            if (!present)
                AppendSection(doc, text.substr(0, cuts[n - 1]), parent);
        }
        AppendSection(doc, text, *target);
        doc.items.push_back(std::move(entry));
        doc.items.push_back(Item{Item::Raw, {""}, {}, {}, false, {}});
        doc.finalNewline = true;
    }
    return Serialise(doc);
}

// ---- the file ----

namespace {

std::string& TestOverride()
{
    static std::string path;
    return path;
}

std::string ConfigHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    std::string h = home && home[0] ? home : "";
    if (h.empty()) {
        if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    }
    return h + "/.config";
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadNative(const std::string& path, std::string& out)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    out.clear();
    char buf[8192];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

// Creates the folders above the file (private to the user, like any
// configuration folder).
bool MakeParentFolders(const std::string& file)
{
    for (size_t p = file.find('/', 1); p != std::string::npos; p = file.find('/', p + 1)) {
        std::string dir = file.substr(0, p);
        if (::mkdir(dir.c_str(), 0700) == 0)
            NotePathChanged(dir, true);
        else if (errno != EEXIST)
            return false;
    }
    return true;
}

// Names that would break a line of the file are refused.
bool FitsOnALine(const std::string& name)
{
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

std::optional<std::string> FullKey(uint32_t hive, const std::string& subKey)
{
    std::string name = HiveName(hive);
    if (name.empty() || !FitsOnALine(subKey))
        return std::nullopt;
    if (subKey.empty())
        return name;
    std::string full = name + "\\" + subKey;
    if (!KeyComponents(full))
        return std::nullopt;
    return full;
}

} // namespace

std::string RegistryFilePath()
{
    if (!TestOverride().empty())
        return TestOverride();
    return ConfigHome() + "/zem-setup/registry.reg";
}

std::string SetRegistryFileForTests(std::string path)
{
    std::string previous = std::move(TestOverride());
    TestOverride() = std::move(path);
    return previous;
}

std::optional<RegData> RegQueryValue(uint32_t hive, const std::string& subKey, const std::string& valueName)
{
    try {
        auto key = FullKey(hive, subKey);
        std::string bytes;
        if (!key || ReadNative(RegistryFilePath(), bytes) != ReadResult::Ok)
            return std::nullopt;
        return RegistryLookup(bytes, *key, valueName);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool RegKeyExists(uint32_t hive, const std::string& subKey)
{
    try {
        auto key = FullKey(hive, subKey);
        std::string bytes;
        if (!key || ReadNative(RegistryFilePath(), bytes) != ReadResult::Ok)
            return false;
        return RegistryKeyPresent(bytes, *key);
    } catch (const std::exception&) {
        return false;
    }
}

bool RegSetValue(uint32_t hive, const std::string& subKey, const std::string& valueName, const RegData& value)
{
    try {
        auto key = FullKey(hive, subKey);
        if (!key || !FitsOnALine(valueName))
            return false;
        const std::string path = RegistryFilePath();
        std::string bytes;
        // A file we cannot read is never overwritten: its values would be lost.
        if (ReadNative(path, bytes) == ReadResult::Failed)
            return false;
        if (!MakeParentFolders(path))
            return false;
        WriteFileAtomic(path, RegistryUpdate(bytes, *key, valueName, value), Durability::Flush);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace platform
