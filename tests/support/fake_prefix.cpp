#include "support/fake_prefix.h"

#include <filesystem>

#include "support/temp_install.h"

namespace zemtest {

std::string WineHiveHeader(std::string_view arch)
{
    return "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=" + std::string(arch) + "\n\n";
}

std::string MakeFakePrefix(const std::string& folder, const FakePrefixOptions& options)
{
    std::filesystem::create_directories(folder);
    if (options.driveC)
        std::filesystem::create_directories(folder + "/drive_c");
    WriteAll(folder + "/system.reg", WineHiveHeader(options.arch) + std::string(options.keys));
    return folder;
}

} // namespace zemtest
