#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace zemcli {

// The command line's JSON: members in the order they were added.
using Json = nlohmann::ordered_json;

// The document as printed: indented by two, one member per line, a line
// break at the end. Bytes that are not UTF-8 (a folder name in another
// encoding) become U+FFFD, so that the output stays JSON.
std::string JsonText(const Json& document);

} // namespace zemcli
