/*
 * Sets stdout's buffering, which must precede any output, and remembers the choice.
 */
#include "platform/standard_output.h"

#include <cstdio>

namespace {
bool buffered = false;
}

void setUpStandardOutput(bool onConsole) {
    // Static, since stdout still uses it when flushed at exit.
    static char buffer[StandardOutputBufferSize];
    buffered = !onConsole;
    if (onConsole)
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

bool standardOutputIsBuffered() { return buffered; }
