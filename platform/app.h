#pragma once
#include <string>

namespace platform {

// Folder of the running executable, without a trailing separator.
std::string ApplicationDirectory();

// Single-instance lock of one installation, keyed by the installation folder
// itself (its device and inode), so every path to it (a link, a bind mount,
// a renamed parent) and every user meet the same lock. It is a write lock on
// the hidden file ".zem-setup.lock" in that folder, held by the open process
// and released by the kernel when it ends (also on a crash or kill -9): never
// a stale lock. The file may be opened only by the users who may write the
// folder (its permissions follow the folder's write permissions), so nobody
// else can hold the lock and block the player's tool; it is removed again
// when the tool ends.
// True when this process now holds it, and also when the running user may not
// write the folder (or it does not exist): such a run can change nothing
// there and takes no lock. False when another running process holds it.
bool AcquireInstanceLock(const std::string& appDir);

// What the last AcquireInstanceLock of this process found.
enum class InstanceLockState { None, Held, InUse, NotWriter };
InstanceLockState CurrentInstanceLockState();

// Lets the lock go (and removes its file) before the process ends; the end
// of the process does the same.
void ReleaseInstanceLock();

// Name of the lock file inside the installation folder.
inline constexpr const char* kInstanceLockFileName = ".zem-setup.lock";

// Ends the process at once; no destructors, no further code of the tool (the
// instance lock's file is removed first).
[[noreturn]] void EndProcessNow(int status = 0);

} // namespace platform
