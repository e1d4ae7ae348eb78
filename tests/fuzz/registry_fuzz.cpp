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
    auto at = [&](size_t i, char c) { return bytes[i] == c && (unit == 1 || bytes[i + 1] == '\0'); };
    while (start < bytes.size()) {
        size_t i = start;
        while (i + unit <= bytes.size() && !at(i, '\n'))
            i += unit;
        if (i + unit > bytes.size()) {
            lines.push_back(bytes.substr(start));
            break;
        }
        size_t end = (i >= start + unit && at(i - unit, '\r')) ? i - unit : i;
        lines.push_back(bytes.substr(start, end - start));
        start = i + unit;
    }
    return lines;
}

// Every line of before is found in after, in order, except one run of
// consecutive lines (the written value's old entry).
bool LinesKept(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    size_t j = 0;
    int runs = 0;
    bool inRun = false;
    for (size_t i = 0; i < before.size(); ++i) {
        size_t k = j;
        while (k < after.size() && after[k] != before[i])
            ++k;
        if (k < after.size()) {
            j = k + 1;
            inRun = false;
        } else if (!inRun) {
            ++runs;
            inRun = true;
        }
    }
    return runs <= 1;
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
    Check(LinesKept(RawLines(file), RawLines(out)), "lines other than the written value's changed", detail);
    return 0;
}
