// The split engine: copies one source file into numbered part files of at most a given
// size, shows the percentage line, and stops when a cancel is requested (cancel_flags.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "status/status_codes.h"

inline constexpr size_t MaxPathChars = 260;
inline constexpr size_t MaxDestinationChars = 256;
inline constexpr uint32_t ReadChunkSize = 16384;
inline constexpr uint32_t YieldThreshold = 100000;
inline constexpr size_t MessageCapacity = 1544;

// The percentage line, written over itself: a carriage return first, the figure right-aligned in
// three places, and blanks after it that cover whatever a shorter line would leave.
inline constexpr char ProgressLineFormat[] = "\rSplitting... %3d%%   ";

// Splits sourcePath into destinationPath_1, _2, ... by maxPartSize or, when that is 0, into
// partCount parts. Records the outcome with setLastStatus and returns its code. Every file it
// opens is closed before it returns; no file is ever deleted or overwritten.
StatusCode splitFile(const char* sourcePath, const char* destinationPath, uint32_t maxPartSize, uint32_t partCount);

// The message of a source that grew during the split past largestNumber, the last part number
// that the digit width set at the start can hold; composed here for the documentation check too.
void composeGrownSourceMessage(char* message, size_t capacity, const char* path, uint32_t largestNumber);

// Moves buffer[start, end) to the front of buffer, lowest byte first.
void shiftBuffer(unsigned char* buffer, uint32_t end, uint32_t start);
