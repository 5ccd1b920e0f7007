// The engine against every fault it can meet: for each geometry, with whole and with short
// reads, every call of every platform operation that a clean run makes is failed once, and a
// cancel is requested during every call; each run must end as the failure table says and
// leave nothing but sound parts behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "expected_text.h"
#include "fake_platform.h"
#include "split/cancel_flags.h"
#include "split/split_engine.h"
#include "split_run.h"

namespace {

// One way of cutting a source. size and count go to runSplit as they stand, and each row leaves
// one of them zero, so the other decides the cut. partSize and digits are the expected results,
// written out rather than computed so that they check the engine independently.
struct Geometry {
    const char* what;
    size_t sourceSize;
    uint32_t size, count;
    uint32_t partSize;  // the effective part size, worked out by hand
    int digits;
};

// A count gives a part size rounded up: 100000 bytes in 3 parts make 33334, and 5 bytes in 12
// parts make 1. An empty source split by count has part size 0.
const Geometry geometries[] = {
    {"parts below the chunk", 25, 10, 0, 10, 1},
    {"parts of one chunk", 2 * 16384 + 100, 16384, 0, 16384, 1},
    {"parts between one and two chunks", 40000, 0, 2, 20000, 1},
    {"parts above the chunk", 100000, 40000, 0, 40000, 1},
    {"by count", 100000, 0, 3, 33334, 1},
    {"count above the size", 5, 0, 12, 1, 2},
    {"empty by size", 0, 10, 0, 10, 1},
    {"empty by count", 0, 0, 3, 0, 1},
};

// The operations that EveryFailureOfEveryCall makes fail. An operation added here needs its own
// case in rowFor, or it falls to the default and is expected to report a close error.
constexpr FakeOperation engineOperations[] = {FakeOperation::LookUpSize, FakeOperation::OpenSource,
                                              FakeOperation::CreatePart, FakeOperation::Read,
                                              FakeOperation::Write,      FakeOperation::Close};

struct Expected {
    StatusCode status;
    const char* format;  // the message before the description
};

// The caller appends the description in brackets and a full stop to the format. The size lookup's
// format has a full stop of its own, so its message reads "Error accessing file 'src'. (...)."
Expected rowFor(FakeOperation operation) {
    switch (operation) {
    case FakeOperation::LookUpSize:
        return {StatusCannotAccessFile, "Error accessing file '%s'."};
    case FakeOperation::OpenSource:
        return {StatusCannotOpenFile, "Error opening file '%s'"};
    case FakeOperation::CreatePart:
        return {StatusCannotOpenFile, "Error creating file '%s'"};
    case FakeOperation::Read:
        return {StatusCannotReadFile, "Error reading file '%s'"};
    case FakeOperation::Write:
        return {StatusCannotWriteFile, "Error writing file '%s'"};
    default:
        return {StatusCannotCloseFile, "Error closing file '%s'"};
    }
}

class FaultMatrix : public ::testing::Test {
protected:
    std::string source;
    // Zero gives whole reads. Set it before prepare, which builds the read lengths from it.
    uint32_t readSeed = 0;

    // A fresh fake holding the source; with readSeed non-zero, reads come back short at random.
    void prepare(const Geometry& geometry) {
        resetFakePlatform();
        source = patternBytes(geometry.sourceSize, 11);
        fakePlatform().addFile("src", source);
        if (readSeed != 0) {
            // The lambda owns a copy of state, so each prepare restarts the same sequence. A
            // faulted run thus meets the same read lengths as the clean run up to its fault, and
            // the call numbers counted there still fit.
            uint32_t state = readSeed;
            fakePlatform().readLength = [state](uint32_t asked) mutable {
                state = state * 1103515245u + 12345u;
                // The result lies between 1 and asked, never 0, and asked must not be 0. The shift
                // drops the low bits, which vary least in such a generator. With seed 7 and asked
                // 10, the first length is 1 + 13397077 % 10 = 8.
                return 1 + (state >> 8) % asked;
            };
        }
    }

    SplitRun split(const Geometry& geometry) { return runSplit("src", "out", geometry.size, geometry.count); }
};

// A clean run of each geometry first counts the calls of each operation; then every call from 1 to
// that count is failed in a run of its own. Seed 0 reads whole chunks, the others short ones, so
// the counts are taken again for each seed.
TEST_F(FaultMatrix, EveryFailureOfEveryCall) {
    int runs = 0;
    for (uint32_t seed : {0u, 7u, 1234567u}) {
        readSeed = seed;
        for (const Geometry& geometry : geometries) {
            prepare(geometry);
            SplitRun clean = split(geometry);
            ASSERT_EQ(clean.status, StatusOk) << geometry.what;
            int cleanCalls[static_cast<int>(FakeOperation::Count)];
            // Copied out because the prepare before each faulted run resets the fake.
            for (int i = 0; i < static_cast<int>(FakeOperation::Count); ++i) cleanCalls[i] = fakePlatform().calls[i];

            for (FakeOperation operation : engineOperations) {
                for (int n = 1; n <= cleanCalls[static_cast<int>(operation)]; ++n) {
                    prepare(geometry);
                    // The code differs for each n, so the message check also shows that the error
                    // reported belongs to the call that failed.
                    int error = 100 + n;
                    fakePlatform().fault = FakeFault{operation, n, error, static_cast<uint32_t>(n % 3 == 0 ? 1 : 0)};
                    SplitRun run = split(geometry);
                    ++runs;
                    SCOPED_TRACE(std::string(geometry.what) + ", seed " + std::to_string(seed) + ", operation " +
                                 std::to_string(static_cast<int>(operation)) + ", call " + std::to_string(n));
                    ASSERT_TRUE(fakePlatform().faultFired);
                    // Checked ahead of the branch for the source's close, so that those runs are
                    // covered too.
                    EXPECT_EQ(soundnessProblem(run, source, geometry.partSize), "");
                    const std::string& failed = fakePlatform().faultPath;
                    if (operation == FakeOperation::Close && failed == "src") {
                        // The source's close is never examined: the run ends as a clean one.
                        EXPECT_EQ(run.status, StatusOk);
                        continue;
                    }
                    Expected row = rowFor(operation);
                    char message[1600];
                    snprintf(message, sizeof message, row.format, failed.c_str());
                    EXPECT_EQ(run.status, row.status);
                    EXPECT_EQ(run.message, std::string(message) + " (" + fakeDescription(error) + ").");
                    if (operation == FakeOperation::CreatePart) {
                        // Parts are created in order, one call each, so the failing call's number
                        // is the part's number: call 2 with two digits gives out_02.
                        EXPECT_EQ(failed, partName("out", n, geometry.digits));
                    } else if (operation == FakeOperation::Write || operation == FakeOperation::Close) {
                        // back() on an empty vector is undefined, so the test stops here if no
                        // part is left.
                        ASSERT_FALSE(run.parts.empty());
                        EXPECT_EQ(failed, run.parts.back()) << "the message names the part that failed";
                    } else {
                        // Looking up the size, opening and reading concern the source alone.
                        EXPECT_EQ(failed, "src");
                    }
                }
            }
        }
    }
    RecordProperty("faultRuns", runs);
    printf("fault runs: %d\n", runs);
}

// The clean run only supplies the number of calls, of all operations together. Run k then requests
// the cancel just before call k goes ahead, with odd k as the user and even k not, so both
// messages are met.
TEST_F(FaultMatrix, ACancelDuringAnyCallStopsAtTheNextPass) {
    int runs = 0;
    for (uint32_t seed : {0u, 99u}) {
        readSeed = seed;
        for (const Geometry& geometry : geometries) {
            prepare(geometry);
            split(geometry);
            int total = 0;
            for (int count : fakePlatform().calls) total += count;

            for (int k = 1; k <= total; ++k) {
                prepare(geometry);
                bool byUser = k % 2 == 1;
                int callNumber = 0;
                // -1 means that no cancel has been requested yet; from 0 on it counts writes.
                int writesAfterRequest = -1;
                fakePlatform().beforeCall = [&](FakeOperation operation, int) {
                    // If call k is itself a write, it is not counted, since it had already begun
                    // when the request came.
                    if (++callNumber == k) {
                        requestCancel(byUser);
                        writesAfterRequest = 0;
                    } else if (operation == FakeOperation::Write && writesAfterRequest >= 0) {
                        ++writesAfterRequest;
                    }
                };
                SplitRun run = split(geometry);
                ++runs;
                SCOPED_TRACE(std::string(geometry.what) + ", seed " + std::to_string(seed) + ", call " +
                             std::to_string(k));
                EXPECT_EQ(soundnessProblem(run, source, geometry.partSize), "");
                // At most the rest of the pass that was running: one write.
                EXPECT_LE(writesAfterRequest, 1);
                // A request during the last calls can come too late to stop anything, so a run
                // that ends with StatusOk is accepted as well.
                if (run.status != StatusOk) {
                    EXPECT_EQ(run.status, StatusUserExit);
                    EXPECT_EQ(run.message, byUser ? "Process cancelled by user." : "Process cancelled.");
                }
            }
        }
    }
    printf("cancel runs: %d\n", runs);
}

}  // namespace
