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

// ShowHelp and ShowVersion answer "--help" and "--version", on POSIX builds only.
enum ParseOutcome { Ready = 0, ShowUsage = 1, Rejected = 2, ShowHelp = 3, ShowVersion = 4 };

// Fills options (cleared by the caller) from argv[1..argc-1]. On Rejected the message has
// already been printed.
ParseOutcome parseCommandLine(SplitOptions* options, int argc, const char* const* argv);

// Reads an optionally signed decimal number after leading white space, ignoring what
// follows the digits; text without digits is 0. False for a negative number or one above
// 4294967295.
bool convertDecimal(const char* text, uint32_t* value);
