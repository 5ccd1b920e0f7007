// The command line on POSIX: the arguments are the bytes the program was started with, which are
// what the system's calls take as names, so none is converted and none is inexact.
#include "platform/platform.h"

const char* const* takeArguments(int, char** argv) { return argv; }

int firstInexactArgument() { return 0; }
