#pragma once
#include "cli/invocation.h"

// The commands, run after the start-up checks have passed; the path
// globals and the interface language are set. Each returns its exit status.
namespace zemcli {

int RunCommand(const Invocation& inv);

int RunShow(const Invocation& inv);
int RunSet(const Invocation& inv);
int RunDefaults(const Invocation& inv);
int RunStart(const Invocation& inv);
int RunMaps();
int RunLanguage(const Invocation& inv);
int RunContent(const Invocation& inv);
int RunWine(const Invocation& inv);
int RunSteamShortcut(const Invocation& inv);

// Whether the tool is a non-Steam game of the Steam account logged in, as
// the show command's line says it.
std::string SteamShortcutState();

// The installed game language under its command-line name ("english",
// "german"), or the version record's own text for any other.
std::string InstalledLanguageName();

// Failure and success messages in the interface language.
void ReportFailure(const std::string& text);
void ReportSuccess(const std::string& key);

} // namespace zemcli
