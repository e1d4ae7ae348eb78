#pragma once
#include <string>

namespace zemui {

// Installs the Qt message box, busy pointer and event pump as the platform
// services the logic below the window calls.
void InstallQtHooks();

// Qt's own texts (the standard buttons Yes, No, OK of the boxes and the
// like) in the interface language: "English", "German", "Czech" or "French"
// in any letter case, from Qt's installed translations. Any other language,
// or a missing translation file, gives Qt's English.
void UseQtTranslations(const std::string& guiLanguage);

} // namespace zemui
