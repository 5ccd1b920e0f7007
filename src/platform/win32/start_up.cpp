#include <io.h>

#include <cstdio>

#include "platform/platform.h"

// FormatMessageA already speaks the user's language when asked for the neutral one, and a
// Win32 process always has its standard handles, so only standard output needs setting up.
void setUpProcess() {
    static char buffer[4096];
    if (_isatty(_fileno(stdout)))
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}
