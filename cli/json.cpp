#include "cli/json.h"

namespace zemcli {

std::string JsonText(const Json& document)
{
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

} // namespace zemcli
