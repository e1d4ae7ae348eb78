/*
 * Routes message boxes, the busy pointer and event pumping to handlers held in file-level globals;
 * each setter swaps the new handler in and returns the old one, and each call without a handler
 * does nothing or falls back to stderr.
 */
#include "platform/ui_hooks.h"

#include <cstdio>
#include <utility>

namespace platform {

namespace {
MessageBoxHandler g_messageBox;
BusyHandler g_busy;
PumpHandler g_pump;
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h)
{
    return std::exchange(g_messageBox, std::move(h));
}

BusyHandler SetBusyHandler(BusyHandler h)
{
    return std::exchange(g_busy, std::move(h));
}

PumpHandler SetPumpHandler(PumpHandler h)
{
    return std::exchange(g_pump, std::move(h));
}

int ShowMessageBox(const std::string& text, const std::string& title, int style)
{
    if (g_messageBox)
        return g_messageBox(text, title, style);
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    // MbQuestion (36) has 4 in its low four bits and so answers IdNo; MbStop and MbInfo answer
    // IdOk.
    return (style & 0x0F) == 4 ? IdNo : IdOk;
}

void SetBusyPointer(bool busy)
{
    if (g_busy)
        g_busy(busy);
}

void ProcessPendingEvents()
{
    if (g_pump)
        g_pump();
}

} // namespace platform
