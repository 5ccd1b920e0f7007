#include <windows.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/standard_output.h"

// FormatMessageA already speaks the user's language when asked for the neutral one, and a
// Win32 process always has its standard handles. A source or part on a drive without its
// medium (an empty floppy or card reader) must fail with the system's description, not open
// the dialog "There is no disk in the drive" and wait for a click that a batch file never
// gives: SEM_FAILCRITICALERRORS, added to the mode the program inherited, as console tools do.
bool setUpProcess() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
    // NUL, the usual standard output of a batch file's runs, is no console but _isatty says it
    // is one: unbuffered, every percentage line of every pass would be a write of its own.
    setUpStandardOutput(standardOutputIsConsole());
    return true;
}
