// Collects what the code under test prints on standard output, without a test framework (the
// fuzz targets use it too). glibc lets stdout be pointed at another stream for a while; the
// Win32 C library's stdout is no variable, so there the descriptor behind it is moved to a
// temporary file instead, in binary mode so that line ends come back as they were printed.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

class StdoutCapture {
public:
    StdoutCapture() {
        fflush(stdout);
#if defined(_WIN32)
        memory_ = tmpfile();
        if (memory_ != nullptr) {
            savedDescriptor_ = _dup(_fileno(stdout));
            _dup2(_fileno(memory_), _fileno(stdout));
            savedMode_ = _setmode(_fileno(stdout), _O_BINARY);
        }
#else
        saved_ = stdout;
        memory_ = open_memstream(&text_, &length_);
        if (memory_ != nullptr) stdout = memory_;
#endif
    }
    ~StdoutCapture() { finish(); }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Puts stdout back and returns what was printed since the capture began.
    std::string finish() {
        if (memory_ == nullptr) return printed_;
#if defined(_WIN32)
        fflush(stdout);
        _setmode(_fileno(stdout), savedMode_);
        _dup2(savedDescriptor_, _fileno(stdout));
        _close(savedDescriptor_);
        rewind(memory_);
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, memory_)) > 0) printed_.append(chunk, got);
        fclose(memory_);
#else
        fclose(memory_);
        stdout = saved_;
        printed_.assign(text_, length_);
        free(text_);
        text_ = nullptr;
#endif
        memory_ = nullptr;
        return printed_;
    }

private:
    FILE* memory_ = nullptr;
#if defined(_WIN32)
    int savedDescriptor_ = -1;
    int savedMode_ = 0;
#else
    FILE* saved_ = nullptr;
    char* text_ = nullptr;
    size_t length_ = 0;
#endif
    std::string printed_;
};
