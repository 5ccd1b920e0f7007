// What both backends do to standard output at start-up, once they know whether it is a console.
#pragma once

// Every message at once on a console; elsewhere a 4096-byte buffer, written when full and at
// exit.
void setUpStandardOutput(bool onConsole);

// Whether the start-up gave standard output that buffer; false before it has run.
bool standardOutputIsBuffered();
