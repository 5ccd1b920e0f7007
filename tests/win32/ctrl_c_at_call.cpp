// Sends Ctrl+C to its own console's processes (GenerateConsoleCtrlEvent) at a point of the prompt
// of the program it starts, whatever the timing: it debugs the program, so that it sees the
// event's thread and holds the program's thread where the Ctrl+C must come.
//
//   ctrl_c_at_call FIRST CALL THEN PROGRAM [ARGUMENT...]
//
// Once the program's key read waits (its console input's mode is 0, which the C library's _getch
// sets for its read), the helper types FIRST (as console_typist does). With CALL "-" it sends the
// Ctrl+C at once, while the read waits; otherwise it holds the program's next call of the kernel32
// function CALL, its thread spinning at the function's first instruction, and sends the Ctrl+C
// there. Once the thread that the event came on has ended (the program's handlers have had it), the
// program goes on, and THEN is typed once a read waits again. The program's exit status is printed
// in full: "exit status: -1073741510"; before it "no hold" when the program never made the call.
#include <windows.h>

#include <cstdio>
#include <string>

#include "typed_keys.h"

namespace {

bool readWaits(HANDLE input) {
    DWORD mode = ENABLE_PROCESSED_INPUT;
    return GetConsoleMode(input, &mode) && mode == 0;
}

bool writeCode(HANDLE process, BYTE* at, const BYTE* code, SIZE_T size) {
    SIZE_T written = 0;
    return WriteProcessMemory(process, at, code, size, &written) && written == size &&
           FlushInstructionCache(process, at, size);
}

int fail(const char* what) {
    fprintf(stderr, "ctrl_c_at_call: %s (%lu)\n", what, GetLastError());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: ctrl_c_at_call FIRST CALL THEN PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const char* first = argv[1];
    const std::string call = argv[2];
    const char* then = argv[3];
    if (!SetConsoleCtrlHandler(outliveCtrlC, TRUE)) return fail("no handler");
    HANDLE input = openConsoleInput();
    if (input == INVALID_HANDLE_VALUE) return fail("no console");
    // kernel32 is where every process has it: the program's call is at the helper's address.
    BYTE* function = nullptr;
    if (call != "-") {
        function = reinterpret_cast<BYTE*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), call.c_str()));
        if (function == nullptr) return fail("no such function");
    }

    std::string line;
    for (int i = 4; i < argc; ++i) line += std::string(i > 4 ? " \"" : "\"") + argv[i] + "\"";
    STARTUPINFOA start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION program{};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &start,
                        &program))
        return fail("cannot start the program");
    DebugSetProcessKillOnExit(TRUE);

    enum { WaitForTheRead, WaitForTheCall, WaitForTheHandlers, WaitToTypeThen, Running } phase = WaitForTheRead;
    BYTE original[2] = {};
    HANDLE held = nullptr;
    DWORD eventThread = 0;
    DWORD status = 0;
    bool sent = false;
    for (;;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 10)) {
            if (phase == WaitForTheRead && readWaits(input)) {
                if (function != nullptr) {
                    SIZE_T read = 0;
                    static const BYTE breakpoint = 0xCC;
                    if (!ReadProcessMemory(program.hProcess, function, original, sizeof original, &read) ||
                        !writeCode(program.hProcess, function, &breakpoint, 1))
                        return fail("cannot set the hold");
                }
                if (!typeKeys(input, first)) return fail("typing failed");
                phase = function != nullptr ? WaitForTheCall : WaitForTheHandlers;
                if (function == nullptr) sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
            } else if (phase == WaitToTypeThen && readWaits(input)) {
                if (!typeKeys(input, then)) return fail("typing failed");
                phase = Running;
            }
            continue;
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT:
            if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT: {
            const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
            if (record.ExceptionCode == EXCEPTION_BREAKPOINT && phase == WaitForTheCall &&
                record.ExceptionAddress == function) {
                // The thread spins at the call's first instruction, where it can take signals,
                // until the handlers have had the Ctrl+C.
                static const BYTE spin[2] = {0xEB, 0xFE};
                HANDLE thread = OpenThread(THREAD_GET_CONTEXT | THREAD_SET_CONTEXT | THREAD_SUSPEND_RESUME, FALSE,
                                           event.dwThreadId);
                CONTEXT context{};
                context.ContextFlags = CONTEXT_CONTROL;
                if (thread == nullptr || !GetThreadContext(thread, &context)) return fail("no context");
                context.Rip = reinterpret_cast<DWORD64>(function);
                if (!SetThreadContext(thread, &context) || !writeCode(program.hProcess, function, spin, 2))
                    return fail("cannot hold the program");
                held = thread;
                sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
                phase = WaitForTheHandlers;
            } else if (record.ExceptionCode == DBG_CONTROL_C) {
                eventThread = event.dwThreadId;
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;  // for the program's handlers
            } else if (record.ExceptionCode != EXCEPTION_BREAKPOINT) {
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        }
        case EXIT_THREAD_DEBUG_EVENT:
            if (phase == WaitForTheHandlers && event.dwThreadId == eventThread) {
                if (held) {
                    // The thread spins at the function's start: the function is put back under it.
                    SuspendThread(held);
                    if (!writeCode(program.hProcess, function, original, sizeof original))
                        return fail("cannot release the program");
                    ResumeThread(held);
                    CloseHandle(held);
                    held = nullptr;
                }
                phase = WaitToTypeThen;
            }
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            status = event.u.ExitProcess.dwExitCode;
            break;
        default:
            break;
        }
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) break;
        if (!ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus))
            return fail("cannot continue the program");
    }
    ContinueDebugEvent(program.dwProcessId, program.dwThreadId, DBG_CONTINUE);
    if (!sent && phase != WaitForTheRead) printf("no Ctrl+C sent\n");
    if (phase == WaitForTheRead || phase == WaitForTheCall) printf("no hold\n");
    printf("exit status: %ld\n", static_cast<long>(status));
    CloseHandle(program.hThread);
    CloseHandle(program.hProcess);
    CloseHandle(input);
    return 0;
}
