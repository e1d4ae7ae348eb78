#pragma once
#include <string>

namespace platform {

// Folder of the running executable, without a trailing separator.
std::string ApplicationDirectory();

// Single-instance lock of one installation: an abstract socket named after
// the user and the application directory, held by the process and released by
// the kernel when it ends (also on a crash or kill -9). True when this process
// now holds it; false when another running process does.
bool AcquireInstanceLock(const std::string& appDir);

// Ends the process at once; no destructors, no further code of the tool.
[[noreturn]] void EndProcessNow(int status = 0);

} // namespace platform
