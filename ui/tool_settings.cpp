#include "ui/tool_settings.h"

#include <cerrno>

#include "core/globals.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/ini.h"

namespace zemui {

void WriteToolSetting(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string& file = modZEM_Setup_Main::IniPath;
    // A file that holds that value already is left as it is (each start
    // stores the logo state it has just read).
    if (platform::ProfileHolds(file, section, key, value))
        return;
    std::string bytes;
    try {
        bytes = platform::ReadFile(file);
    } catch (const zem::Error& e) {
        if (e.code() != ENOENT)
            throw;
    }
    const std::string updated = platform::ProfileUpdate(bytes, section, key, value);
    if (updated == bytes && !bytes.empty())
        return;
    platform::WriteFileAtomic(file, updated, platform::Durability::Flush);
}

} // namespace zemui
