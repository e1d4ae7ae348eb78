#pragma once
#include <string>

#include <sys/types.h>

namespace platform {

// The thread id of the calling thread (for ThreadWaitsOnFile).
pid_t CurrentThreadId();

// The file a thread of this process is blocked on in the kernel: the path it
// is opening, or the file behind the descriptor it reads. Empty when the
// thread is running, waits on something else, or the kernel does not say.
std::string ThreadWaitsOnFile(pid_t threadId);

} // namespace platform
