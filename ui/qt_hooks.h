#pragma once

namespace zemui {

// Installs the Qt message box, busy pointer and event pump as the platform
// services the logic below the window calls.
void InstallQtHooks();

} // namespace zemui
