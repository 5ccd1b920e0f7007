// The command line on Win32, behind takeArguments and firstInexactArgument (platform.h). The C
// runtime's wide entry (wmain) hands the arguments over as the user typed them, in UTF-16, split
// and unquoted by the runtime's usual rules; each is converted here to the program's ANSI code
// page, the one in which the system's ...A calls read a name. The conversion never takes a letter
// for a look-alike (the system's "best fit" would make "Łódź.txt" the other file "Lódz.txt", and
// the fullwidth "／F" the switch /F): an argument is exact only when the code page spells every
// character of it.
#pragma once

#include <cstddef>

// Converts one argument to the code page into buffer, with its terminator: without best fit
// (WC_NO_BEST_FIT_CHARS and the used-default flag), or for UTF-8, which takes no best-fit flags,
// refusing an unpaired surrogate (WC_ERR_INVALID_CHARS). Where a character could not be kept the
// buffer holds the code page's default character ("?"; U+FFFD in UTF-8), so that a message can
// show the argument, and *exact is false. Returns the bytes used, terminator included, or 0 when
// they do not fit.
size_t toAnsiCodePage(const wchar_t* argument, unsigned codePage, char* buffer, size_t capacity, bool* exact);

// Windows hands a program at most 32767 UTF-16 units of command line. A unit takes at most three
// bytes in any code page (a surrogate pair, two units, four), each argument one more for its
// terminator, and every argument but an empty one at least two units with its blank (an empty
// one three, its quotes and the blank).
inline constexpr size_t CommandLineUnits = 32768;

// The whole argument vector in the program's ANSI code page (GetACP: the system's, or UTF-8
// where the manifest's setting is honoured, Windows 10 version 1903 and later).
struct AnsiCommandLine {
    char bytes[4 * CommandLineUnits];
    const char* vector[CommandLineUnits / 2 + 2];  // with the null pointer after the last one
    int count;
    // The index of the first argument after the program's name that is not exact; 0 when every
    // one is. The program's own name is converted but not examined: a kavren.exe in a folder
    // that the code page cannot spell still runs.
    int firstInexact;
};

// Converts argv into line; false when it does not fit, which no command line that Windows
// passes on does.
bool convertCommandLine(int argc, const wchar_t* const* argv, AnsiCommandLine* line);
