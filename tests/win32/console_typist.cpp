// Types keys into the console of a program it starts, as the console's keyboard would: key
// events written to the console's input (WriteConsoleInputA), where the program's key reads take
// them. Under Wine's terminal console a Ctrl+C typed on the terminal is its signal, never a key;
// written here it is the key that Windows gives a program with processed input off.
//
//   console_typist BEFORE AT_PROMPT PROGRAM [ARGUMENT...]
//
// BEFORE is typed before the program starts, AT_PROMPT in one write once the program has turned
// processed input off (its key window is open). In both, "^C" is Ctrl+C, "-" nothing, and any other
// character the key that types it. The exit status is the program's.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

HANDLE consoleInput() {
    return CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

void addKey(INPUT_RECORD* records, DWORD* count, char character, WORD key, DWORD controls) {
    for (BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD& record = records[(*count)++];
        memset(&record, 0, sizeof record);
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = key;
        record.Event.KeyEvent.uChar.AsciiChar = character;
        record.Event.KeyEvent.dwControlKeyState = controls;
    }
}

bool type(HANDLE input, const char* keys) {
    INPUT_RECORD records[64];
    DWORD count = 0;
    for (const char* key = keys; *key != '\0' && *key != '-' && count + 2 <= 64; ++key) {
        if (key[0] == '^' && key[1] == 'C') {
            addKey(records, &count, 3, 'C', LEFT_CTRL_PRESSED);
            ++key;
        } else {
            addKey(records, &count, *key, static_cast<WORD>(VkKeyScanA(*key) & 0xff), 0);
        }
    }
    DWORD written = 0;
    return count == 0 || (WriteConsoleInputA(input, records, count, &written) && written == count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: console_typist BEFORE AT_PROMPT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    HANDLE input = consoleInput();
    if (input == INVALID_HANDLE_VALUE || !type(input, argv[1])) {
        fprintf(stderr, "console_typist: no console input to type into\n");
        return 2;
    }
    std::string line;
    for (int i = 3; i < argc; ++i) line += std::string(i > 3 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA start;
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION program;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &program)) {
        fprintf(stderr, "console_typist: cannot start %s (%lu)\n", argv[3], GetLastError());
        return 2;
    }
    // The window is open once processed input is off; the wait ends too when the program does.
    DWORD mode = ENABLE_PROCESSED_INPUT;
    while (WaitForSingleObject(program.hProcess, 10) == WAIT_TIMEOUT)
        if (GetConsoleMode(input, &mode) && (mode & ENABLE_PROCESSED_INPUT) == 0) break;
    if ((mode & ENABLE_PROCESSED_INPUT) == 0 && !type(input, argv[2]))
        fprintf(stderr, "console_typist: typing failed\n");
    WaitForSingleObject(program.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(program.hProcess, &status);
    CloseHandle(program.hThread);
    CloseHandle(program.hProcess);
    CloseHandle(input);
    return static_cast<int>(status);
}
