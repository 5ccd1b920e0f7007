#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/standard_output.h"

namespace {

// Outside the prompt's window and the split, a Ctrl+C or Ctrl+Break gets the treatment that
// Windows gives a program without a handler: the end of the process with STATUS_CONTROL_C_EXIT,
// through ExitProcess as Windows' own does it. Wine's own ends the program with status 0, which a
// batch file reads as a split that succeeded. The close, logoff and shutdown events keep their
// default. The handlers of the window and of the split are added later and are asked first.
BOOL WINAPI endAsWindowsDoes(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return FALSE;
}

}  // namespace

// FormatMessageA already speaks the user's language when asked for the neutral one, and a
// Win32 process always has its standard handles. A source or part on a drive without its
// medium (an empty floppy or card reader) must fail with the system's description, not open
// the dialog "There is no disk in the drive" and wait for a click that a batch file never
// gives: SEM_FAILCRITICALERRORS, added to the mode the program inherited, as console tools do.
bool setUpProcess() {
    if (SetConsoleCtrlHandler(endAsWindowsDoes, TRUE) == 0) return false;
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
    // NUL, the usual standard output of a batch file's runs, is no console but _isatty says it
    // is one: unbuffered, every percentage line of every pass would be a write of its own.
    setUpStandardOutput(standardOutputIsConsole());
    return true;
}
