/*
 * Turns the not-found flags of a load into the disk paths of the missing configuration files, and
 * appends them to a localized message, one labelled line per file.
 */
#include "config/missing_cfg.h"

#include "core/globals.h"
#include "core/ini_access.h"
#include "platform/path.h"

namespace modZEM_Setup_Main {

std::vector<std::string> MissingCfgFiles(CfgFilesFound found)
{
    std::vector<std::string> files;
    if (!found.settings)
        files.push_back(platform::ResolvePath(SettingsCfgPath));
    if (!found.defaults)
        files.push_back(platform::ResolvePath(DefaultCfgPath));
    return files;
}

std::string MissingCfgMessageText(const std::string& messageKey, CfgFilesFound found)
{
    std::string text = Text(messageKey);
    std::string label = Text("File.Message");
    // When the interface text for "File.Message" is empty, the label falls back to "File:".
    if (label.empty())
        label = "File:";
    const std::vector<std::string> files = MissingCfgFiles(found);
    for (std::size_t i = 0; i < files.size(); ++i)
        text += (i == 0 ? "\n\n" : "\n") + label + " " + files[i];
    return text;
}

} // namespace modZEM_Setup_Main
