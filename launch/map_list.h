#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace modShell {

// The map file names a test-map start offers ("abbey-ruins.bsp"), in list
// order. The list is built into the program from assets/maps.txt.
const std::vector<std::string>& MapList();

// One entry per line of text: CR and surrounding blanks are dropped, empty
// lines skipped.
std::vector<std::string> ParseMapList(std::string_view text);

} // namespace modShell
