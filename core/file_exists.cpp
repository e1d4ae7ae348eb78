#include "core/file_exists.h"

#include <sys/stat.h>

#include "platform/fs.h"
#include "platform/path.h"

namespace modFileOps {

bool FileExists(const std::string& path)
{
    try {
        platform::PathSplit split = platform::SplitLast(path);
        if (split.name.empty())
            return false;
        const std::string folder = split.folder.empty() && !path.empty() && (path[0] == '/' || path[0] == '\\')
                                       ? std::string("/")
                                       : split.folder;
        const std::string native = platform::ResolvePath(folder.empty() ? std::string(".") : folder);
        // Fast path for a plain name: one look-up instead of a listing.
        if (split.name.find_first_of("*?") == std::string::npos) {
            const std::string file = platform::ResolvePath(native + "/" + split.name);
            struct stat st{};
            return platform::SplitLast(file).name.rfind('.', 0) != 0 && ::stat(file.c_str(), &st) == 0 &&
                   S_ISREG(st.st_mode);
        }
        for (const platform::DirEntry& e : platform::ListDirectory(native, split.name)) {
            struct stat st{};
            if (!e.isDirectory && !e.isHidden && ::stat((native + "/" + e.name).c_str(), &st) == 0 &&
                S_ISREG(st.st_mode))
                return true;
        }
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace modFileOps
