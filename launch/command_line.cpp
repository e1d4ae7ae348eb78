#include "launch/command_line.h"

namespace modShell {

bool IsBlankText(const std::string& text)
{
    return text.find_first_not_of(' ') == std::string::npos;
}

std::string BuildGameCommandLine(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                                 const std::string& mapName)
{
    const std::string driver = driverIndex == 0 ? "opengl32" : "metagl";
    const std::string full = fullscreen ? "1" : "0";
    const std::string mode = std::to_string(modeIndex);

    std::string line = appDir;
    line += "\\quel.exe ";
    line += "+set gl_driver ";
    line += driver;
    line += " +set vid_fullscreen ";
    line += full;
    line += " +set u_vid_fullscreen ";
    line += full;
    line += " +set gl_mode ";
    line += mode;
    line += " +set u_gl_mode ";
    line += mode;
    if (!IsBlankText(mapName)) {
        line += " +map ";
        line += mapName;
    }
    return line;
}

std::string MapNameFromEntry(const std::string& entry)
{
    return entry.size() > 4 ? entry.substr(0, entry.size() - 4) : std::string();
}

} // namespace modShell
