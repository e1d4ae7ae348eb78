#include "support/message_script.h"

namespace zemtest {

MessageScript::MessageScript()
{
    previous_ = platform::SetMessageBoxHandler([this](const std::string& text, const std::string& title, int style) {
        boxes_.push_back({text, title, style});
        if (!answers_.empty()) {
            int a = answers_.front();
            answers_.pop_front();
            return a;
        }
        return (style & 0x0F) == 4 ? static_cast<int>(platform::IdNo) : static_cast<int>(platform::IdOk);
    });
}

MessageScript::~MessageScript()
{
    platform::SetMessageBoxHandler(std::move(previous_));
}

} // namespace zemtest
