// Reads a fuzz input as a sequence of small values, and stops a run loudly when an invariant
// does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    uint8_t byte() { return offset_ < size_ ? data_[offset_++] : 0; }
    uint32_t number(int bytes) {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | byte();
        return value;
    }
    // The bytes not read yet.
    std::string rest() {
        std::string text(reinterpret_cast<const char*>(data_ + offset_), size_ - offset_);
        offset_ = size_;
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

[[noreturn]] inline void invariantBroken(const std::string& what) {
    fprintf(stderr, "invariant broken: %s\n", what.c_str());
    abort();
}

inline void require(bool holds, const std::string& what) {
    if (!holds) invariantBroken(what);
}
