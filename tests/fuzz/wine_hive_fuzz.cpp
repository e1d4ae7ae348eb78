// libFuzzer target: editing a Wine prefix's system.reg. The input is the
// file; the first byte (when there is one) also picks the key, the value's
// name and the number written. Checks properties, not just "no crash":
// - a file whose first line is not Wine's header is refused, nothing made
//   (and one that ends inside a wrapped value the edit would add lines
//   after: that value would change);
// - otherwise the value reads back, and a second identical edit changes
//   nothing further;
// - another value of the same key and a value of another key read the same
//   before and after;
// - what the edit removed from the file is at most the value's own lines:
//   no key line and no line of anything else goes;
// - the one-pass lookup (whole, and fed in pieces) finds what the full parse
//   finds, for every key and name, before and after the edit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/reg_syntax.h"
#include "wine/wine_hive.h"

namespace {

namespace hive = wine::hive;

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// Lines of the old file that the edit removed, between the common start and
// end of both files (cut back to whole lines).
std::string_view RemovedLines(std::string_view before, std::string_view after)
{
    if (after.substr(0, before.size()) == before)
        return {}; // only added (a last line without line end gets one)
    size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        ++head;
    while (head > 0 && before[head - 1] != '\n')
        --head;
    size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    while (tail > 0 && before[before.size() - tail] != '\n')
        --tail;
    return before.substr(head, before.size() - head - tail);
}

const char* const kKeys[] = {"Software\\Palimor Interactive\\Quellmark", "Software\\A", "software\\a\\B",
                             "SOFTWARE\\Wow6432Node\\Palimor Interactive\\Quellmark"};
const char* const kNames[] = {"Swearing Off", "x", "X", "Na\"me\\"};

// Both readings of every key and name agree; fed in pieces (their size from
// the input's last byte), the one-pass reading of the edited key and name
// too.
void CheckReadingsAgree(std::string_view file, const std::string& key, const std::string& name, unsigned pieceSeed)
{
    for (const char* k : kKeys)
        for (const char* n : kNames)
            Check(hive::Lookup(file, k, n) == hive::LookupParsed(file, k, n));
    const size_t piece = 1 + pieceSeed % 13;
    hive::Scanner scan(key, name);
    for (size_t at = 0; at < file.size(); at += piece)
        scan.Feed(file.substr(at, piece));
    Check(scan.Finish() == hive::LookupParsed(file, key, name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file(reinterpret_cast<const char*>(data), size);
    const unsigned pick = size > 0 ? data[0] : 0;
    const std::string key = kKeys[pick & 3];
    const std::string name = kNames[(pick >> 2) & 3];
    const unsigned pieceSeed = size > 0 ? data[size - 1] : 0;
    CheckReadingsAgree(file, key, name, pieceSeed);
    const platform::RegData value{platform::RegDword, platform::regsyntax::DwordBytes(pick >> 4)};

    const hive::Edit edit = hive::SetValue(file, key, name, value, 1797200000);
    const size_t eol = file.find('\n');
    std::string_view first = std::string_view(file).substr(0, eol);
    if (!first.empty() && first.back() == '\r')
        first.remove_suffix(1);
    // A Wine file is refused only when it ends inside a wrapped value that
    // the edit would have to add lines after.
    Check(!edit.ok || first == hive::Header);
    if (!edit.ok) {
        Check(edit.bytes.empty());
        Check(first != hive::Header || edit.error.find("wrapped value") != std::string::npos);
        return 0;
    }

    CheckReadingsAgree(edit.bytes, key, name, pieceSeed);
    const auto back = hive::Lookup(edit.bytes, key, name);
    Check(back && *back == value);
    const hive::Edit again = hive::SetValue(edit.bytes, key, name, value, 1797300000);
    Check(again.ok && again.bytes == edit.bytes);

    const std::string other = name == "x" || name == "X" ? "Swearing Off" : "x";
    Check(hive::Lookup(file, key, other) == hive::Lookup(edit.bytes, key, other));
    const std::string otherKey = key == "Software\\A" ? "Software\\Zeta" : "Software\\A";
    Check(hive::Lookup(file, otherKey, "x") == hive::Lookup(edit.bytes, otherKey, "x"));

    const std::string_view removed = RemovedLines(file, edit.bytes);
    size_t pos = 0;
    while (pos < removed.size()) {
        size_t nl = removed.find('\n', pos);
        std::string_view line = removed.substr(pos, nl == std::string_view::npos ? removed.npos : nl - pos);
        // A value line of our name or the continuation of its hex data.
        Check(line.empty() || line.front() == '"' || line.front() == '@' ||
              std::string_view(" \t\v\f\r").find(line.front()) != std::string_view::npos ||
              line.find_first_not_of("0123456789abcdefABCDEF,\\\r") == std::string_view::npos);
        Check(line.empty() || line.front() != '[');
        pos = nl == std::string_view::npos ? removed.size() : nl + 1;
    }
    return 0;
}
