// The program's own text for standard output, formatted as printf formats it and handed over in
// one call. On a console standard output is unbuffered, and the C library of mingw-w64 writes an
// unbuffered printf a character at a time: a percentage line would be a console write for each
// character, each of which the console draws. One fwrite is one write, whatever the library. A
// buffered stream takes the text whole anyway, so there it is formatted straight into the
// stream's buffer: formatting it twice cost about a quarter more instructions a pass of the copy,
// for the line that a file gets after every pass.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "platform/standard_output.h"

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
printText(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    if (standardOutputIsBuffered()) {
        vprintf(format, arguments);
        va_end(arguments);
        return;
    }
    char text[1024];
    int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (static_cast<size_t>(length) < sizeof text) {
        fwrite(text, 1, static_cast<size_t>(length), stdout);
        return;
    }
    // Longer than any message of the program's: in the library's own pieces.
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}
