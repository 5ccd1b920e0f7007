// The source that the long splits share, in a terminal and with their output held: test data at
// its start and a sparse tail that makes it long without taking room (it reads as zeros). The
// build makes it once (make_long_source.cpp), so that no test writes it again.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <string>

inline constexpr size_t LongSourceDataBytes = size_t{64} << 20;  // patternBytes(LongSourceDataBytes, LongSourceSeed)
inline constexpr unsigned LongSourceSeed = 5;
inline constexpr long long LongSourceSize = 1LL << 30;

#ifdef LONG_SOURCE
// Puts the long source at here: a hard link, which takes no time and no room, or across file
// systems a symbolic link, which the program follows. False (errno says why) when neither can be.
inline bool placeLongSource(const std::string& here) {
    return link(LONG_SOURCE, here.c_str()) == 0 || symlink(LONG_SOURCE, here.c_str()) == 0;
}
#endif
