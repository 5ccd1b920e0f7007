// Console events come from the console on a thread of the system's.
#include <windows.h>

#include <atomic>

#include "platform/platform.h"

namespace {

std::atomic<ConsoleEventHandler> installedHandler{nullptr};

BOOL WINAPI onControl(DWORD event) {
    ConsoleEventHandler handler = installedHandler.load();
    return handler != nullptr && handler(event) ? TRUE : FALSE;
}

}  // namespace

bool setConsoleEventHandler(ConsoleEventHandler handler, bool add) {
    if (!add) {
        bool removed = SetConsoleCtrlHandler(onControl, FALSE) != 0;
        installedHandler.store(nullptr);
        return removed;
    }
    installedHandler.store(handler);
    return SetConsoleCtrlHandler(onControl, TRUE) != 0;
}
