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

#include "typed_keys.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: console_typist BEFORE AT_PROMPT PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    HANDLE input = openConsoleInput();
    if (input == INVALID_HANDLE_VALUE || !typeKeys(input, argv[1])) {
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
    if (waitForKeyWindow(program.hProcess, input) && !typeKeys(input, argv[2]))
        fprintf(stderr, "console_typist: typing failed\n");
    WaitForSingleObject(program.hProcess, INFINITE);
    DWORD status = 2;
    GetExitCodeProcess(program.hProcess, &status);
    CloseHandle(program.hThread);
    CloseHandle(program.hProcess);
    CloseHandle(input);
    return static_cast<int>(status);
}
