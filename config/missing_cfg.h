#pragma once
#include <string>
#include <vector>

#include "config/game_settings.h"

// The game writes Settings.cfg and Default.cfg at its first start. Until
// then the window and the command line show defaults for their settings and
// tell the player so, with the files named.
namespace modZEM_Setup_Main {

// The files of SettingsCfgPath and DefaultCfgPath that `found` marks as
// missing, as paths on disk, Settings.cfg first.
std::vector<std::string> MissingCfgFiles(CfgFilesFound found);

// The interface text of messageKey, then "File.Message" and the path of each
// missing file on a line of its own (as the failure boxes name a file).
std::string MissingCfgMessageText(const std::string& messageKey, CfgFilesFound found);

} // namespace modZEM_Setup_Main
