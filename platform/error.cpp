#include "platform/error.h"

#include <cstring>

namespace zem {

Error::Error(std::string file, std::string reason, int code, std::string subject)
    : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)), code_(code),
      subject_(std::move(subject))
{
}

Error SystemError(std::string file, int err)
{
    return Error(std::move(file), std::strerror(err), err);
}

} // namespace zem
