#pragma once
#include <stdexcept>
#include <string>

namespace zem {

// Codes beyond errno for faults found in a file's content.
constexpr int ErrBadLine = -1; // a setting line without its value separator

// The one error type of the tool: a file (or other object), why the operation
// on it failed, and an errno value (or one of the codes above, 0 if none).
// Window handlers catch it and show it in the interface language.
class Error : public std::runtime_error {
public:
    // subject: a name the translated reason of code puts in place of "%1".
    Error(std::string file, std::string reason, int code = 0, std::string subject = {});
    const std::string& file() const noexcept { return file_; }
    const std::string& subject() const noexcept { return subject_; }
    const std::string& reason() const noexcept { return reason_; }
    int code() const noexcept { return code_; }

private:
    std::string file_;
    std::string reason_;
    int code_;
    std::string subject_;
};

// Error from errno: reason is the system's text for err.
Error SystemError(std::string file, int err);

} // namespace zem
