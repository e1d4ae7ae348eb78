#include "wine/launcher.h"

namespace wine {

// Placeholder until this launcher's reader lands: it owns no installation.
std::optional<LauncherGame> FindLutrisGame(const std::string&, const Environment&, std::vector<Ignored>&)
{
    return std::nullopt;
}

} // namespace wine
