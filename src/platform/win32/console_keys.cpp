// The console keyboard through the C library's console functions, which read the console
// itself (CONIN$), never standard input, with processed input off.
#include <conio.h>
#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32/console_events.h"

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
bool ctrlCIgnored = false;

// In the window a Ctrl+C typed at the keyboard is a key. The console still gives one as an event
// where something else sends it: another program (GenerateConsoleCtrlEvent), or Wine's terminal
// console, which keeps the terminal's signal key. That one is ignored like the key: without a
// handler the program would end, under Wine with status 0, as if it had succeeded. Ctrl+Break and
// the close event go on to the default treatment.
BOOL WINAPI ignoreCtrlC(DWORD event) { return event == CTRL_C_EVENT ? TRUE : FALSE; }

bool isCtrlCKey(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.uChar.AsciiChar == 3;
}

// Takes, without waiting, the input events that wait when the window ends: keys typed after the
// answer, during the split that follows, which the drain would throw away. A Ctrl+C among them
// stops that split, as the event it would have been with processed input on.
void takeKeysTypedAfterTheAnswer() {
    INPUT_RECORD records[32];
    DWORD waiting = 0;
    while (GetNumberOfConsoleInputEvents(consoleInput(), &waiting) && waiting > 0) {
        DWORD taken = 0;
        DWORD wanted = waiting < 32 ? waiting : 32;
        if (!ReadConsoleInputA(consoleInput(), records, wanted, &taken) || taken == 0) return;
        for (DWORD i = 0; i < taken; ++i)
            if (isCtrlCKey(records[i])) keepCtrlCForHandler();
    }
}

// _getch turns processed input off for its one read and puts back the mode it found: with the
// window's mode set once here, a Ctrl+C between two reads is a key too. A Ctrl+C that comes as an
// event all the same is ignored while the window is open.
void openWindow() {
    if (windowOpen || consoleInput() == INVALID_HANDLE_VALUE || !GetConsoleMode(consoleInput(), &modeBeforeWindow))
        return;
    ctrlCIgnored = SetConsoleCtrlHandler(ignoreCtrlC, TRUE) != 0;
    windowOpen = SetConsoleMode(consoleInput(),
                                modeBeforeWindow & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                                       ENABLE_ECHO_INPUT)) != 0;
}

}  // namespace

void beginPromptKeys() { openWindow(); }

// The same window: a Ctrl+C at the drain, typed as the split ended, is ignored as at the prompt.
void beginDrainKeys() { openWindow(); }

void endConsoleKeys() {
    if (windowOpen) {
        takeKeysTypedAfterTheAnswer();
        SetConsoleMode(consoleInput(), modeBeforeWindow);
        windowOpen = false;
    }
    if (ctrlCIgnored) SetConsoleCtrlHandler(ignoreCtrlC, FALSE);
    ctrlCIgnored = false;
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
