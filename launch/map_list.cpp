#include "launch/map_list.h"

// kMapListText: assets/maps.txt as a string literal, written by the build
// (see cli/CMakeLists.txt) so the list needs no resource system.
#include "map_list_data.h"

namespace modShell {

std::vector<std::string> ParseMapList(std::string_view text)
{
    std::vector<std::string> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos)
            continue;
        line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        entries.emplace_back(line);
    }
    return entries;
}

const std::vector<std::string>& MapList()
{
    static const std::vector<std::string> list = ParseMapList(generated::kMapListText);
    return list;
}

} // namespace modShell
