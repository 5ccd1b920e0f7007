// Part geometry, digit width and names.
#include "split/part_naming.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "split/split_engine.h"

namespace {

// With a count, the part size is the source divided by it and rounded up, and the expected parts
// stay the count asked for: 10 bytes in 6 parts gives size 2, so five parts would hold everything,
// yet 6 are expected. With a size, the parts are rounded up: 51 by 10 gives 6. Rounding up by
// first adding the divisor less one would wrap 32 bits in the rows near 4294967295.
TEST(PartGeometry, SizeOrCountWithoutOverflow) {
    struct Case {
        // Each row sets either size or count; the zero marks the one not given.
        uint32_t source, size, count;
        uint32_t partSize, expected;
        int width;
    } cases[] = {
        {4294967295u, 0, 2, 2147483648u, 2, 1},
        {4294967295u, 730000000, 0, 730000000, 6, 1},
        {4294967295u, 4294967295u, 0, 4294967295u, 1, 1},
        {4294967295u, 1, 0, 1, 4294967295u, 10},
        {4294967295u, 0, 4294967295u, 1, 4294967295u, 10},
        {10, 0, 3, 4, 3, 1},
        {10, 0, 6, 2, 6, 1},
        {5, 0, 12, 1, 12, 2},
        {0, 0, 3, 0, 3, 1},
        {0, 10, 0, 10, 0, 1},
        {50, 10, 0, 10, 5, 1},
        {51, 10, 0, 10, 6, 1},
        {1000, 1, 0, 1, 1000, 4},
    };
    for (const Case& c : cases) {
        PartGeometry geometry = computePartGeometry(c.source, c.size, c.count);
        EXPECT_EQ(geometry.partSize, c.partSize) << c.source << " " << c.size << " " << c.count;
        EXPECT_EQ(geometry.expectedParts, c.expected) << c.source << " " << c.size << " " << c.count;
        EXPECT_EQ(geometry.digitWidth, c.width) << c.source << " " << c.size << " " << c.count;
    }
}

// The rows sit on both sides of powers of ten, and zero parts still take one digit.
TEST(PartNaming, DigitWidthFollowsTheExpectedParts) {
    struct Case {
        uint32_t parts;
        int width;
    } cases[] = {{0, 1},        {1, 1},         {9, 1},         {10, 2},          {99, 2},
                 {100, 3},      {999, 3},       {1000, 4},      {9999, 4},        {10000, 5},
                 {99999999, 8}, {100000000, 9}, {999999999, 9}, {1000000000, 10}, {4294967295u, 10}};
    for (const Case& c : cases) EXPECT_EQ(digitWidth(c.parts), c.width) << c.parts;
}

// The last number of each width has that width, and the one after it one digit more; ten digits
// end at the largest 32-bit number, past which the numbers wrap.
TEST(PartNaming, TheLargestNumberOfEachWidth) {
    struct Case {
        int width;
        uint32_t largest;
    } cases[] = {{1, 9}, {2, 99}, {3, 999}, {8, 99999999}, {9, 999999999}, {10, 4294967295u}};
    for (const Case& c : cases) {
        EXPECT_EQ(largestPartNumber(c.width), c.largest) << c.width;
        EXPECT_EQ(digitWidth(c.largest), c.width);
        // At width 10 the addition wraps to 0, which has width 1, not 11.
        if (c.width < 10) {
            EXPECT_EQ(digitWidth(c.largest + 1), c.width + 1);
        }
    }
}

TEST(PartNaming, PadLeftAndNames) {
    char text[16] = "7";
    // Padding is done in place, so the array needs room for the full width and the terminator.
    padLeft(text, '0', 3);
    EXPECT_STREQ(text, "007");
    strcpy(text, "1234");
    padLeft(text, '0', 3);
    EXPECT_STREQ(text, "1234");
    text[0] = '\0';
    padLeft(text, '*', 2);
    EXPECT_STREQ(text, "**");

    char name[300];
    formatPartName(name, sizeof name, "dir/file.iso", 7, 3);
    EXPECT_STREQ(name, "dir/file.iso_007");
    formatPartName(name, sizeof name, "f", 1000, 4);
    EXPECT_STREQ(name, "f_1000");
    // The width is a minimum: a number with more digits is written whole, never cut.
    formatPartName(name, sizeof name, "f", 12345, 3);
    EXPECT_STREQ(name, "f_12345");
    formatPartName(name, sizeof name, "f", 4294967295u, 10);
    EXPECT_STREQ(name, "f_4294967295");
    std::string base(MaxDestinationChars, 'b');
    // The size given is exact, not the array's: the base, one underscore, ten digits and the
    // terminator, hence 12 more.
    formatPartName(name, MaxDestinationChars + 12, base.c_str(), 4294967295u, 10);
    EXPECT_EQ(std::string(name), base + "_4294967295");
}

TEST(ShiftBuffer, MovesTheTailToTheFront) {
    unsigned char buffer[] = {1, 2, 3, 4, 5, 6, 7};
    shiftBuffer(buffer, 7, 3);
    // Four bytes (7 - 3) move from index 3 to the front; index 3 is both read and overwritten, and
    // the last three bytes keep their old values.
    unsigned char expected[] = {4, 5, 6, 7, 5, 6, 7};
    EXPECT_EQ(memcmp(buffer, expected, sizeof buffer), 0);
    shiftBuffer(buffer, 2, 1);  // overlapping by all but one byte
    EXPECT_EQ(buffer[0], 5);
}

}  // namespace
