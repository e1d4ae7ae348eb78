// The registry file. Input: file bytes, then NUL-separated key path (below
// HKEY_LOCAL_MACHINE), value name, type (decimal) and data. Properties of
// one write:
// - the value reads back as written;
// - the values the seeds use under three keys read as before, except the
//   one written;
// - the lines of the file stay, in order, except the written value's own
//   lines (a header and new sections may be added).
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/ini.h"
#include "platform/path.h"
#include "platform/registry.h"

using namespace zemfuzz;
using platform::RegData;

namespace {

const char* const kKeys[] = {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Palimor Interactive\\Quellmark",
                             "HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_CURRENT_USER\\Software\\X"};
const char* const kNames[] = {"Swearing Off", "a", "b", "", "Text"};

// Key paths we can write: no empty component (one trailing "\" aside).
bool GoodKeyPath(std::string path)
{
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    if (path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        if ((end == std::string::npos ? path.size() : end) == start)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string FoldedKey(std::string path)
{
    if (!path.empty() && path.back() == '\\')
        path.pop_back();
    return platform::FoldCase(path);
}

// Physical lines without their line ends, in the unit size of the file
// (UTF-16 after FF FE).
std::vector<std::string> RawLines(const std::string& bytes)
{
    const bool wide = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const size_t unit = wide ? 2 : 1;
    std::vector<std::string> lines;
    size_t start = wide ? 2 : (bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
    // Half a code unit at the end is no text; the file is read without it.
    const size_t size = wide && (bytes.size() - start) % 2 ? bytes.size() - 1 : bytes.size();
    auto at = [&](size_t i, char c) { return bytes[i] == c && (unit == 1 || bytes[i + 1] == '\0'); };
    while (start < size) {
        size_t i = start;
        while (i + unit <= size && !at(i, '\n'))
            i += unit;
        if (i + unit > size) {
            // A last line cut after the CR of its line end ends there.
            size_t end = size;
            if (end >= start + unit && at(end - unit, '\r'))
                end -= unit;
            lines.push_back(bytes.substr(start, end - start));
            break;
        }
        size_t end = (i >= start + unit && at(i - unit, '\r')) ? i - unit : i;
        lines.push_back(bytes.substr(start, end - start));
        start = i + unit;
    }
    return lines;
}

// First character of a line, after leading blanks.
char FirstChar(const std::string& l, size_t unit)
{
    size_t i = 0;
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t'))
        i += unit;
    return i < l.size() ? l[i] : '\0';
}

// A line whose trailing backslash carries its value onto the next line.
bool Continues(const std::string& l, size_t unit)
{
    return l.size() >= unit && l[l.size() - unit] == '\\';
}

// Every line of before is in after, in order (after may have more: a header,
// a new value, new sections), except one value entry: the written value's
// old lines. Greedy matching from both ends finds, for each split, whether
// the lines before it and after the removed entry can both be kept.
bool LinesKept(const std::vector<std::string>& before, const std::vector<std::string>& after, size_t unit)
{
    const size_t n = before.size(), m = after.size();
    const size_t none = m + 1;
    // pre[s]: where in after the earliest embedding of before[0, s) ends.
    std::vector<size_t> pre(n + 1, none);
    pre[0] = 0;
    for (size_t s = 0, k = 0; s < n; ++s) {
        while (k < m && after[k] != before[s])
            ++k;
        if (k == m)
            break;
        pre[s + 1] = ++k;
    }
    // suf[t]: where in after the latest embedding of before[t, n) starts.
    std::vector<size_t> suf(n + 1, none);
    suf[n] = m;
    for (size_t t = n, k = m; t > 0; --t) {
        while (k > 0 && after[k - 1] != before[t - 1])
            --k;
        if (k == 0)
            break;
        suf[t - 1] = --k;
    }
    // Split at s; the removed lines [s, t) are empty or one value entry:
    // a value line ("name"= or @=) and the lines it continues onto.
    for (size_t s = 0; s <= n && pre[s] != none; ++s) {
        if (suf[s] != none && pre[s] <= suf[s])
            return true;
        if (s == n || (FirstChar(before[s], unit) != '"' && FirstChar(before[s], unit) != '@'))
            continue;
        for (size_t t = s + 1; t <= n; ++t) {
            if (suf[t] != none && pre[s] <= suf[t])
                return true;
            if (t == n || !Continues(before[t - 1], unit))
                break;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> f{"SOFTWARE\\Palimor Interactive\\Quellmark", "Swearing Off", "4", "1"};
    const std::string file = SplitFields(std::string_view(reinterpret_cast<const char*>(data), size), f);
    const std::string keyPath = "HKEY_LOCAL_MACHINE\\" + f[0];
    const std::string& name = f[1];
    uint32_t type = 0;
    for (char c : f[2].substr(0, 8))
        type = std::isdigit(static_cast<unsigned char>(c)) ? type * 10 + static_cast<uint32_t>(c - '0') : type;
    RegData value{type, f[3]};
    // Text types are UTF-8 text the file can carry, with its NUL.
    if (type == platform::RegSz || type == platform::RegExpandSz || type == platform::RegMultiSz)
        value.data = platform::Cp1252ToUtf8(f[3]) + '\0';
    if (type == platform::RegDword)
        value.data.resize(4, '\0');

    for (const char* k : kKeys)
        for (const char* n : kNames)
            (void)platform::RegistryLookup(file, k, n);
    (void)platform::RegistryKeyPresent(file, keyPath);
    // Callers hand over UTF-8 names that fit on a line.
    if (!GoodKeyPath(keyPath) || name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
        !platform::IsValidUtf8(keyPath) || !platform::IsValidUtf8(name))
        return 0;
    // A key is written between brackets, whose content the reader trims: a
    // key name ending in a blank is out of reach of the file format.
    const std::string keyText = keyPath.back() == '\\' ? keyPath.substr(0, keyPath.size() - 1) : keyPath;
    if (TrimBlanks(keyText) != keyText)
        return 0;

    const std::string out = platform::RegistryUpdate(file, keyPath, name, value);
    const std::string detail = "file: " + Show(file) + "\nout:  " + Show(out);
    Check(platform::RegistryLookup(out, keyPath, name) == value, "the written value does not read back", detail);
    for (const char* k : kKeys) {
        for (const char* n : kNames) {
            if (FoldedKey(k) == FoldedKey(keyPath) && platform::EqualsNoCase(n, name))
                continue;
            Check(platform::RegistryLookup(out, k, n) == platform::RegistryLookup(file, k, n),
                  "another value reads differently", std::string(k) + " / " + n + "\n" + detail);
        }
    }
    const size_t unit = file.size() >= 2 && file[0] == '\xFF' && file[1] == '\xFE' ? 2 : 1;
    Check(LinesKept(RawLines(file), RawLines(out), unit), "lines other than the written value's changed", detail);
    return 0;
}
