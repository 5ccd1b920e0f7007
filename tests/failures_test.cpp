// The built program when the system fails it: faults injected into its real calls by the shim,
// a full disk, a file-size limit, a missing folder, and the system's descriptions of each.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "long_source.h"
#include "platform/posix/stop_grace.h"
#include "program_run.h"
#include "split_program.h"
#include "test_data.h"
#include "tested_program.h"

namespace {
// A file system whose writes take nothing and report no error (a faulty FUSE server): the
// program must not try again for ever, deaf to a stop, but fail the write with an error of its
// own, the system's input/output error.
TEST_F(SplitProgram, AWriteThatTakesNothingFails) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    makeSource("s", 100000);
    ProgramSetting setting;
    setting.timeoutSeconds = 20;
    ProgramResult result = runWithShim(
        {"s", "/S40000"},
        {"FAULT_SHIM_PATH=s_*", "FAULT_SHIM_CALL=write", "FAULT_SHIM_AT=2", "FAULT_SHIM_EVERY=1", "FAULT_SHIM_ERRNO=0"},
        nullptr, setting);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0, 16}, std::string("CANNOT WRITE FILE: Error writing file 's_1' (") +
                                                    strerror(EIO) + ")."));
    EXPECT_EQ(readWholeFile(folder / "s_1").size(), 16384u);
}

// The real backend's own failure paths: the shim fails one real read, write or close of the
// source or of a part, and the report carries the system's description of that error. EINTR
// is no failure: a read is tried again, a write continued, and an interrupted close has
// closed the file. The source's close is not examined.
TEST_F(SplitProgram, FailedSystemCallsAreReportedWithTheSystemsDescription) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    const std::vector<int> whole = {0, 16, 32, 40, 49, 65, 80, 81, 98, 100, 100};
    struct Case {
        const char* path;
        const char* call;
        int at;
        int error;
        std::vector<int> percents;
        std::string report;  // before the description; empty for a run that ends with Done.
        size_t bytesInParts;
    } cases[] = {
        {"s", "read", 1, EIO, {0}, "CANNOT READ FILE: Error reading file 's'", 0},
        {"s", "read", 3, EIO, {0, 16, 32}, "CANNOT READ FILE: Error reading file 's'", 32768},
        // The program's own code for a source of another kind takes no errno's place.
        {"s", "read", 2, EPERM, {0, 16}, "CANNOT READ FILE: Error reading file 's'", 16384},
        {"s_*", "write", 2, ENOSPC, {0, 16}, "CANNOT WRITE FILE: Error writing file 's_1'", 16384},
        // The fourth write starts the second part with the rest of the third read.
        {"s_*", "write", 5, EFBIG, {0, 16, 32, 40, 49}, "CANNOT WRITE FILE: Error writing file 's_2'", 49152},
        {"s_*", "close", 1, EDQUOT, {0, 16, 32}, "CANNOT CLOSE FILE: Error closing file 's_1'", 40000},
        // The last part is closed at the end of the data, after the last percentage line.
        {"s_*", "close", 3, EIO, whole, "CANNOT CLOSE FILE: Error closing file 's_3'", 100000},
        {"s", "read", 2, EINTR, whole, "", 100000},
        {"s_*", "write", 4, EINTR, whole, "", 100000},
        {"s_*", "close", 2, EINTR, whole, "", 100000},
        {"s", "close", 1, EIO, whole, "", 100000},
    };
    const std::string source = makeSource("s", 100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.at) + " of " + c.path + ": " + strerror(c.error));
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        std::map<std::string, long> counts;
        ProgramResult result =
            runWithShim({"s", "/S40000"},
                        {std::string("FAULT_SHIM_PATH=") + c.path, std::string("FAULT_SHIM_CALL=") + c.call,
                         "FAULT_SHIM_AT=" + std::to_string(c.at), "FAULT_SHIM_ERRNO=" + std::to_string(c.error)},
                        &counts);
        EXPECT_GE(counts[c.call], c.at) << "the call to fail was never made";
        if (c.report.empty()) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, splitOutput(c.percents));
            expectParts("s", numbered("s", 1, 3, 1), source);
            continue;
        }
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput(c.percents, c.report + " (" + strerror(c.error) + ")."));
        std::string joined;
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) joined += readWholeFile(folder / name);
        EXPECT_TRUE(joined == source.substr(0, c.bytesInParts))
            << joined.size() << " bytes in the parts, not the first " << c.bytesInParts << " of the source";
    }
}

// The real backend yields with sched_yield, which the shim counts: once the bytes read since
// the last yield pass 100000, not when they reach it. Parts of 10000 bytes make every read
// 10000 bytes long, the last one shorter.
TEST_F(SplitProgram, YieldsOnceTheReadsPassAHundredThousandBytes) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    struct Case {
        size_t sourceSize;
        long yields;
    } cases[] = {{100000, 0}, {100001, 1}, {220000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        folder.empty();
        makeSource("s", c.sourceSize);
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"s", "/S10000"}, {"FAULT_SHIM_PATH=s"}, &counts);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(counts["sched_yield"], c.yields);
        EXPECT_EQ(counts["read"], static_cast<long>((c.sourceSize + 9999) / 10000 + 1)) << "reads of 10000 bytes";
    }
}

// The file size limit makes the one write of this part come back short; the rest of it
// must be written too, and that fails: a short write is never taken as the whole chunk. The
// program is started with SIGXFSZ at its default, which would end it: it must ignore the
// signal itself and report the failed write.
TEST_F(SplitProgram, AWriteThatCannotFinishFails) {
    if (TestingWin32)
        GTEST_SKIP() << "POSIX only: Windows has no file size limit (Wine reports it as a general failure)";
    std::string source = makeSource("s", 10000);
    ProgramResult result = run({"s", "/S10000"}, 6000);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT WRITE FILE: Error writing file 's_1' (" +
                                                systemText(SystemError::FileTooLarge) + ")."));
    EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 6000));

    // With parts under the limit, the earlier ones are whole and the last holds what fitted.
    std::filesystem::remove(folder / "s_1");
    result = run({"s", "/S7000"}, 6000);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT WRITE FILE: Error writing file 's_1' (" +
                                                systemText(SystemError::FileTooLarge) + ")."));
}

// A file system with too little room: a tmpfs of 256 KiB, mounted in a mount namespace of the
// test's own so that nothing outside sees it. Needs the right to mount (root, as in CI).
TEST_F(SplitProgram, AFullDiskEndsWithTheSystemsWords) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    std::string source = makeSource("s", 1000000);
    mkdir((folder / "small").c_str(), 0755);
    // The parts live only as long as the namespace, so the script reports their sizes and
    // joins them into the test's folder before it ends.
    std::string script =
        "mount -t tmpfs -o size=256k kavren-full small || exit 99; "
        "\"$@\" /F s small/p /S100000; status=$?; "
        "for part in small/p_*; do wc -c < \"$part\"; done > sizes; cat small/p_* > joined; exit $status";
    // Under Wine the files are opened by Wine's server, which must be the namespace's own to see
    // the small file system. A Wine client looks for its server in /run/user/<uid>/wine where
    // that folder exists (Debian's Wine), else below $TMPDIR, or /tmp, in the folder that the
    // prefix's "wineserver" file names; Wine's own builds use /tmp/.wine-<uid>. The run gets a
    // temporary folder of its own and the other two are hidden behind empty ones, so Wine starts
    // a server in the namespace, whatever TMPDIR the test has. The namespace's first process is
    // the shell: its end ends that server and whatever Wine started with it.
    if (TestingWin32) {
        mkdir((folder / "wine-tmp").c_str(), 0700);
        script =
            "export TMPDIR=\"$PWD/wine-tmp\"; uid=$(id -u); "
            "for d in \"$TMPDIR\" /run/user/$uid /tmp/.wine-$uid; do "
            "[ -d \"$d\" ] || continue; mount -t tmpfs -o mode=700 kavren-wine \"$d\" || exit 99; done; " +
            script;
    }
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = "/usr/bin/unshare";
    std::vector<std::string> arguments{"--mount", "--propagation", "private", "--pid", "--fork", "--mount-proc"};
    arguments.insert(arguments.end(), {"/bin/sh", "-c", script, "sh"});
    for (const std::string& part : programCommand()) arguments.push_back(part);
    ProgramResult result = runKavrenProgram(arguments, setting);
    result.out = comparableOutput(result.out);
    if (result.exitCode == 99 || result.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "cannot mount here: " << result.err;
    EXPECT_EQ(result.exitCode, 255);
    std::string report =
        "CANNOT WRITE FILE: Error writing file 'small/p_03' (" + systemText(SystemError::DiskFull) + ").";
    ASSERT_GE(result.out.size(), report.size() + 3);
    EXPECT_EQ(result.out.substr(result.out.size() - report.size() - 3), "\n\n" + report + "\n");
    std::string sizes = readWholeFile(folder / "sizes");
    EXPECT_EQ(sizes.substr(0, 14), "100000\n100000\n") << "the earlier parts are whole";
    std::string joined = readWholeFile(folder / "joined");
    EXPECT_GT(joined.size(), 200000u);
    EXPECT_LT(joined.size(), 300000u);
    EXPECT_TRUE(joined == source.substr(0, joined.size())) << "the parts are no prefix of the source";
}

// A source of 4 GiB or more is refused from the size that its name gives, before it is opened:
// nothing is open at that point. The shim counts the opens of the source, whatever they are.
// Sparse, the sources take no room; 5 GiB would pass as 1 GiB if the size were cut to 32 bits.
TEST_F(SplitProgram, ASourceTooBigIsNeverOpened) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    for (uint64_t size : {uint64_t{4} << 30, uint64_t{5} << 30}) {
        SCOPED_TRACE(size);
        writeWholeFile(folder / "big", "");
        ASSERT_EQ(truncate((folder / "big").c_str(), static_cast<off_t>(size)), 0);
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"big", "/S10"}, {"FAULT_SHIM_PATH=big"}, &counts);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "\n\n\nOUT OF RANGE: File 'big' is too big.\n");
        EXPECT_EQ(counts["open"], 0) << "the source was opened";
        EXPECT_TRUE(namesStartingWith(folder.path(), "big_").empty());
    }
}

TEST_F(SplitProgram, AMissingDestinationFolder) {
    makeSource("s", 10);
    ProgramResult result = run({"s", "nodir/x", "/S4"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT OPEN FILE: Error creating file 'nodir/x_1' (" +
                                                systemText(SystemError::MissingFolder) + ")."));
}

// The system's descriptions come in the user's language and character set: with an Italian
// catalogue in a UTF-8 locale, their accented letters stay.
TEST_F(SplitProgram, SystemDescriptionsKeepTheUsersCharacterSet) {
    if (TestingWin32) GTEST_SKIP() << "POSIX locales";
    if (access("/usr/share/locale/it/LC_MESSAGES/libc.mo", R_OK) != 0) GTEST_SKIP() << "no Italian catalogue";
    setenv("LANGUAGE", "it", 1);
    const char* chosen = setlocale(LC_ALL, "C.UTF-8");
    std::string expected = strerror(EISDIR);
    setlocale(LC_ALL, "C");
    unsetenv("LANGUAGE");
    if (chosen == nullptr || expected == strerror(EISDIR)) GTEST_SKIP() << "no C.UTF-8 locale";
    ASSERT_NE(expected.find("\xc3"), std::string::npos) << "no accented letter to show: " << expected;
    mkdir((folder / "dir").c_str(), 0755);
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.environment = {"LC_ALL=", "LANG=C.UTF-8", "LANGUAGE=it"};
    ProgramResult result = runKavrenProgram({"/F", "dir", "/S10"}, setting);
    EXPECT_EQ(result.out, "\n\n\nCANNOT OPEN FILE: Error opening file 'dir' (" + expected + ").\n");
}

// A call that fails after a stop request for another reason than the stop is that failure: a
// full disk is no cancellation. The call waits until the stop has reached the working thread
// (the output timer's first signal comes right after the cancel request), then fails.
TEST_F(SplitStop, AFailureAfterACancelRequestIsReportedAsTheFailure) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    const std::string source = makeSource("s", 100000);
    struct Case {
        const char* path;
        const char* call;
        int error;
        std::string report;
    } cases[] = {
        {"s_*", "write", ENOSPC, "CANNOT WRITE FILE: Error writing file 's_1'"},
        {"s", "read", EIO, "CANNOT READ FILE: Error reading file 's'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(strerror(c.error));
        folder.empty();
        makeSource("s", 100000);
        const std::string mark = freshMark();
        bool sent = false;
        ProgramSetting setting = signalAtTheMark(mark, SIGINT, &sent, StopGraceSeconds + 10);
        ProgramResult result = runWithShim(
            {"s", "/S40000"},
            {std::string("FAULT_SHIM_PATH=") + c.path, std::string("FAULT_SHIM_CALL=") + c.call, "FAULT_SHIM_AT=2",
             "FAULT_SHIM_WAIT=1", "FAULT_SHIM_ERRNO=" + std::to_string(c.error), "FAULT_SHIM_MARK=" + mark},
            nullptr, setting);
        EXPECT_TRUE(sent) << "the call never waited";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput({0, 16}, c.report + " (" + strerror(c.error) + ")."));
        EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 16384));
    }
}

}  // namespace
