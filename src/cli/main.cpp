#include "cli/run_flow.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include "platform/win32/arguments.h"

// The C runtime's wide entry: the arguments as typed, split and unquoted by the runtime's
// usual rules, then converted to the ANSI code page without best fit, so that no letter
// becomes another one; the first that does not convert exactly is a bad parameter.
int wmain(int argc, wchar_t** argv) {
    if (!setUpProcess()) return -1;
    static AnsiCommandLine line;
    if (!convertCommandLine(argc, argv, &line)) return -1;
    return runKavren(line.count, line.vector, line.firstInexact);
}
#else
int main(int argc, char** argv) {
    if (!setUpProcess()) return -1;
    return runKavren(argc, argv);
}
#endif
