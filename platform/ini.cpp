#include "platform/ini.h"

#include <cerrno>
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

struct Document {
    std::vector<Line> lines;
    bool utf8 = true;
};

Document Parse(const std::string& bytes)
{
    Document doc;
    doc.utf8 = IsValidUtf8(bytes);
    doc.lines = SplitLines(bytes);
    if (!doc.lines.empty() && doc.lines[0].text.rfind("\xEF\xBB\xBF", 0) == 0 && doc.utf8)
        doc.lines[0].text.erase(0, 3); // restored on write
    return doc;
}

// Names from the caller (UTF-8) in the file's own encoding.
std::string ToFileEncoding(const Document& doc, const std::string& utf8)
{
    return doc.utf8 ? utf8 : Utf8ToCp1252(utf8);
}

// [first, end) line range of the first section with that name; first = npos if absent.
std::pair<size_t, size_t> FindSection(const Document& doc, const std::string& section)
{
    std::string name;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (SectionName(doc.lines[i].text, name) && EqualsNoCase(name, section)) {
            size_t end = i + 1;
            std::string other;
            while (end < doc.lines.size() && !SectionName(doc.lines[end].text, other))
                ++end;
            return {i + 1, end};
        }
    }
    return {std::string::npos, 0};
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
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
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
    auto [first, end] = FindSection(doc, ToFileEncoding(doc, section));
    if (first == std::string::npos)
        return pairs;
    for (size_t i = first; i < end; ++i) {
        std::string k;
        size_t eq;
        if (!KeyOf(doc.lines[i].text, k, eq))
            continue;
        std::string value = Trim(std::string_view(doc.lines[i].text).substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (!doc.utf8) {
            k = Cp1252ToUtf8(k);
            value = Cp1252ToUtf8(value);
        }
        pairs.emplace_back(std::move(k), CutChars(value, kMaxValueChars));
    }
    return pairs;
}

std::string ProfileLookup(const std::string& fileBytes, const std::string& section, const std::string& key)
{
    for (auto& [k, value] : ProfileSection(fileBytes, section))
        if (EqualsNoCase(k, key))
            return std::move(value);
    return {};
}

std::string ProfileUpdate(const std::string& fileBytes, const std::string& section, const std::string& key,
                          const std::string& value)
{
    Document doc = Parse(fileBytes);
    const bool hadBom = doc.utf8 && fileBytes.rfind("\xEF\xBB\xBF", 0) == 0;
    const std::string eol = fileBytes.find("\r\n") != std::string::npos ? "\r\n"
                            : fileBytes.find('\n') != std::string::npos ? "\n"
                                                                         : "\r\n";
    const std::string fileKey = ToFileEncoding(doc, key);
    const std::string fileValue = ToFileEncoding(doc, value);
    auto [first, end] = FindSection(doc, ToFileEncoding(doc, section));

    if (first == std::string::npos) {
        if (!doc.lines.empty() && doc.lines.back().eol.empty())
            doc.lines.back().eol = eol;
        doc.lines.push_back({"[" + ToFileEncoding(doc, section) + "]", eol});
        doc.lines.push_back({fileKey + "=" + fileValue, eol});
    } else {
        bool replaced = false;
        for (size_t i = first; i < end && !replaced; ++i) {
            std::string k;
            size_t eq;
            if (KeyOf(doc.lines[i].text, k, eq) && EqualsNoCase(k, fileKey)) {
                doc.lines[i].text = k + "=" + fileValue;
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
            doc.lines.insert(doc.lines.begin() + static_cast<long>(at), Line{fileKey + "=" + fileValue, eol});
        }
    }
    std::string out = hadBom ? "\xEF\xBB\xBF" : "";
    for (const Line& line : doc.lines)
        out += line.text + line.eol;
    return out;
}

std::string GetProfileString(const std::string& file, const std::string& section, const std::string& key)
{
    try {
        return ProfileLookup(ReadFile(file), section, key);
    } catch (const zem::Error&) {
        return {};
    }
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value)
{
    std::string bytes;
    try {
        bytes = ReadFile(file);
    } catch (const zem::Error& e) {
        if (e.code() != ENOENT)
            return false;
    }
    try {
        const std::string updated = ProfileUpdate(bytes, section, key, value);
        // A file that holds these bytes already is left alone: no rewrite and
        // no flush (every start stores the logo state it has just read).
        if (updated != bytes)
            WriteFileAtomic(file, updated, Durability::Flush);
        return true;
    } catch (const zem::Error&) {
        return false;
    }
}

} // namespace platform
