#pragma once
#include <string>

namespace zem {

// The tool's version, from the build's project version.
constexpr int VersionMajor = ZEM_VERSION_MAJOR;
constexpr int VersionMinor = ZEM_VERSION_MINOR;
constexpr int VersionRevision = ZEM_VERSION_PATCH;

inline std::string VersionText()
{
    return std::to_string(VersionMajor) + "." + std::to_string(VersionMinor) + "." + std::to_string(VersionRevision);
}

} // namespace zem
