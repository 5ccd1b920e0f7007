/*
 * Sets stdout's buffering, which has to happen before anything is written to it.
 */
#include "platform/standard_output.h"

#include <cstdio>

void setUpStandardOutput(bool onConsole) {
    // Static because stdout keeps using it after the return.
    static char buffer[4096];
    if (onConsole)
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}
