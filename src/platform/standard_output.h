// What both backends do to standard output at start-up, once they know whether it is a console.
#pragma once

#include <cstddef>

// The size of standard output's buffer when it is no console (a file, a pipe, NUL).
inline constexpr size_t StandardOutputBufferSize = 4096;

// Every message at once on a console; elsewhere a buffer of StandardOutputBufferSize bytes,
// written when full and at exit.
void setUpStandardOutput(bool onConsole);

// Whether the start-up gave standard output that buffer; false before it has run.
bool standardOutputIsBuffered();
