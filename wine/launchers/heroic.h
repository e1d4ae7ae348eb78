#pragma once
#include <string>
#include <vector>

// The pieces of the Heroic reader others use.
namespace wine {

// "heroic://launch?appName=<id>&runner=<runner>&arg=<a1>&arg=<a2>...", every
// piece percent-encoded.
std::string HeroicLaunchUrl(const std::string& appName, const std::string& runner,
                            const std::vector<std::string>& args);

// Every byte but A-Z a-z 0-9 - . _ ~ as %XX (UTF-8 bytes one by one).
std::string PercentEncoded(const std::string& text);

} // namespace wine
