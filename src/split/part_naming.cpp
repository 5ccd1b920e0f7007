/*
 * Turns a part size or a part count into the geometry of a split, and part numbers into names; the
 * width that computePartGeometry finds goes on to largestPartNumber and formatPartName, so that
 * the names of one split sort in number order.
 */
#include "split/part_naming.h"

#include <cstdio>
#include <cstring>

PartGeometry computePartGeometry(uint32_t sourceSize, uint32_t maxPartSize, uint32_t partCount) {
    PartGeometry geometry{};
    uint64_t size = sourceSize;
    if (maxPartSize != 0) {
        geometry.partSize = maxPartSize;
        // Rounds up: 10 bytes in parts of 4 give (10 + 3) / 4 = 3 parts. An empty source gives 0,
        // which still gets one digit.
        geometry.expectedParts = static_cast<uint32_t>((size + maxPartSize - 1) / maxPartSize);
    } else if (partCount != 0) {
        geometry.partSize = static_cast<uint32_t>((size + partCount - 1) / partCount);
        geometry.expectedParts = partCount;
    }
    geometry.digitWidth = digitWidth(geometry.expectedParts);
    return geometry;
}

int digitWidth(uint32_t expectedParts) {
    int width = 1;
    // A 32-bit count has at most ten digits, so the limit never passes 10^10.
    for (uint64_t limit = 10; expectedParts >= limit; limit *= 10) ++width;
    return width;
}

uint32_t largestPartNumber(int width) {
    if (width >= 10) return UINT32_MAX;
    uint32_t largest = 9;
    for (int digit = 1; digit < width; ++digit) largest = largest * 10 + 9;
    return largest;
}

void padLeft(char* text, char fill, size_t width) {
    size_t length = strlen(text);
    if (length >= width) return;
    size_t missing = width - length;
    // The two ranges may overlap, hence memmove; the extra byte takes the terminator along.
    memmove(text + missing, text, length + 1);
    memset(text, fill, missing);
}

void formatPartName(char* name, size_t capacity, const char* base, uint32_t number, int width) {
    char digits[16];
    snprintf(digits, sizeof digits, "%lu", static_cast<unsigned long>(number));
    padLeft(digits, '0', static_cast<size_t>(width));
    snprintf(name, capacity, "%s_%s", base, digits);
}
