#pragma once
#include <string>
#include <string_view>

namespace zemcli {

// A value as the "name = value" lines of the text output show it: as it is,
// unless it holds a control character (a line break in a folder name would
// start a line of its own that reads like another value) or begins with a
// double quote. Then it is shown in double quotes with the escapes of
// --json: \n, \r, \t, \", \\ and \u00XX for the other control characters
// (C0, DEL and the UTF-8 encoded C1 range).
std::string TextValue(std::string_view text);

} // namespace zemcli
