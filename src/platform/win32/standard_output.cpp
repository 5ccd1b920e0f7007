/*
 * Sends standard output unbuffered to a character device, else through a 4096-byte buffer.
 */
#include <io.h>

#include <cstdio>

#include "platform/platform.h"

void setUpStandardOutput() {
    // Static, because stdout goes on using it after this function returns.
    static char buffer[4096];
    if (_isatty(_fileno(stdout)))
        setvbuf(stdout, nullptr, _IONBF, 0);
    else
        setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}
