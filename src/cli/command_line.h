// The command line: the options record, the parser and its outcome.
#pragma once

#include <cstdint>

#include "split/split_engine.h"

struct SplitOptions {
    char sourcePath[MaxPathChars + 1];
    char destinationPath[MaxPathChars + 1];
    uint32_t maxPartSize;  // 0 = not given
    uint32_t partCount;    // 0 = not given
    int32_t force;         // 1 = split without asking
};

// ShowHelp and ShowVersion answer "--help" and "--version", in the POSIX grammar only.
enum ParseOutcome { Ready = 0, ShowUsage = 1, Rejected = 2, ShowHelp = 3, ShowVersion = 4 };

// The two grammars of the command line. Win32's takes every argument that begins with "/" or
// "-" as a switch. POSIX's, where paths begin with "/", also knows "--" (every later argument is
// a path), "--help" and "--version", takes an argument that begins with "/" and holds another
// "/" for a path, and refuses "/F" with anything after its letter.
enum CommandGrammar { Win32Grammar, PosixGrammar };

// Fills options (cleared by the caller) from argv[1..argc-1]. On Rejected the message has
// already been printed. An argument that the platform could not take as it was typed
// (firstInexactArgument: on Win32 one that the ANSI code page cannot spell, which argv holds with
// the code page's default character in place of what was lost) is refused as a bad parameter
// when the scan reaches it, whatever it would have been. The grammar is the one of the system
// the program is built for.
ParseOutcome parseCommandLine(SplitOptions* options, int argc, const char* const* argv);

// The same in the grammar given, so that either can be tried on any host.
ParseOutcome parseCommandLineIn(CommandGrammar grammar, SplitOptions* options, int argc, const char* const* argv);

// Reads an optionally signed decimal number after leading white space, ignoring what
// follows the digits; text without digits is 0. False for a negative number or one above
// 4294967295.
bool convertDecimal(const char* text, uint32_t* value);
