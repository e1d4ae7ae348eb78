/*
 * Converts between registry value text and bytes: hex digits, "dword:" numbers, little-endian
 * 4-byte values, comma-separated hex byte lists with their wrapped output lines, and key paths
 * split into case-folded components. The functions share no state, and each parser returns
 * nothing, never a partial result, on malformed input.
 */
#include "platform/reg_syntax.h"

#include "platform/path.h"

#include <cstdio>

namespace platform::regsyntax {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string DwordText(uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", value);
    return buf;
}

std::optional<uint32_t> ParseDwordDigits(std::string_view digits)
{
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t'))
        digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t'))
        digits.remove_suffix(1);
    // More than 8 digits is refused before the loop, so the shift never drops high digits;
    // "ffffffff" fits, nine digits do not.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : digits) {
        int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        // Digits accumulate high first: "2a" gives 2, then (2 << 4) | 10 = 42.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

std::string DwordBytes(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

uint32_t DwordFromBytes(std::string_view bytes)
{
    uint32_t v = 0;
    for (size_t i = 0; i < bytes.size() && i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return v;
}

std::optional<std::string> ParseHexList(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::string bytes;
    size_t i = 0;
    while (true) {
        while (i < s.size() && blank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        int hi = HexDigit(s[i]);
        // A lone last digit has no partner, so "a" or "aa,b" is refused rather than read as one
        // nibble.
        int lo = i + 1 < s.size() ? HexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
        while (i < s.size() && blank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        if (s[i] != ',')
            return std::nullopt;
        // After a comma only blanks may remain, and the next pass then ends the loop, so a
        // trailing comma as in "aa," is accepted.
        ++i;
    }
    return bytes;
}

std::vector<std::string> HexLines(std::string head, std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::vector<std::string> out;
    std::string cur = std::move(head);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            cur += ',';
            // The comma stays on the full line; when the next two digits would pass 78 columns,
            // the line ends with '\' and the following one starts with two blanks.
            if (cur.size() + 2 > 78) {
                cur += '\\';
                out.push_back(cur);
                cur = "  ";
            }
        }
        auto b = static_cast<unsigned char>(bytes[i]);
        cur += digits[b >> 4];
        cur += digits[b & 0xF];
    }
    out.push_back(cur);
    return out;
}

std::optional<std::vector<std::string>> KeyPathComponents(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t end = path.find('\\', start);
        const std::string_view part = path.substr(start, end == std::string_view::npos ? path.npos : end - start);
        // An empty path, or a leading, trailing or doubled backslash, gives an empty component and
        // fails the whole path.
        if (part.empty())
            return std::nullopt;
        parts.push_back(FoldCase(part));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

} // namespace platform::regsyntax
