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
    std::string bytes;
    try {
        bytes = platform::ReadFile(file);
    } catch (const zem::Error& e) {
        if (e.code() != ENOENT)
            throw;
    }
    platform::WriteFileAtomic(file, platform::ProfileUpdate(bytes, section, key, value), platform::Durability::Flush);
}

} // namespace zemui
