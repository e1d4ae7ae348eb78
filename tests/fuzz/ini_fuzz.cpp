// The INI reader and writer. Input: file bytes, then NUL-separated section,
// key and value. Properties of one write:
// - the written value reads back (as a look-up gives any value: without
//   surrounding blanks and one pair of quotes, cut to 1023 characters);
// - every other key of every section reads as before;
// - the lines of the file stay, in order: at most one line is replaced, or
//   one key line inserted, or a section and its key appended at the end;
// - writing the same value again changes nothing;
// - names or values that cannot be written as one line leave the file as it is.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "platform/ini.h"
#include "platform/path.h"

using namespace zemfuzz;

namespace {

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

std::string AsRead(const std::string& value)
{
    std::string v = TrimBlanks(value);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return CutChars(v, 1023);
}

bool Writable(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string k = TrimBlanks(key);
    auto noBreak = [](const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; };
    return noBreak(section) && noBreak(key) && noBreak(value) && section.find(']') == std::string::npos &&
           k.find('=') == std::string::npos && (k.empty() || k.front() != '[');
}

// Section names as the file spells them (decoded as a look-up decodes a line).
std::vector<std::string> SectionNames(const std::string& file)
{
    std::vector<std::string> names;
    std::string body = file.rfind("\xEF\xBB\xBF", 0) == 0 ? file.substr(3) : file;
    for (const std::string& raw : TextLines(body)) {
        std::string line = platform::IsValidUtf8(raw) ? raw : platform::Cp1252ToUtf8(raw);
        std::string t = TrimBlanks(line);
        if (t.size() < 2 || t.front() != '[')
            continue;
        size_t close = t.find(']');
        if (close != std::string::npos)
            names.push_back(TrimBlanks(std::string_view(t).substr(1, close - 1)));
    }
    return names;
}

bool LinesKept(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    if (after.size() == before.size()) {
        size_t differ = 0;
        for (size_t i = 0; i < before.size(); ++i)
            differ += before[i] != after[i];
        return differ <= 1;
    }
    if (after.size() == before.size() + 1) {
        size_t i = 0;
        while (i < before.size() && before[i] == after[i])
            ++i;
        for (; i < before.size(); ++i)
            if (before[i] != after[i + 1])
                return false;
        return true;
    }
    if (after.size() == before.size() + 2) {
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                return false;
        return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> f{"System", "Random.Clock", "1"};
    const std::string file = SplitFields(std::string_view(reinterpret_cast<const char*>(data), size), f);
    const std::string &section = f[0], &key = f[1], &value = f[2];

    // Reading never fails, whatever the bytes.
    (void)platform::ProfileLookup(file, section, key);
    // Callers hand over UTF-8 text.
    if (!platform::IsValidUtf8(section) || !platform::IsValidUtf8(key) || !platform::IsValidUtf8(value))
        return 0;

    const std::string out = platform::ProfileUpdate(file, section, key, value);
    if (!Writable(section, key, value)) {
        Check(out == file, "a refused write changed the file");
        return 0;
    }
    const std::string detail = "file: " + Show(file) + "\nout:  " + Show(out);
    Check(platform::ProfileLookup(out, section, key) == AsRead(value), "the written value does not read back", detail);
    Check(platform::ProfileUpdate(out, section, key, value) == out, "writing the same value again changed the file",
          detail);

    const bool bom = file.rfind("\xEF\xBB\xBF", 0) == 0;
    Check(bom == (out.rfind("\xEF\xBB\xBF", 0) == 0), "byte-order mark not kept", detail);
    Check(LinesKept(TextLines(bom ? file.substr(3) : file), TextLines(bom ? out.substr(3) : out)),
          "lines other than the written one changed", detail);

    const std::string wantedSection = TrimBlanks(section), wantedKey = TrimBlanks(key);
    for (const std::string& name : SectionNames(file)) {
        for (const auto& [k, v] : platform::ProfileSection(file, name)) {
            if (platform::EqualsNoCase(name, wantedSection) && platform::EqualsNoCase(k, wantedKey))
                continue;
            Check(platform::ProfileLookup(out, name, k) == platform::ProfileLookup(file, name, k),
                  "another key reads differently", "[" + Show(name) + "] " + Show(k) + "\n" + detail);
        }
    }
    return 0;
}
