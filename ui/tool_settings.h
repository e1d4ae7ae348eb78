#pragma once
#include <string>

// The tool's own settings in "ZEM Setup.ini" (interface language, logo
// rotation), written so that a failure can be shown with its reason.
namespace zemui {

// Writes the value as WriteIniValue does (in place, atomically, the file
// created when missing); a failure throws zem::Error naming the file and the
// reason, with the file unchanged.
void WriteToolSetting(const std::string& section, const std::string& key, const std::string& value);

} // namespace zemui
