// The POSIX backend's description of the last error, in the test's own process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/kept_error.h"

namespace {

// The description goes whole into a buffer that holds it and its terminator, and not at all
// into one a byte shorter: nothing is written there, not even past the size given, which a
// guard byte after it shows. The program's own codes have descriptions of their own.
TEST(PosixErrors, TheDescriptionFitsItsBufferOrIsNotGiven) {
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {EISDIR, strerror(EISDIR)},
        {ENOSPC, strerror(ENOSPC)},
        {NotRegularFileError, "Not a regular file"},
        {SourceIsOutputError, "Input file is output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const uint32_t length = static_cast<uint32_t>(c.text.size());
        for (uint32_t size : {length + 1, length}) {
            SCOPED_TRACE(size);
            std::vector<char> buffer(size + 1, '#');
            keepError(c.code);
            bool given = describeLastError(buffer.data(), size);
            EXPECT_EQ(given, size > length);
            if (given) {
                EXPECT_EQ(std::string(buffer.data()), c.text);
            } else {
                EXPECT_EQ(std::string(buffer.begin(), buffer.end() - 1), std::string(size, '#'));
            }
            EXPECT_EQ(buffer[size], '#') << "written past the size given";
        }
    }
    keepError(0);
    char buffer[64] = "";
    EXPECT_FALSE(describeLastError(buffer, sizeof buffer)) << "no error, no description";
}

}  // namespace
