#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/ui_hooks.h"

namespace zemtest {

// Replaces the message-box handler for its lifetime: records every box and
// answers from a queue (OK, or No for questions, once the queue is empty).
class MessageScript {
public:
    struct Box {
        std::string text;
        std::string title;
        int style;
    };
    MessageScript();
    ~MessageScript();
    void answer(int id) { answers_.push_back(id); }
    const std::vector<Box>& boxes() const { return boxes_; }

private:
    std::vector<Box> boxes_;
    std::deque<int> answers_;
    platform::MessageBoxHandler previous_;
};

} // namespace zemtest
