// The split engine against the fake platform: output, parts, and every failure row.
#include "split/split_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "platform/platform.h"
#include "split/cancel_flags.h"
#include "split_run.h"
#include "status/last_status.h"

namespace {

class SplitEngine : public ::testing::Test {
protected:
    void SetUp() override { resetFakePlatform(); }
    FakePlatform& fake() { return fakePlatform(); }
};

TEST_F(SplitEngine, FiftyBytesByTen) {
    std::string source = patternBytes(50);
    fake().addFile("src", source);
    SplitRun run = runSplit("src", "out", 10, 0);
    EXPECT_EQ(run.status, StatusOk);
    EXPECT_EQ(run.printed, progress({0, 20, 40, 60, 80, 100, 100}));
    EXPECT_EQ(run.parts, (std::vector<std::string>{"out_1", "out_2", "out_3", "out_4", "out_5"}));
    EXPECT_EQ(soundnessProblem(run, source, 10), "");
    EXPECT_EQ(fake().partModels, 1) << "what the parts take from the source, worked out once for the run";
}

// On a console a line written over itself shows nothing new: the percentage line is written
// only when its text changes, each figure once, in order. To a file or a pipe every pass writes
// its line (FiftyBytesByTen and the other tests here).
TEST_F(SplitEngine, OnAConsoleThePercentageLineIsWrittenWhenItChanges) {
    std::vector<int> everyFigure;
    for (int figure = 0; figure <= 100; ++figure) everyFigure.push_back(figure);
    struct Case {
        size_t size;
        uint32_t partSize;
        std::vector<int> figures;
    } cases[] = {
        {50, 10, {0, 20, 40, 60, 80, 100}},
        {100000, 40000, {0, 16, 32, 40, 49, 65, 80, 81, 98, 100}},
        {0, 10, {0, 100}},
        // Parts of one byte: each figure comes ten times over.
        {1000, 1, everyFigure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        resetFakePlatform();
        fake().outputIsConsole = true;
        std::string source = patternBytes(c.size);
        fake().addFile("src", source);
        SplitRun run = runSplit("src", "out", c.partSize, 0);
        EXPECT_EQ(run.status, StatusOk);
        EXPECT_EQ(run.printed, progress(c.figures));
        EXPECT_EQ(soundnessProblem(run, source, c.partSize), "");
    }
}

TEST_F(SplitEngine, ReadsAskForThePartSizeOrOneChunk) {
    struct Case {
        uint32_t sourceSize, size, count;
        uint32_t firstAsk;
    } cases[] = {{100, 7, 0, 7}, {100000, 16384, 0, 16384}, {100000, 40000, 0, 16384}, {10, 0, 3, 4}};
    for (const Case& c : cases) {
        resetFakePlatform();
        std::string source = patternBytes(c.sourceSize);
        fake().addFile("src", source);
        uint32_t largestAsk = 0;
        fake().readLength = [&](uint32_t asked) {
            largestAsk = std::max(largestAsk, asked);
            return asked;
        };
        SplitRun run = runSplit("src", "out", c.size, c.count);
        EXPECT_EQ(run.status, StatusOk);
        EXPECT_EQ(largestAsk, c.firstAsk) << c.size;
        EXPECT_EQ(soundnessProblem(run, source, c.size != 0 ? c.size : c.firstAsk), "");
    }
}

TEST_F(SplitEngine, ShortReadsAndWritesStillRebuildTheSource) {
    for (bool shortWrites : {false, true}) {
        SCOPED_TRACE(shortWrites ? "short reads and writes" : "short reads");
        resetFakePlatform();
        std::string source = patternBytes(200000, 3);
        fake().addFile("src", source);
        uint32_t state = 7;
        auto shorter = [&](uint32_t asked) {
            state = state * 1103515245u + 12345u;
            return 1 + (state >> 8) % asked;
        };
        fake().readLength = shorter;
        if (shortWrites) fake().writeLength = shorter;
        SplitRun run = runSplit("src", "out", 30000, 0);
        EXPECT_EQ(run.status, StatusOk);
        EXPECT_EQ(run.parts.size(), 7u);
        EXPECT_EQ(soundnessProblem(run, source, 30000), "");
    }
}

// The yields counted by hand: the bytes read since the last yield must pass 100000, not
// reach it, and the count starts again after each yield.
// The loop over short writes says how many bytes reached the file, also when a write fails.
TEST_F(SplitEngine, WriteAllCountsTheBytesWrittenBeforeAFailure) {
    PartModel model;
    FileHandle part = createNewFile("part", &model);
    ASSERT_TRUE(isValid(part));
    fake().writeLength = [](uint32_t) { return 4u; };
    fake().fault = {FakeOperation::Write, 2, 28, 3};
    uint32_t put = 0;
    EXPECT_FALSE(writeAll(part, "0123456789", 10, &put));
    EXPECT_EQ(put, 7u);
    EXPECT_EQ(fake().files["part"].data, "0123456");
    closeFile(part);
}

TEST_F(SplitEngine, YieldsAfterMoreThanAHundredThousandBytes) {
    struct Case {
        uint32_t sourceSize, partSize;
        int yields;
    } cases[] = {
        {16384 * 7, 16384, 1},                      // 114688 read: past 100000 on the seventh read
        {100000, 10000, 0},                         // ten reads of 10000 reach 100000 and stop there
        {100001, 10000, 1},                         // the eleventh read, of one byte, passes it
        {99999, 10000, 0},     {200002, 10000, 1},  // past 100000 at 110000; the 90002 after it do not pass it again
        {220000, 10000, 2},                         // past it at 110000 and again 110000 later
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        resetFakePlatform();
        fake().addFile("src", patternBytes(c.sourceSize));
        EXPECT_EQ(runSplit("src", "out", c.partSize, 0).status, StatusOk);
        EXPECT_EQ(fake().yields, c.yields);
    }
}

// The progress lines of a split whose parts are larger than one read: each pass ends where a
// read ends (every 16384 bytes) or where a part is full, whichever comes first, so the bytes
// written after each pass are those two sets of offsets merged. The figures are worked out
// here in 64 bits, beside the 0 % line before the first pass and the 100 % line at the end.
std::string progressOfLargeParts(uint64_t sourceSize, uint64_t partSize) {
    std::vector<uint64_t> ends;
    for (uint64_t offset = ReadChunkSize; offset < sourceSize; offset += ReadChunkSize) ends.push_back(offset);
    for (uint64_t offset = partSize; offset < sourceSize; offset += partSize) ends.push_back(offset);
    ends.push_back(sourceSize);
    std::sort(ends.begin(), ends.end());
    ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
    std::vector<int> percents = {0};
    for (uint64_t written : ends) percents.push_back(static_cast<int>(written * 100 / sourceSize));
    percents.push_back(100);
    return progress(percents);
}

// Where a long output first differs from the one expected, or "" when they are the same.
std::string firstDifference(const std::string& got, const std::string& expected) {
    if (got == expected) return "";
    size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    size_t from = at > 44 ? at - 44 : 0;
    return "byte " + std::to_string(at) + " of " + std::to_string(expected.size()) + ": \"" + got.substr(from, 88) +
           "\" where \"" + expected.substr(from, 88) + "\" was expected";
}

// Above 42949673 bytes, written × 100 no longer fits in 32 bits: every line is compared.
TEST_F(SplitEngine, FourGigabytesLessOneByteDoNotWrap) {
    fake().addGeneratedFile("big", 4294967295u);
    fake().keepWrittenData = false;
    struct Case {
        uint32_t size, count;
        uint32_t partSize;
        std::vector<uint64_t> partSizes;
    } cases[] = {
        {0, 2, 2147483648u, {2147483648u, 2147483647u}},
        {730000000, 0, 730000000, {730000000, 730000000, 730000000, 730000000, 730000000, 644967295}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.partSize);
        SplitRun run = runSplit("big", c.count != 0 ? "halves" : "cds", c.size, c.count);
        EXPECT_EQ(run.status, StatusOk);
        ASSERT_EQ(run.parts.size(), c.partSizes.size());
        for (size_t i = 0; i < run.parts.size(); ++i) EXPECT_EQ(fake().files[run.parts[i]].size, c.partSizes[i]);
        EXPECT_EQ(firstDifference(run.printed, progressOfLargeParts(4294967295u, c.partSize)), "");
    }
}

TEST_F(SplitEngine, PercentageStaysWithinAHundredWhenTheSourceGrows) {
    struct Case {
        size_t sizeAtStart, sizeCopied;
        std::string printed;
    } cases[] = {
        {10, 30, progress({0, 100, 100, 100, 100})},
        {0, 20, progress({0, 100, 100, 100})},
    };
    for (const Case& c : cases) {
        resetFakePlatform();
        std::string grown = patternBytes(c.sizeCopied);
        fake().addFile("src", grown.substr(0, c.sizeAtStart));
        // It grows once it is open, before the first read.
        fake().beforeCall = [&](FakeOperation operation, int number) {
            if (operation == FakeOperation::Read && number == 1) fake().addFile("src", grown);
        };
        SplitRun run = runSplit("src", "out", 10, 0);
        EXPECT_EQ(run.status, StatusOk);
        EXPECT_EQ(run.printed, c.printed);
        EXPECT_EQ(joinedParts(run), grown);
    }
}

// A source that grows during the split is copied to its end while the part numbers keep to the
// digit width set at the start. A number of more digits would sort before the earlier ones
// ("out_10" before "out_2"): the split stops before that part is made, with the parts so far
// whole and in number order, and says that the source grew: "too big" is the size taken at the
// start, when nothing has been written.
TEST_F(SplitEngine, ASourceThatGrowsPastTheDigitWidthStops) {
    struct Case {
        size_t sizeAtStart, grown;
        uint32_t size, count;
        StatusCode status;
        std::string message;
        std::vector<std::string> parts;
    } cases[] = {
        {50, 80, 10, 0, StatusOk, "", numbered("out", 1, 8, 1)},
        {90, 100, 10, 0, StatusOutOfRange, "File 'src' grew during the split beyond 9 parts.",
         numbered("out", 1, 9, 1)},
        {0, 95, 10, 0, StatusOutOfRange, "File 'src' grew during the split beyond 9 parts.", numbered("out", 1, 9, 1)},
        {5, 99, 0, 12, StatusOk, "", numbered("out", 1, 99, 2)},
        {5, 150, 0, 12, StatusOutOfRange, "File 'src' grew during the split beyond 99 parts.",
         numbered("out", 1, 99, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeAtStart) + " growing to " + std::to_string(c.grown));
        resetFakePlatform();
        std::string grown = patternBytes(c.grown);
        fake().addFile("src", grown.substr(0, c.sizeAtStart));
        // It grows once it is open, before the first read.
        fake().beforeCall = [&](FakeOperation operation, int number) {
            if (operation == FakeOperation::Read && number == 1) fake().addFile("src", grown);
        };
        SplitRun run = runSplit("src", "out", c.size, c.count);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(run.parts, c.parts);
        const uint32_t partSize = c.size != 0 ? c.size : 1;
        EXPECT_EQ(soundnessProblem(run, grown, partSize), "");
        EXPECT_EQ(joinedParts(run), grown.substr(0, c.parts.size() * partSize));
    }
}

// A source that grows past 4 GiB while it is split: the bytes written are counted in 64 bits,
// so the figure never falls back, and the parts take every byte.
TEST_F(SplitEngine, APercentageNeverFallsWhenTheSourceGrowsPastFourGigabytes) {
    fake().addGeneratedFile("big", 4294967295u);
    fake().keepWrittenData = false;
    fake().beforeCall = [&](FakeOperation operation, int number) {
        if (operation == FakeOperation::Read && number == 1) fake().files["big"].size = uint64_t{4294967295u} + 100000u;
    };
    SplitRun run = runSplit("big", "halves", 0, 2);
    EXPECT_EQ(run.status, StatusOk);
    ASSERT_EQ(run.parts.size(), 3u);
    EXPECT_EQ(fake().files[run.parts[2]].size, 99999u);
    std::vector<int> figures;
    for (size_t at = run.printed.find("... "); at != std::string::npos; at = run.printed.find("... ", at + 1))
        figures.push_back(std::stoi(run.printed.substr(at + 4, 3)));
    ASSERT_GT(figures.size(), 2u);
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << "a figure fell back";
    EXPECT_EQ(figures.back(), 100);
}

// Each failure, with the status, the message, and the files that were closed; the source
// is 100000 bytes in parts of 40000, so a part is open during most reads.
TEST_F(SplitEngine, EveryFailureIsReportedWithTheSystemDescription) {
    const std::string source = patternBytes(100000, 9);
    const std::string d = " (" + fakeDescription(5) + ").";
    struct Case {
        FakeOperation operation;
        int occurrence;
        StatusCode status;
        std::string message;
        size_t partsCreated;
        size_t bytesInParts;
    } cases[] = {
        {FakeOperation::LookUpSize, 1, StatusCannotAccessFile, "Error accessing file 'src'." + d, 0, 0},
        {FakeOperation::OpenSource, 1, StatusCannotOpenFile, "Error opening file 'src'" + d, 0, 0},
        {FakeOperation::Read, 1, StatusCannotReadFile, "Error reading file 'src'" + d, 0, 0},
        {FakeOperation::Read, 2, StatusCannotReadFile, "Error reading file 'src'" + d, 1, 16384},
        {FakeOperation::Read, 8, StatusCannotReadFile, "Error reading file 'src'" + d, 3, 100000},
        {FakeOperation::CreatePart, 1, StatusCannotOpenFile, "Error creating file 'out_1'" + d, 0, 0},
        {FakeOperation::CreatePart, 3, StatusCannotOpenFile, "Error creating file 'out_3'" + d, 2, 80000},
        {FakeOperation::Write, 1, StatusCannotWriteFile, "Error writing file 'out_1'" + d, 1, 100},
        {FakeOperation::Write, 4, StatusCannotWriteFile, "Error writing file 'out_2'" + d, 2, 40100},
        {FakeOperation::Close, 1, StatusCannotCloseFile, "Error closing file 'out_1'" + d, 1, 40000},
        // The third close is that of the last part at the end of data.
        {FakeOperation::Close, 3, StatusCannotCloseFile, "Error closing file 'out_3'" + d, 3, 100000},
    };
    for (const Case& c : cases) {
        resetFakePlatform();
        fake().addFile("src", source);
        fake().fault = FakeFault{c.operation, c.occurrence, 5, 100};
        SplitRun run = runSplit("src", "out", 40000, 0);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(run.parts.size(), c.partsCreated);
        EXPECT_EQ(joinedParts(run).size(), c.bytesInParts);
        EXPECT_EQ(soundnessProblem(run, source, 40000), "");
        EXPECT_TRUE(fake().files.count("src"));
    }
}

TEST_F(SplitEngine, WithoutDescriptionTheMessageEndsInAFullStop) {
    fake().addFile("src", "abc");
    fake().fault = FakeFault{FakeOperation::LookUpSize, 1, 0, 0};
    EXPECT_EQ(runSplit("src", "out", 1, 0).message, "Error accessing file 'src'..");
    fake().fault = FakeFault{FakeOperation::Read, 1, 0, 0};
    EXPECT_EQ(runSplit("src", "out", 1, 0).message, "Error reading file 'src'.");
}

TEST_F(SplitEngine, RefusesLongPathsAndHugeSourcesBeforeOpening) {
    std::string source260(260, 's'), source261(261, 's'), source2000(2000, 's');
    std::string destination256(256, 'd'), destination257(257, 'd');
    fake().addFile(source260, "x");
    fake().addGeneratedFile("huge", 4294967296u);
    struct Case {
        std::string source, destination;
        StatusCode status;
        std::string message;
    } cases[] = {
        {source261, "out", StatusOutOfRange, "File path exceeds 260 characters (file '" + source261 + "')."},
        // The message is cut as it is recorded: its first 1024 characters.
        {source2000, "out", StatusOutOfRange,
         ("File path exceeds 260 characters (file '" + source2000 + "').").substr(0, 1024)},
        {"src", destination257, StatusOutOfRange, "File path exceeds 256 characters (file '" + destination257 + "')."},
        {"huge", "out", StatusOutOfRange, "File 'huge' is too big."},
        {source260, destination256, StatusOk, ""},
    };
    for (const Case& c : cases) {
        SplitRun run = runSplit(c.source, c.destination, 1, 0);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.message, c.message);
        if (c.status != StatusOk) {
            EXPECT_EQ(run.printed, "");
            EXPECT_TRUE(run.parts.empty());
        }
    }
    EXPECT_EQ(fake().callsOf(FakeOperation::OpenSource), 1);
}

// The longest names the engine takes, with a description as long as the room for it allows
// (1023 characters and the terminator): the message is composed whole, and the record keeps
// its first 1024 characters and a terminator. One character more and the description no
// longer fits, so the message ends with a full stop instead.
TEST_F(SplitEngine, LongestNamesWithTheLongestDescriptionAreCutAt1024) {
    const std::string source(260, 's');
    const std::string part = std::string(256, 'd') + "_0000000001";  // a billion parts: ten digits
    const std::string fits(1023, 'w');
    struct Case {
        FakeOperation operation;
        std::string description;
        std::string composed;  // the message before the record cuts it
    } cases[] = {
        {FakeOperation::LookUpSize, fits, "Error accessing file '" + source + "'. (" + fits + ")."},
        {FakeOperation::OpenSource, fits, "Error opening file '" + source + "' (" + fits + ")."},
        {FakeOperation::Read, fits, "Error reading file '" + source + "' (" + fits + ")."},
        {FakeOperation::CreatePart, fits, "Error creating file '" + part + "' (" + fits + ")."},
        {FakeOperation::Write, fits, "Error writing file '" + part + "' (" + fits + ")."},
        {FakeOperation::Close, fits, "Error closing file '" + part + "' (" + fits + ")."},
        {FakeOperation::Read, fits + "w", "Error reading file '" + source + "'."},
        {FakeOperation::CreatePart, fits + "w", "Error creating file '" + part + "'."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.composed.substr(0, 30) + " with " + std::to_string(c.description.size()));
        resetFakePlatform();
        fake().addFile(source, "x");
        fake().wholeDescription = c.description;
        fake().fault = FakeFault{c.operation, 1, 5, 0};
        SplitRun run = runSplit(source, std::string(256, 'd'), 0, 1000000000);
        ASSERT_TRUE(fake().faultFired);
        const std::string expected = c.composed.substr(0, 1024);
        EXPECT_EQ(run.message, expected);
        char record[1024 + 8];
        memset(record, '#', sizeof record);
        getLastStatus(record);
        EXPECT_EQ(record[expected.size()], '\0');
        EXPECT_EQ(record[expected.size() + 1], '#') << "written past the terminator";
    }
}

TEST_F(SplitEngine, CancelStopsAtTheNextPassAndKeepsThePartsSoFar) {
    struct Case {
        bool byUser;
        const char* message;
    } cases[] = {{true, "Process cancelled by user."}, {false, "Process cancelled."}};
    for (const Case& c : cases) {
        resetFakePlatform();
        std::string source = patternBytes(100000, 4);
        fake().addFile("src", source);
        // Requested while the fourth read runs: noticed before the pass after it.
        fake().beforeCall = [&](FakeOperation operation, int number) {
            if (operation == FakeOperation::Read && number == 4) requestCancel(c.byUser);
        };
        SplitRun run = runSplit("src", "out", 40000, 0);
        EXPECT_EQ(run.status, StatusUserExit);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(fake().callsOf(FakeOperation::Read), 4);
        EXPECT_EQ(joinedParts(run), source.substr(0, 4 * 16384));
        EXPECT_EQ(soundnessProblem(run, source, 40000), "");
        EXPECT_TRUE(c.byUser ? cancelRequestedByUser.load() : cancelRequested.load());
    }
}

// A read or a write that a cancel request interrupted (the platform makes no interrupted call
// again after it) ends the run as the cancellation, with the parts written so far; one that
// fails for another reason after the request, a full disk or a read error, is that failure.
TEST_F(SplitEngine, OnlyACallInterruptedAfterACancelRequestIsTheCancellation) {
    struct Case {
        FakeOperation operation;
        bool byUser;
        int error;
        StatusCode status;
        const char* message;  // its start, for a failure
        size_t copied;
    } cases[] = {
        {FakeOperation::Read, true, EINTR, StatusUserExit, "Process cancelled by user.", 2 * 16384},
        {FakeOperation::Read, false, EINTR, StatusUserExit, "Process cancelled.", 2 * 16384},
        {FakeOperation::Write, true, EINTR, StatusUserExit, "Process cancelled by user.", 2 * 16384 + 100},
        {FakeOperation::Read, true, EIO, StatusCannotReadFile, "Error reading file 'src' (", 2 * 16384},
        {FakeOperation::Write, true, ENOSPC, StatusCannotWriteFile, "Error writing file 'out_1' (", 2 * 16384 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        resetFakePlatform();
        std::string source = patternBytes(100000, 4);
        fake().addFile("src", source);
        fake().fault = {c.operation, 3, c.error, 100};
        fake().beforeCall = [&](FakeOperation operation, int number) {
            if (operation == c.operation && number == 3) requestCancel(c.byUser);
        };
        SplitRun run = runSplit("src", "out", 40000, 0);
        EXPECT_EQ(run.status, c.status);
        if (c.status == StatusUserExit)
            EXPECT_EQ(run.message, c.message);
        else
            EXPECT_EQ(run.message.rfind(c.message, 0), 0u) << run.message;
        EXPECT_EQ(joinedParts(run), source.substr(0, c.copied));
        EXPECT_EQ(soundnessProblem(run, source, 40000), "");
    }
}

TEST_F(SplitEngine, UserCancelWinsOverTheOther) {
    fake().addFile("src", "abc");
    fake().beforeCall = [](FakeOperation operation, int) {
        if (operation == FakeOperation::OpenSource) {
            requestCancel(false);
            requestCancel(true);
        }
    };
    SplitRun run = runSplit("src", "out", 1, 0);
    EXPECT_EQ(run.message, "Process cancelled by user.");
    EXPECT_EQ(run.printed, progress({0}));
    EXPECT_TRUE(run.parts.empty());
}

}  // namespace

namespace {

// The file that was opened sets the parts, not the look-up before it: the holder of a lease may
// write what it held before it gives the lease up, and the name may name another file by then.
TEST_F(SplitEngine, ThePartsAreCutToTheFileThatWasOpened) {
    const std::string grown = patternBytes(6000, 5);
    struct Case {
        const char* what;
        std::string before;
        uint32_t size, count;
        uint32_t partSize;
        std::vector<std::string> parts;
    } cases[] = {
        {"empty when looked up, by count", "", 0, 3, 2000, {"out_1", "out_2", "out_3"}},
        {"shorter when looked up, by count", patternBytes(900, 5), 0, 12, 500, numbered("out", 1, 12, 2)},
        {"shorter when looked up, by size", patternBytes(900, 5), 1000, 0, 1000, numbered("out", 1, 6, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFakePlatform();
        fake().addFile("src", c.before);
        fake().beforeCall = [&](FakeOperation operation, int) {
            if (operation == FakeOperation::OpenSource) fake().addFile("src", grown);
        };
        SplitRun run = runSplit("src", "out", c.size, c.count);
        EXPECT_EQ(run.status, StatusOk);
        EXPECT_EQ(run.parts, c.parts);
        EXPECT_EQ(soundnessProblem(run, grown, c.partSize), "");
    }

    // Grown past 4 GiB: refused as too big, with the source closed and nothing created.
    resetFakePlatform();
    fake().addFile("src", "abc");
    fake().beforeCall = [&](FakeOperation operation, int) {
        if (operation == FakeOperation::OpenSource) fake().addGeneratedFile("src", 1ULL << 32);
    };
    SplitRun run = runSplit("src", "out", 10, 0);
    EXPECT_EQ(run.status, StatusOutOfRange);
    EXPECT_EQ(run.message, "File 'src' is too big.");
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(soundnessProblem(run, "", 10), "");
}

}  // namespace
