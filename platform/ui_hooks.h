#pragma once
#include <functional>
#include <string>

// Services that need a window toolkit. The window installs Qt versions at
// start; tests and the command-line front end install their own.
namespace platform {

enum MessageStyle : int {
    MbStop = 16,     // stop icon, OK
    MbQuestion = 36, // question icon, Yes and No
    MbInfo = 64,     // information icon, OK
};
enum MessageAnswer : int { IdOk = 1, IdYes = 6, IdNo = 7 };

using MessageBoxHandler = std::function<int(const std::string& text, const std::string& title, int style)>;
using BusyHandler = std::function<void(bool busy)>;
using PumpHandler = std::function<void()>;

// Each setter returns the handler it replaced, so a test can restore it.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h);
BusyHandler SetBusyHandler(BusyHandler h);
PumpHandler SetPumpHandler(PumpHandler h);

// Modal message box; returns the answer (IdOk, IdYes, IdNo). Without a
// handler the text goes to stderr and the answer is OK (or No for questions).
int ShowMessageBox(const std::string& text, const std::string& title, int style);
void SetBusyPointer(bool busy);
void ProcessPendingEvents();

} // namespace platform
