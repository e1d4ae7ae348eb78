#include "cli/text_value.h"

#include <cstdio>

namespace zemcli {

namespace {

// Length of the control character at text[i] (1 for C0 and DEL, 2 for a
// UTF-8 encoded C1 character), 0 for anything else.
std::size_t ControlAt(std::string_view text, std::size_t i)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f)
        return 1;
    if (c == 0xc2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9f)
            return 2;
    }
    return 0;
}

} // namespace

std::string TextValue(std::string_view text)
{
    bool plain = text.empty() || text.front() != '"';
    for (std::size_t i = 0; plain && i < text.size(); ++i)
        plain = ControlAt(text, i) == 0;
    if (plain)
        return std::string(text);

    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::size_t control = ControlAt(text, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (control != 0) {
            const unsigned code = control == 1 ? static_cast<unsigned char>(c) : static_cast<unsigned char>(text[i + 1]);
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", code);
            out += buf;
            i += control - 1;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace zemcli
