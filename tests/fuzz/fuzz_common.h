#pragma once
// Small helpers shared by the fuzz targets.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zemfuzz {

// Stops the run with a message: libFuzzer saves the input as a finding.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.c_str());
    std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = {})
{
    if (!ok)
        Fail(what, detail);
}

// The input as a file followed by `count` fields, each after a NUL byte:
// "file\0field1\0field2". Missing fields keep the defaults given.
inline std::string SplitFields(std::string_view input, std::vector<std::string>& fields)
{
    std::string rest(input);
    for (size_t i = fields.size(); i-- > 0;) {
        const size_t nul = rest.rfind('\0');
        if (nul == std::string::npos)
            break;
        fields[i] = rest.substr(nul + 1);
        rest.resize(nul);
    }
    return rest;
}

// Lines split at CR LF, CR or LF; text after the last line end is a line.
inline std::vector<std::string> TextLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < bytes.size()) {
        size_t j = bytes.find_first_of("\r\n", i);
        if (j == std::string_view::npos) {
            lines.emplace_back(bytes.substr(i));
            break;
        }
        lines.emplace_back(bytes.substr(i, j - i));
        i = j + ((bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

inline std::string TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

inline std::string Show(std::string_view s)
{
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

} // namespace zemfuzz
