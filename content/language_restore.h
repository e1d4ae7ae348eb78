#pragma once
#include <string>

namespace modLanguage::detail {

// Undoes the last switch; returns whether anything changed on disk. changed
// says the same and is set also when the restore throws part way.
bool Restore(const std::string& appDir, bool& changed);

} // namespace modLanguage::detail
