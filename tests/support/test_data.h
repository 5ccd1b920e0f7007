// Test data that every suite can make on its own, without the program or the fake platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// n bytes of a fixed pseudo-random pattern: every byte value occurs, and two seeds differ.
inline std::string patternBytes(size_t n, unsigned seed = 1) {
    std::string bytes(n, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}
