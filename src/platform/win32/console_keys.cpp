// The console keyboard through the C library's console functions, which read the console
// itself (CONIN$), never standard input, with processed input off.
#include <conio.h>
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr DWORD KeyArrivalMs = 10;

// The console's input, or INVALID_HANDLE_VALUE when the program has no console. Opened once
// and kept for the life of the process.
HANDLE consoleInput() {
    static HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    return input;
}

bool haveConsole() {
    DWORD mode;
    return consoleInput() != INVALID_HANDLE_VALUE && GetConsoleMode(consoleInput(), &mode);
}

}  // namespace

int readConsoleKey() {
    // Without a console _getch would have nothing to wait for.
    if (!haveConsole()) return NoConsoleKey;
    return _getch();
}

bool consoleKeyWaiting() {
    if (!haveConsole()) return false;
    // Wine's console reads the terminal only when it is asked about its input, and the keys
    // it finds arrive a moment later; _kbhit alone would miss them. On Windows the keys are
    // in the console's input already, so the wait ends at once, and only the last test of a
    // drain, with nothing left, lasts the whole KeyArrivalMs.
    WaitForSingleObject(consoleInput(), KeyArrivalMs);
    return _kbhit() != 0;
}

void showOnConsole(const char* text) {
    DWORD mode;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) return;  // the console shows it already
    HANDLE console = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteConsoleA(console, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    CloseHandle(console);
}
