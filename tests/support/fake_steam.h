#pragma once
#include <sys/types.h>

#include "support/temp_install.h"

namespace zemtest {

// A harmless program that calls itself steam (a copy of sleep), running for
// as long as the object lives. Hold a SteamProcessLock around it.
class FakeSteam {
public:
    FakeSteam();
    ~FakeSteam();
    FakeSteam(const FakeSteam&) = delete;
    FakeSteam& operator=(const FakeSteam&) = delete;
    pid_t pid() const { return pid_; } // 0 where it could not be started

private:
    TempDir dir_;
    pid_t pid_ = 0;
};

} // namespace zemtest
