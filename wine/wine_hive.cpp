#include "wine/wine_hive.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/ini.h"
#include "platform/path.h"
#include "platform/reg_syntax.h"

namespace wine::hive {

// The operating system services this room builds on.
using namespace platform;
namespace {

using regsyntax::HexDigit;

struct Line {
    size_t begin; // offset of the first byte
    size_t end;   // offset of the '\n' (or the file's end)
    std::string_view text; // without '\n' and a '\r' before it
};

std::vector<Line> SplitLines(std::string_view file)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < file.size()) {
        size_t nl = file.find('\n', pos);
        size_t end = nl == std::string_view::npos ? file.size() : nl;
        std::string_view text = file.substr(pos, end - pos);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        lines.push_back({pos, end, text});
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    return lines;
}

// ---- UTF-16 code units and UTF-8 ----

void AppendUnits(std::string& out, const std::vector<uint32_t>& units)
{
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
        }
    }
}

std::string Utf16LeToUtf8(std::string_view bytes)
{
    std::vector<uint32_t> units;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    std::string out;
    AppendUnits(out, units);
    return out;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for
// itself (as Windows-1252 would read it, close enough for a name).
std::vector<uint32_t> CodePoints(std::string_view s)
{
    std::vector<uint32_t> cps;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t need = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 99;
        uint32_t v = need == 0 ? c : need == 99 ? 0 : (c & (0x3Fu >> need));
        bool ok = need != 99 && i + need < s.size();
        for (size_t k = 1; ok && k <= need; ++k) {
            auto d = static_cast<unsigned char>(s[i + k]);
            ok = (d & 0xC0) == 0x80;
            v = (v << 6) | (d & 0x3F);
        }
        if (!ok) {
            cps.push_back(c);
            ++i;
        } else {
            cps.push_back(v);
            i += need + 1;
        }
    }
    return cps;
}

std::string Utf8ToUtf16Le(std::string_view s)
{
    std::string out;
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (uint32_t cp : CodePoints(s)) {
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// ---- Wine's escaped texts ----

// Reads the text from s[pos] up to the unescaped `stop` character; pos ends
// on that character. Nothing when it never comes.
std::optional<std::string> Unescape(std::string_view s, size_t& pos, char stop)
{
    std::vector<uint32_t> units;
    std::string out;
    auto flush = [&] {
        AppendUnits(out, units);
        units.clear();
    };
    size_t i = pos;
    while (i < s.size()) {
        char c = s[i];
        if (c == stop) {
            flush();
            pos = i;
            return out;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            flush();
            out += c; // raw bytes pass through (UTF-8)
            ++i;
            continue;
        }
        char e = s[i + 1];
        i += 2;
        switch (e) {
        case 'a': units.push_back(7); break;
        case 'b': units.push_back(8); break;
        case 'e': units.push_back(27); break;
        case 'f': units.push_back(12); break;
        case 'n': units.push_back(10); break;
        case 'r': units.push_back(13); break;
        case 't': units.push_back(9); break;
        case 'v': units.push_back(11); break;
        case 'x': {
            uint32_t v = 0;
            int n = 0;
            while (n < 4 && i < s.size() && HexDigit(s[i]) >= 0) {
                v = v * 16 + static_cast<uint32_t>(HexDigit(s[i++]));
                ++n;
            }
            if (n == 0) {
                flush();
                out += 'x';
            } else {
                units.push_back(v);
            }
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                uint32_t v = static_cast<uint32_t>(e - '0');
                for (int n = 1; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n)
                    v = v * 8 + static_cast<uint32_t>(s[i++] - '0');
                units.push_back(v);
            } else {
                flush();
                out += e;
            }
        }
    }
    return std::nullopt;
}

// The text with '\\', '"' (and the characters in `more`) escaped and
// everything outside printable ASCII as \xNNNN, as Wine writes it.
std::string Escape(std::string_view text, std::string_view more = {})
{
    std::string out;
    char buf[16];
    for (uint32_t cp : CodePoints(text)) {
        if (cp == '\\' || cp == '"' || (cp < 0x80 && more.find(static_cast<char>(cp)) != std::string_view::npos)) {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            std::snprintf(buf, sizeof buf, "\\x%04x\\x%04x", 0xD800 + ((cp - 0x10000) >> 10),
                          0xDC00 + ((cp - 0x10000) & 0x3FF));
            out += buf;
        } else {
            std::snprintf(buf, sizeof buf, "\\x%04x", cp);
            out += buf;
        }
    }
    return out;
}

// ---- keys and values ----

// The key of a "[...] time" line as folded components.
std::optional<std::vector<std::string>> KeyOfLine(std::string_view line)
{
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    size_t pos = 1;
    auto name = Unescape(line, pos, ']');
    if (!name)
        return std::nullopt;
    return regsyntax::KeyPathComponents(*name);
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Wine skips white space (blank, tab, vertical tab, form feed, CR) before
// the character that tells a key line ('[') or a value line ('"', '@') from
// the rest, and before the data of a continuation line: "  [Software\\Other] 1"
// opens a key.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view Unindented(std::string_view line)
{
    size_t b = 0;
    while (b < line.size() && IsWhite(line[b]))
        ++b;
    return line.substr(b);
}

bool EndsWithBackslash(std::string_view line) { return !line.empty() && line.back() == '\\'; }

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The name of a value line ("name"=... or @=...) and the offset of its data.
std::optional<std::string> ValueNameOf(std::string_view line, size_t& dataAt)
{
    if (StartsWith(line, "@=")) {
        dataAt = 2;
        return std::string();
    }
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    size_t pos = 1;
    auto name = Unescape(line, pos, '"');
    if (!name || pos + 1 >= line.size() || line[pos + 1] != '=')
        return std::nullopt;
    dataAt = pos + 2;
    return name;
}

// The type number of "str(N)" or "hex(N)": hex digits only.
std::optional<uint32_t> HexType(std::string_view digits)
{
    uint32_t type = 0;
    for (char c : digits) {
        if (HexDigit(c) < 0)
            return std::nullopt;
        type = type * 16 + static_cast<uint32_t>(HexDigit(c));
    }
    return type;
}

bool IsStringType(uint32_t t) { return t == RegSz || t == RegExpandSz || t == RegMultiSz; }

std::optional<RegData> ParseData(std::string_view d)
{
    if (StartsWith(d, "dword:")) {
        auto v = regsyntax::ParseDwordDigits(d.substr(6));
        if (!v)
            return std::nullopt;
        return RegData{RegDword, regsyntax::DwordBytes(*v)};
    }
    uint32_t type = RegSz;
    if (StartsWith(d, "str(")) {
        size_t close = d.find("):");
        if (close == std::string_view::npos)
            return std::nullopt;
        const auto number = HexType(d.substr(4, close - 4));
        if (!number)
            return std::nullopt;
        type = *number;
        d.remove_prefix(close + 2);
    }
    if (!d.empty() && d.front() == '"') {
        size_t pos = 1;
        auto text = Unescape(d, pos, '"');
        if (!text)
            return std::nullopt;
        return RegData{type, *text + '\0'};
    }
    if (!StartsWith(d, "hex"))
        return std::nullopt;
    d.remove_prefix(3);
    type = RegBinary;
    if (!d.empty() && d.front() == '(') {
        size_t close = d.find(')');
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        const auto number = HexType(d.substr(1, close - 1));
        if (!number)
            return std::nullopt;
        type = *number;
        d.remove_prefix(close + 1);
    }
    if (d.empty() || d.front() != ':')
        return std::nullopt;
    auto bytes = regsyntax::ParseHexList(d.substr(1));
    if (!bytes)
        return std::nullopt;
    return RegData{type, IsStringType(type) ? Utf16LeToUtf8(*bytes) : *bytes};
}

std::vector<std::string> ValueLines(std::string_view name, const RegData& v)
{
    const std::string head = "\"" + Escape(name) + "\"=";
    const std::string& d = v.data;
    if (v.type == RegDword && d.size() == 4)
        return {head + regsyntax::DwordText(regsyntax::DwordFromBytes(d))};
    const bool oneText = !d.empty() && d.find('\0') == d.size() - 1;
    if (v.type == RegSz && oneText)
        return {head + "\"" + Escape(std::string_view(d).substr(0, d.size() - 1)) + "\""};
    if (v.type == RegExpandSz && oneText)
        return {head + "str(2):\"" + Escape(std::string_view(d).substr(0, d.size() - 1)) + "\""};
    char type[24];
    std::snprintf(type, sizeof type, v.type == RegBinary ? "hex:" : "hex(%x):", v.type);
    return regsyntax::HexLines(head + type, IsStringType(v.type) ? Utf8ToUtf16Le(d) : d);
}

// One value entry: its first and last line.
struct Entry {
    size_t first;
    size_t last;
};

// Where the key and the value stand in the file.
struct Place {
    std::optional<Entry> value;       // the last entry of the value in the key
    std::optional<size_t> sectionEnd; // last line of the key's last section (blank lines after it excluded)
};

// The file read line by line as Wine loads it: a key line opens a section
// (one Wine cannot read opens none, and its values are dropped); a hex value
// of a section continues on the next line after a trailing '\', and such a
// continuation line is data, whatever it begins with.
Place Find(const std::vector<Line>& lines, const std::vector<std::string>& key, std::string_view valueName)
{
    Place place;
    bool inSection = false;
    bool inKey = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = Unindented(lines[i].text);
        if (!t.empty() && t.front() == '[') {
            auto k = KeyOfLine(t);
            inSection = k.has_value();
            inKey = k && *k == key;
            if (inKey)
                place.sectionEnd = i;
            continue;
        }
        if (!inSection)
            continue;
        if (inKey && !lines[i].text.empty())
            place.sectionEnd = i;
        size_t dataAt = 0;
        auto name = ValueNameOf(t, dataAt);
        if (!name)
            continue;
        size_t last = i;
        if (StartsWith(t.substr(dataAt), "hex")) {
            while (last + 1 < lines.size() && EndsWithBackslash(lines[last].text))
                ++last;
        }
        if (inKey && EqualsNoCase(*name, valueName))
            place.value = Entry{i, last};
        // A blank last line of a wrapped value is still the value's.
        if (inKey)
            place.sectionEnd = last;
        i = last;
    }
    return place;
}

// Whether the file's last line is a wrapped hex value still waiting for its
// next line (a file cut short): Wine drops that value, and a line added
// after it would become its data instead.
bool EndsInsideWrappedValue(const std::vector<Line>& lines)
{
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = Unindented(lines[i].text);
        if (!t.empty() && t.front() == '[') {
            inSection = KeyOfLine(t).has_value();
            continue;
        }
        size_t dataAt = 0;
        if (!inSection || !ValueNameOf(t, dataAt) || !StartsWith(t.substr(dataAt), "hex"))
            continue;
        while (i + 1 < lines.size() && EndsWithBackslash(lines[i].text))
            ++i;
        if (i + 1 == lines.size() && EndsWithBackslash(lines[i].text))
            return true;
    }
    return false;
}

// A value's lines as one: the trailing '\' of each wrapped line and the
// indent of each continuation line dropped.
void AppendEntryLine(std::string& logical, std::string_view line, bool continuation)
{
    if (continuation) {
        if (EndsWithBackslash(logical))
            logical.pop_back();
        line = Unindented(line);
    }
    logical += line;
}

std::optional<RegData> EntryData(std::string_view logical)
{
    size_t dataAt = 0;
    if (!ValueNameOf(logical, dataAt))
        return std::nullopt;
    return ParseData(logical.substr(dataAt));
}

// Where the unescaped `stop` character of a quoted name or key stands (as
// Unescape finds it), or npos.
size_t EscapedTextEnd(std::string_view s, size_t from, char stop)
{
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] == stop)
            return i;
        if (s[i] == '\\' && i + 1 < s.size())
            ++i;
    }
    return std::string_view::npos;
}

std::string Joined(const std::vector<std::string>& lines, std::string_view eol)
{
    std::string out;
    for (const std::string& l : lines) {
        out += l;
        out += eol;
    }
    return out;
}

} // namespace

std::string Arch(std::string_view file)
{
    for (const Line& l : SplitLines(file)) {
        if (!l.text.empty() && l.text.front() == '[')
            break;
        if (StartsWith(l.text, "#arch="))
            return std::string(l.text.substr(6));
    }
    return {};
}

std::optional<RegData> LookupParsed(std::string_view file, std::string_view keyPath, std::string_view valueName)
{
    auto key = regsyntax::KeyPathComponents(keyPath);
    if (!key)
        return std::nullopt;
    std::vector<Line> lines = SplitLines(file);
    Place place = Find(lines, *key, valueName);
    if (!place.value)
        return std::nullopt;
    std::string logical;
    for (size_t i = place.value->first; i <= place.value->last; ++i)
        AppendEntryLine(logical, i == place.value->first ? Unindented(lines[i].text) : lines[i].text,
                        i > place.value->first);
    return EntryData(logical);
}

Scanner::Scanner(std::string_view keyPath, std::string_view valueName)
    : components_(regsyntax::KeyPathComponents(keyPath)), key_(FoldCase(keyPath)), valueName_(valueName)
{
}

void Scanner::Feed(std::string_view bytes)
{
    if (!components_)
        return;
    size_t pos = 0;
    if (!partial_.empty()) {
        const size_t nl = bytes.find('\n');
        if (nl == std::string_view::npos) {
            partial_.append(bytes);
            return;
        }
        partial_.append(bytes.substr(0, nl));
        std::string line;
        line.swap(partial_);
        TakeLine(line);
        pos = nl + 1;
    }
    while (pos < bytes.size()) {
        const size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) {
            partial_.assign(bytes.substr(pos));
            return;
        }
        TakeLine(bytes.substr(pos, nl - pos));
        pos = nl + 1;
    }
}

std::optional<RegData> Scanner::Finish()
{
    if (!partial_.empty()) {
        std::string line;
        line.swap(partial_);
        TakeLine(line);
    }
    if (!components_ || !entry_)
        return std::nullopt;
    return EntryData(*entry_);
}

Scanner::Section Scanner::KeyLineSection(std::string_view t) const
{
    // Names without escapes other than the doubled backslash are compared as
    // they stand; any other escape takes the full decoding. Most key lines
    // differ from the key within a few characters: whether Wine can read
    // them at all is left until it matters (Unknown).
    bool afterSeparator = true; // an empty component makes the line unreadable
    size_t j = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        char c = t[i];
        if (c == ']') {
            if (afterSeparator)
                return Section::None;
            return j == key_.size() ? Section::Ours : Section::Unknown;
        }
        if (c == '\\') {
            if (i + 1 >= t.size() || t[i + 1] != '\\')
                return FullKeyLineSection(t);
            ++i;
            if (afterSeparator)
                return Section::None;
            afterSeparator = true;
        } else {
            afterSeparator = false;
        }
        if (j >= key_.size() || FoldAscii(c) != key_[j])
            return Section::Unknown;
        ++j;
    }
    return Section::None; // no closing ']'
}

namespace {

// Whether Wine can read a key line of another key: a closing ']' and no
// empty component; decoded in full only when it holds other escapes.
bool KeyLineReadable(std::string_view t)
{
    bool afterSeparator = true;
    for (size_t i = 1; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ']')
            return !afterSeparator;
        if (c != '\\') {
            afterSeparator = false;
            continue;
        }
        if (i + 1 >= t.size() || t[i + 1] != '\\')
            return KeyOfLine(t).has_value();
        if (afterSeparator)
            return false;
        afterSeparator = true;
        ++i;
    }
    return false;
}

} // namespace

Scanner::Section Scanner::FullKeyLineSection(std::string_view t) const
{
    auto k = KeyOfLine(t);
    return !k ? Section::None : *k == *components_ ? Section::Ours : Section::Other;
}

void Scanner::TakeLine(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (continuing_) {
        if (collecting_)
            AppendEntryLine(*entry_, line, true);
        continuing_ = EndsWithBackslash(line);
        collecting_ = collecting_ && continuing_;
        return;
    }
    const std::string_view t = Unindented(line);
    if (t.empty())
        return;
    if (t.front() == '[') {
        section_ = KeyLineSection(t);
        if (section_ == Section::Unknown)
            keyLine_.assign(t);
        return;
    }
    if (section_ == Section::None || (t.front() != '"' && t.front() != '@'))
        return;
    if (section_ != Section::Ours) {
        // Only a wrapped hex value matters here: its next lines are data,
        // when Wine could read the key line.
        if (!EndsWithBackslash(line))
            return;
        const size_t end = t.front() == '@' ? 0 : EscapedTextEnd(t, 1, '"');
        if (end == std::string_view::npos || end + 1 >= t.size() || t[end + 1] != '=' ||
            !StartsWith(t.substr(end + 2), "hex"))
            return;
        if (section_ == Section::Unknown)
            section_ = KeyLineReadable(keyLine_) ? Section::Other : Section::None;
        continuing_ = section_ == Section::Other;
        return;
    }
    size_t dataAt = 0;
    auto name = ValueNameOf(t, dataAt);
    if (!name)
        return;
    continuing_ = StartsWith(t.substr(dataAt), "hex") && EndsWithBackslash(line);
    if (EqualsNoCase(*name, valueName_)) {
        entry_ = std::string(t);
        collecting_ = continuing_;
    }
}

std::optional<RegData> Lookup(std::string_view file, std::string_view keyPath, std::string_view valueName)
{
    Scanner scan(keyPath, valueName);
    scan.Feed(file);
    return scan.Finish();
}

namespace {

// What ends a last line that has no "\n": a file cut between the "\r" and
// the "\n" of its last line end needs only the "\n", or the line would read
// with a "\r" of its own (the header or a key line no longer recognised).
std::string_view LineEndAfter(std::string_view file, std::string_view eol)
{
    return eol == "\r\n" && !file.empty() && file.back() == '\r' ? eol.substr(1) : eol;
}

} // namespace

Edit SetValue(std::string_view file, std::string_view keyPath, std::string_view valueName, const RegData& value,
              int64_t unixSeconds)
{
    Edit edit;
    std::vector<Line> lines = SplitLines(file);
    if (lines.empty() || lines.front().text != Header) {
        edit.error = "the file does not begin with \"" + std::string(Header) + "\"";
        return edit;
    }
    auto key = regsyntax::KeyPathComponents(keyPath);
    if (!key || keyPath.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        edit.error = "bad key path";
        return edit;
    }
    if (valueName.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        edit.error = "bad value name";
        return edit;
    }
    const std::string_view eol =
        lines.front().end > lines.front().begin && file[lines.front().end - 1] == '\r' ? "\r\n" : "\n";
    Place place = Find(lines, *key, valueName);
    const bool appends = !place.value && (!place.sectionEnd || lines[*place.sectionEnd].end >= file.size());
    if (appends && EndsInsideWrappedValue(lines)) {
        edit.error = "the file ends inside a wrapped value (cut short?)";
        return edit;
    }

    std::string out;
    if (place.value) {
        // Keep the name as the file spells it.
        size_t dataAt = 0;
        std::string spelled = *ValueNameOf(Unindented(lines[place.value->first].text), dataAt);
        const size_t from = lines[place.value->first].begin;
        const Line& lastLine = lines[place.value->last];
        const size_t to = lastLine.begin + lastLine.text.size(); // its own line end stays
        std::string replacement = Joined(ValueLines(spelled, value), eol);
        replacement.resize(replacement.size() - eol.size());
        out.reserve(file.size() + replacement.size());
        out.append(file.substr(0, from)).append(replacement).append(file.substr(to));
    } else if (place.sectionEnd) {
        const Line& after = lines[*place.sectionEnd];
        std::string inserted = Joined(ValueLines(valueName, value), eol);
        if (after.end >= file.size()) { // the section's line is the file's last, without line end
            out.append(file).append(LineEndAfter(file, eol)).append(inserted);
            out.resize(out.size() - eol.size());
        } else {
            const size_t at = after.end + 1;
            out.append(file.substr(0, at)).append(inserted).append(file.substr(at));
        }
    } else {
        std::string keyText;
        size_t start = 0;
        while (true) {
            size_t end = keyPath.find('\\', start);
            keyText += Escape(keyPath.substr(start, end == std::string_view::npos ? keyPath.npos : end - start), "[]");
            if (end == std::string_view::npos)
                break;
            keyText += "\\\\";
            start = end + 1;
        }
        // Wine's time stamps: seconds since 1970 on the key line, and the
        // same moment as 100-ns ticks since 1601 in hex.
        const uint64_t ticks = (static_cast<uint64_t>(unixSeconds) + 11644473600ULL) * 10000000ULL;
        char stamp[64];
        std::snprintf(stamp, sizeof stamp, "] %" PRId64, unixSeconds);
        char time[48];
        std::snprintf(time, sizeof time, "#time=%" PRIx64, ticks);
        out.append(file);
        if (!file.empty() && file.back() != '\n')
            out.append(LineEndAfter(file, eol));
        out.append(eol).append("[" + keyText + stamp).append(eol).append(time).append(eol);
        out.append(Joined(ValueLines(valueName, value), eol));
    }
    edit.ok = true;
    edit.bytes = std::move(out);
    return edit;
}

} // namespace wine::hive
