#pragma once
#include <string>

#include "launch/run_and_wait.h"
#include "wine/wine.h"

// What the player is shown about the game's Wine set-up, in the interface
// language, without anything being opened or started: where the registry
// value goes and how the game starts.
namespace modShell {

struct WineSummary {
    std::string registry; // "Registry: Steam · Proton 9.0 · prefix /…/pfx"
    std::string start;    // "Start: through Steam"
    std::string note;     // what a start leaves out ("Lutris passes no arguments ..."), or empty
};

// The start a game start would make now (any arguments), for describing it.
StartRequest PlanDescribedStart(const std::string& appDir, const wine::GameWine& g);

WineSummary DescribeWine(const wine::GameWine& g, const StartRequest& start);

// The same while the launchers' records are still being read, and once
// their read has been given up (unread names what did not answer).
WineSummary DescribeWineReading();
WineSummary DescribeWineUnread(const std::string& unread);
// Why nothing that needs the set-up can happen yet: still being read
// (unread empty), or given up.
std::string WineNotKnownText(const std::string& unread);

} // namespace modShell
