// The size presets of "/S", in the order they are tried: the name after "/S" (matched whole,
// ignoring ASCII letter case), the exact part size in bytes, and the wording of the usage
// screen. The parser, the usage screen and the documentation check all read this table.
#pragma once

#include <cstdint>

struct SizePreset {
    const char* name;
    uint32_t bytes;
    const char* usage;
};

// One preset a line, as a table is read.
// clang-format off
inline constexpr SizePreset SizePresets[] = {
    {"CD700", 730000000, "700mb cd capacity"},
    {"CD650", 680000000, "650mb cd capacity"},
    {"ZIP250", 250331136, "250mb zip capacity"},
    {"ZIP100", 100431872, "100mb zip capacity"},
    {"FLOPPY144", 1457664, "1.44mb floppy capacity"},
};
// clang-format on
