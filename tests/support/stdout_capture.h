// Collects what the code under test prints on standard output, without a test framework (the
// fuzz targets use it too). glibc lets stdout be pointed at another stream for a while.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

class StdoutCapture {
public:
    StdoutCapture() : saved_(stdout) {
        fflush(stdout);
        memory_ = open_memstream(&text_, &length_);
        if (memory_ != nullptr) stdout = memory_;
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts stdout back and returns what was printed since the capture began.
    std::string finish() {
        if (memory_ != nullptr) {
            fclose(memory_);
            memory_ = nullptr;
            stdout = saved_;
            printed_.assign(text_, length_);
            free(text_);
            text_ = nullptr;
        }
        return printed_;
    }

private:
    FILE* saved_;
    FILE* memory_ = nullptr;
    char* text_ = nullptr;
    size_t length_ = 0;
    std::string printed_;
};
