#pragma once
#include <string>
#include <vector>

namespace platform {

// Folder of the running executable, without a trailing separator.
std::string ApplicationDirectory();

// Single-instance lock of one installation, keyed by the installation folder
// itself (its device and inode), so every path to it (a link, a bind mount,
// a renamed parent) and every user meet the same lock.
//
// Its places are the installation folder and the folders inside it that the
// tool writes its files into (writtenFolders, game paths; missing ones are
// skipped). Every write of the tool goes through a temporary file in the
// target's folder, so the users who can write any of its files are exactly
// the users who may write one of those folders. In each place the running
// user may write, the tool takes a write lock (an open file description
// lock) on the hidden file ".zem-setup.lock" there, and it runs only when it
// gets every one of them: two writers of a common folder meet in it. A lock
// file may be opened only by the users who may write its folder (its
// permissions follow the folder's write permissions), so nobody who can
// write none of the places can hold a lock or block the player's tool. The
// kernel releases the locks when the process ends (also on a crash or
// kill -9): never a stale lock; the files are removed again at the end.
//
// Anything else found under the lock file's name (a folder, a named pipe, a
// socket, a device file, a link, a left-over file of another user that
// nobody holds) is removed as a stale entry; what cannot be removed (a
// folder that is not empty, another user's entry in a sticky folder) makes
// the run refused with the file named (state Blocked).
//
// True when this process now holds the lock, and also when the running user
// may write none of the places (or the folder does not exist): such a run
// can change nothing there and takes no lock; and on a file system without
// locks. False when another running process holds it, or when refused.
bool AcquireInstanceLock(const std::string& appDir, const std::vector<std::string>& writtenFolders = {});

// What the last AcquireInstanceLock of this process found.
// None: no lock taken (nothing asked yet, no folder, a file system without
// locks); Blocked: refused, InstanceLockProblem() says why.
enum class InstanceLockState { None, Held, InUse, NotWriter, Blocked };
InstanceLockState CurrentInstanceLockState();

// For Blocked: the lock file's path and what is wrong with it.
std::string InstanceLockProblem();

// Lets the lock go (and removes its files) before the process ends; the end
// of the process does the same.
void ReleaseInstanceLock();

// Name of the lock file inside each of its folders.
inline constexpr const char* kInstanceLockFileName = ".zem-setup.lock";

// Ends the process at once; no destructors, no further code of the tool (the
// instance lock's file is removed first).
[[noreturn]] void EndProcessNow(int status = 0);

} // namespace platform
