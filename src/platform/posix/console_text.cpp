#include <cstdio>

#include "platform/platform.h"

// Paths and the system's descriptions are already in the character set of the user's locale,
// which is the terminal's.
void printText(const char* text) { fputs(text, stdout); }
