// The game configuration reader and rewriter. Input: file bytes, then
// NUL-separated variable name, value and form ("p" plain, else quoted).
// Properties of one rewrite:
// - it fails exactly when a line of the key has no separator;
// - every line keeps its place; lines of other keys are unchanged byte for
//   byte, each line ending in CR LF;
// - each line of the key keeps everything before its separator and reads
//   back as the value (with the reader's comma rule);
// - the first line of the key is what the reader returns, and a second
//   rewrite with the same value changes nothing.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "config/cfg_file.h"
#include "fuzz_common.h"
#include "platform/error.h"

using namespace zemfuzz;
using namespace modZEM_Setup_Main;

namespace {

std::string AsRead(std::string value)
{
    if (value.size() >= 2 && value.find(',') != std::string::npos)
        value[1] = '.';
    return value;
}

bool Throws(const auto& call)
{
    try {
        call();
        return false;
    } catch (const zem::Error&) {
        return true;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> f{"gl_driver", "opengl32", "q"};
    const std::string file = SplitFields(std::string_view(reinterpret_cast<const char*>(data), size), f);
    // Keys as the callers pass them: "set " and a variable name.
    std::string name;
    for (char c : f[0])
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            name += c;
    if (name.empty())
        return 0;
    const std::string key = "set " + name;
    const std::string& value = f[1];
    const bool plain = f[2] == "p";
    // A value is one line.
    if (value.find_first_of("\r\n") != std::string::npos)
        return 0;

    (void)CfgLookup(file, key, plain);
    std::string out;
    const bool failed = Throws([&] { out = CfgRewrite(file, key, value, plain); });
    bool lineWithoutSeparator = false;
    for (const std::string& line : TextLines(file))
        if (line.starts_with(key) && (plain ? line.find(' ', 4) : line.find('"')) == std::string::npos)
            lineWithoutSeparator = true;
    Check(failed == lineWithoutSeparator, "the rewrite fails other than on a line without separator");
    if (failed)
        return 0;

    const std::string detail = "file: " + Show(file) + "\nout:  " + Show(out);
    const std::vector<std::string> before = TextLines(file), after = TextLines(out);
    Check(before.size() == after.size(), "the number of lines changed", detail);
    std::string joined;
    for (const std::string& line : after)
        joined += line + "\r\n";
    Check(joined == out, "a line does not end in CR LF", detail);

    bool matched = false;
    for (size_t i = 0; i < before.size(); ++i) {
        if (!before[i].starts_with(key)) {
            Check(after[i] == before[i], "a line of another key changed", detail);
            continue;
        }
        const size_t sep = plain ? before[i].find(' ', 4) : before[i].find('"');
        Check(after[i].compare(0, sep, before[i], 0, sep) == 0, "the text before the value changed", detail);
        Check(CfgLookup(after[i], key, plain) == AsRead(value), "a rewritten line does not read back", detail);
        matched = true;
    }
    Check(CfgLookup(out, key, plain) == (matched ? AsRead(value) : std::string()), "the reader disagrees", detail);
    Check(CfgRewrite(out, key, value, plain) == out, "a second rewrite changed the file", detail);
    return 0;
}
