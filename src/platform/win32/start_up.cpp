#include <io.h>

#include <cstdio>

#include "platform/platform.h"
#include "platform/standard_output.h"

// FormatMessageA already speaks the user's language when asked for the neutral one, and a
// Win32 process always has its standard handles, so only standard output needs setting up.
bool setUpProcess() {
    setUpStandardOutput(_isatty(_fileno(stdout)) != 0);
    return true;
}
