#pragma once
#include <QString>

#include <string>

// The window program and the desktop it runs on.
namespace zemui {

// The name of the menu entry install-desktop-entry.sh writes for the game
// folder, without ".desktop": "zem-setup-" and the first 8 hex digits of the
// MD5 of the folder's path. Shells match the window to its entry by it.
QString DesktopEntryName(const std::string& appDir);

// Why no desktop session can be reached from here, or empty when one may:
// a window needs DISPLAY or WAYLAND_DISPLAY, unless a Qt platform of
// another kind is asked for (QT_QPA_PLATFORM=offscreen, say).
std::string MissingDesktopSession();

// The text with which the window program ends when it has no desktop
// session: what is missing and that zem-setup-cli needs none.
std::string NoDesktopSessionText(const std::string& why);

} // namespace zemui
