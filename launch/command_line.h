#pragma once
#include <string>

namespace modShell {

// The game's command line from the five values the start depends on:
// "<appDir>\quel.exe +set gl_driver <d> +set vid_fullscreen <f>
//  +set u_vid_fullscreen <f> +set gl_mode <m> +set u_gl_mode <m>[ +map <name>]".
// driverIndex 0 gives "opengl32", any other value (1, or -1 for no selection)
// "metagl"; modeIndex is written as it is, -1 for no selection included.
// The map piece is added only when mapName is not empty or all blanks, and
// then the name goes in unchanged. The path is not quoted.
std::string BuildGameCommandLine(const std::string& appDir, int driverIndex, bool fullscreen, int modeIndex,
                                 const std::string& mapName);

// The map token of a map-list entry ("q1dm2.bsp" -> "q1dm2"): the entry
// without its last four characters; empty for a shorter entry.
std::string MapNameFromEntry(const std::string& entry);

// True when text holds nothing but blanks.
bool IsBlankText(const std::string& text);

} // namespace modShell
