#pragma once
#include <string>

namespace zemcli {

// Shows a failure where a player started from the desktop menu sees it:
// in an error box of the window program beside this one (titled in the
// tool's language), else as a desktop notification. The failure has been
// printed on stderr already; without a desktop nothing more happens.
void ReportOnDesktop(const std::string& text);

} // namespace zemcli
