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
// already been printed. inexactArgument, when not 0, is the index of an argument that the
// platform could not take as it was typed (on Win32 one that the ANSI code page cannot spell:
// argv holds it with the code page's default character in place of what was lost); the scan
// refuses it as a bad parameter when it reaches it, whatever it would have been. The grammar is
// the one of the system the program is built for.
ParseOutcome parseCommandLine(SplitOptions* options, int argc, const char* const* argv, int inexactArgument = 0);

// The same in the grammar given, so that either can be tried on any host.
ParseOutcome parseCommandLineIn(CommandGrammar grammar, SplitOptions* options, int argc, const char* const* argv,
                                int inexactArgument = 0);

// Reads an optionally signed decimal number after leading white space, ignoring what
// follows the digits; text without digits is 0. False for a negative number or one above
// 4294967295.
bool convertDecimal(const char* text, uint32_t* value);
