#pragma once
#include <string>
#include <string_view>

namespace zemcli {

// text as a JSON string literal, quotes included. Bytes from 0x80 up pass
// through unchanged (the texts are UTF-8).
std::string JsonQuote(std::string_view text);

} // namespace zemcli
