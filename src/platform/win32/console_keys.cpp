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

// The console input's mode when the key window began; put back when it ends.
DWORD modeBeforeWindow = 0;
bool windowOpen = false;

}  // namespace

// _getch turns processed input off for its one read and puts back the mode it found: with the
// window's mode set once here, a Ctrl+C between two reads is a key too, and no event handler is
// needed at the prompt.
void beginConsoleKeys(bool) {
    if (windowOpen || consoleInput() == INVALID_HANDLE_VALUE || !GetConsoleMode(consoleInput(), &modeBeforeWindow))
        return;
    windowOpen = SetConsoleMode(consoleInput(),
                                modeBeforeWindow & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                                       ENABLE_ECHO_INPUT)) != 0;
}

void endConsoleKeys() {
    if (!windowOpen) return;
    SetConsoleMode(consoleInput(), modeBeforeWindow);
    windowOpen = false;
}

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

void discardConsoleInput() {
    if (haveConsole()) FlushConsoleInputBuffer(consoleInput());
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
