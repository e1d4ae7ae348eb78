#pragma once
#include <string>

namespace modFileOps {

// True when the path names an existing ordinary, non-hidden file; the last
// component may hold wildcards. Folders, hidden files and paths inside a
// missing folder give false. Never throws.
bool FileExists(const std::string& path);

} // namespace modFileOps
