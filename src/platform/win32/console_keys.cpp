// The console keyboard through the C library's console functions, which read the console
// itself (CONIN$), never standard input, with processed input off.
#include <conio.h>
#include <windows.h>

#include <atomic>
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

// What a Ctrl+C that comes as an event meets: the window's handler runs on a thread of the
// system's, and the key reads and the end of the window tell it through this one atomic.
enum CtrlCEvent : int {
    GoesOn,          // no window, or the window has ended: the default treatment
    Ignored,         // the drain's window; the prompt's, until its first read has returned
    AfterTheRead,    // the prompt's last read has returned
    KeptForTheSplit  // and a Ctrl+C came after it
};
std::atomic<int> ctrlCEvent{GoesOn};
bool promptWindowOpen = false;

// In the window a Ctrl+C typed at the keyboard is a key. The console still gives one as an event
// where something else sends it: another program (GenerateConsoleCtrlEvent), or Wine's terminal
// console, which keeps the terminal's signal key. That one is ignored like the key: without a
// handler the program would end, under Wine with status 0, as if it had succeeded. Ctrl+Break and
// the close event go on to the default treatment. The program never sees the answer, only that
// the prompt's last read has returned: a Ctrl+C taken after that is kept, as the one typed right
// after the answer would be, and forgotten when another read returns (it came before that read's
// key, or while it waited). The compare-and-swap keeps one that comes as the window ends from
// being recorded after the end has taken the record: that one goes on to the default instead.
BOOL WINAPI ignoreCtrlC(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    int found = AfterTheRead;
    if (ctrlCEvent.compare_exchange_strong(found, KeptForTheSplit)) return TRUE;
    return found != GoesOn ? TRUE : FALSE;
}

bool isCtrlCKey(const INPUT_RECORD& record) {
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           record.Event.KeyEvent.uChar.AsciiChar == 3;
}

// Takes, without waiting, the input events that wait when the window ends: after the prompt, keys
// typed after the answer, during the split that follows, which the drain would throw away. True
// when a Ctrl+C is among them, which with processed input on would have been the event.
bool takeWaitingKeys() {
    INPUT_RECORD records[32];
    DWORD waiting = 0;
    bool ctrlC = false;
    while (GetNumberOfConsoleInputEvents(consoleInput(), &waiting) && waiting > 0) {
        DWORD taken = 0;
        DWORD wanted = waiting < 32 ? waiting : 32;
        if (!ReadConsoleInputA(consoleInput(), records, wanted, &taken) || taken == 0) break;
        for (DWORD i = 0; i < taken; ++i) ctrlC = ctrlC || isCtrlCKey(records[i]);
    }
    return ctrlC;
}

// _getch turns processed input off for its one read and puts back the mode it found: with the
// window's mode set once here, a Ctrl+C between two reads is a key too. A Ctrl+C that comes as an
// event all the same is ignored while the window is open, or kept after the prompt's last read.
void openWindow(bool prompt) {
    if (windowOpen || consoleInput() == INVALID_HANDLE_VALUE || !GetConsoleMode(consoleInput(), &modeBeforeWindow))
        return;
    promptWindowOpen = prompt;
    ctrlCEvent.store(Ignored);
    ctrlCIgnored = SetConsoleCtrlHandler(ignoreCtrlC, TRUE) != 0;
    windowOpen = SetConsoleMode(consoleInput(),
                                modeBeforeWindow & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                                       ENABLE_ECHO_INPUT)) != 0;
}

}  // namespace

void beginPromptKeys() { openWindow(true); }

// The same window: a Ctrl+C at the drain, typed as the split ended, is ignored as at the prompt,
// key or event. None is kept: after the split no handler would take it.
void beginDrainKeys() { openWindow(false); }

void endConsoleKeys() {
    bool typedCtrlC = false;
    if (windowOpen) {
        typedCtrlC = takeWaitingKeys();
        SetConsoleMode(consoleInput(), modeBeforeWindow);
        windowOpen = false;
    }
    // From here a Ctrl+C event goes on to the default, until the split's handler takes it.
    bool eventAfterTheRead = ctrlCEvent.exchange(GoesOn) == KeptForTheSplit;
    if (promptWindowOpen && (typedCtrlC || eventAfterTheRead)) keepCtrlCForHandler();
    promptWindowOpen = false;
    if (ctrlCIgnored) SetConsoleCtrlHandler(ignoreCtrlC, FALSE);
    ctrlCIgnored = false;
}

int readConsoleKey() {
    // Without a console _getch would have nothing to wait for.
    if (!haveConsole()) return NoConsoleKey;
    int code = _getch();
    if (promptWindowOpen) ctrlCEvent.store(AfterTheRead);
    return code;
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
