/*
 * Turns the code last given to keepError on this thread into text: the program's own negative
 * codes first, strerror_r for the rest.
 */
#include <cerrno>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/kept_error.h"

namespace {

thread_local int lastError = 0;

// strerror_r comes in two forms; the GNU one returns the text, the XSI one fills the buffer.
[[maybe_unused]] const char* chosenText(char* gnuText, const char*) { return gnuText; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] const char* chosenText(int xsiResult, const char* buffer) { return xsiResult == 0 ? buffer : nullptr; }

}  // namespace

void keepError(int code) { lastError = code; }

bool describeLastError(char* buffer, uint32_t size) {
    if (lastError == 0 || size == 0) return false;
    char scratch[1024];
    const char* text = lastError == NotRegularFileError ? "Not a regular file"
                       : lastError == SourceIsOutputError
                           ? "Input file is output file"
                           : chosenText(strerror_r(lastError, scratch, sizeof scratch), scratch);
    if (text == nullptr) return false;
    size_t length = strlen(text);
    // The text is never cut: "Not a regular file", 18 characters, needs a size of at least 19.
    if (length + 1 > size) return false;
    memcpy(buffer, text, length + 1);
    return true;
}

bool lastErrorIsInterruption() { return lastError == EINTR; }
