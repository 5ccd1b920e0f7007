// How parts are sized and named: the geometry of a split and the "_number" suffix.
#pragma once

#include <cstddef>
#include <cstdint>

struct PartGeometry {
    uint32_t partSize;       // every part but the last holds exactly this many bytes
    uint32_t expectedParts;  // sets the digit width of the part numbers
    int digitWidth;
};

// With maxPartSize non-zero it is the part size; otherwise the source is divided into
// partCount parts, rounded up, and the count itself sets the width. 64-bit arithmetic
// throughout, so no size up to 4294967295 wraps.
PartGeometry computePartGeometry(uint32_t sourceSize, uint32_t maxPartSize, uint32_t partCount);

// Decimal digits of expectedParts, at least 1.
int digitWidth(uint32_t expectedParts);

// The largest part number that width digits can hold: 9 for one digit, and for ten the largest
// 32-bit number, past which the numbers wrap.
uint32_t largestPartNumber(int width);

// Inserts fill characters at the front of text until it is width characters long. The
// buffer must hold width + 1 bytes.
void padLeft(char* text, char fill, size_t width);

// Writes base, "_" and number padded with zeros to width into name (capacity bytes).
void formatPartName(char* name, size_t capacity, const char* base, uint32_t number, int width);
