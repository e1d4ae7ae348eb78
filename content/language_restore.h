#pragma once
#include <string>

namespace modLanguage::detail {

// Undoes the last switch; returns whether anything changed on disk.
bool Restore(const std::string& appDir);

} // namespace modLanguage::detail
