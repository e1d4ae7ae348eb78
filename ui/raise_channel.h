#pragma once
#include <string>

#include "core/startup.h"

class QWidget;

// A second start of the tool for an installation whose tool is open asks the
// running one to bring its main window forward, through a local socket that
// only the same user's processes are answered on.
namespace zemui {

// The running tool's side: answers requests for the installation of AppDir
// by showing, raising and activating window (lives as long as the window).
void ServeRaiseRequests(QWidget* window);

// The abstract socket name of the installation for the current user
// (without its leading zero byte); empty when the folder cannot be looked up.
std::string RaiseChannelName(const std::string& appDir);

// The second start's side: true when the running tool answered within
// timeoutMs.
bool AskRunningToolToRaise(const std::string& appDir, int timeoutMs = 1000);

// The start-up services with the request added: a start that finds the
// installation in use asks the running tool, then ends as before.
modZEM_Setup_Main::StartupServices WithRaiseRequest(modZEM_Setup_Main::StartupServices services);

} // namespace zemui
