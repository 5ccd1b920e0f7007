// The built program as it is started and stopped: without its standard descriptors, and by the
// stop signals while its output or a read waits.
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
// Started without standard descriptors, the program must not let a source or a part take
// their numbers: its percentage lines would then be written into a part.
TEST_F(SplitProgram, ClosedStandardDescriptorsAreNotTakenByFiles) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    // Enough percentage lines to fill the output buffer while a part is open.
    std::string source = makeSource("s", 5000000);
    const std::vector<int> closings[] = {{1}, {0, 1}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE(closed.size());
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.closedDescriptors = closed;
        ProgramResult result = runKavrenProgram({"/F", "s", "/S1000000"}, setting);
        EXPECT_EQ(result.exitCode, 0);
        expectParts("s", numbered("s", 1, 5, 1), source);
    }
}

// Nothing the program opens takes a standard descriptor's number while it is closed: standard
// error among them, which the program never writes to but the C library's last words and a
// sanitizer's do. The shim holds the second read of the source, and the test looks at what
// the three descriptors are meanwhile (standard output stays open, for the test to read it
// until then).
TEST_F(SplitProgram, ClosedStandardDescriptorsAreNotTakenBySourceOrPart) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    const std::vector<int> closings[] = {{2}, {0, 2}};
    const std::string mark = shimFolder / "held";
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE(closed.size());
        folder.empty();
        std::filesystem::remove(mark);
        makeSource("s", 100000);
        std::vector<std::string> taken;
        bool held = false;
        ProgramSetting setting;
        setting.closedDescriptors = closed;
        setting.everyFewMilliseconds = [&](pid_t program) {
            if (held || access(mark.c_str(), F_OK) != 0) return;
            held = true;
            for (int fd = 0; fd <= 2; ++fd) {
                std::error_code ignored;
                std::string target = std::filesystem::read_symlink(
                                         "/proc/" + std::to_string(program) + "/fd/" + std::to_string(fd), ignored)
                                         .string();
                if (target.compare(0, folder.path().size(), folder.path()) == 0) taken.push_back(target);
            }
            kill(program, SIGKILL);
        };
        // The first part is open while the second read waits.
        ProgramResult result = runWithShim({"s", "/S40000"},
                                           {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=2",
                                            "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=" + mark},
                                           nullptr, setting, false);
        EXPECT_TRUE(held) << "the second read was never made";
        EXPECT_EQ(result.exitCode, 128 + SIGKILL);
        EXPECT_EQ(taken, std::vector<std::string>{}) << "a file took a standard descriptor";
    }
}

// The same where /dev/null cannot be had: a /dev of a private mount namespace that is empty, or
// mounted nodev, so that its null device cannot be opened. Needs the right to mount (root, as
// in CI). Standard output is closed, so only the exit status and the parts tell.
TEST_F(SplitProgram, ClosedStandardDescriptorsAreNotTakenByFilesWithoutDevNull) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    // More percentage lines than a pipe holds, so that output that went into a pipe nobody
    // reads would stop the program; the sparse tail reads as zeros.
    makeSource("s", 5000000);
    ASSERT_EQ(truncate((folder / "s").c_str(), 64 << 20), 0);
    std::string source = readWholeFile(folder / "s");
    struct Case {
        const char* what;
        const char* devices;  // made in the empty /dev
        const char* closings;
    } cases[] = {
        {"no /dev/null, output closed", "", ">&-"},
        {"no /dev/null, input and output closed", "", "<&- >&-"},
        {"no /dev/null, all three closed", "", "<&- >&- 2>&-"},
        {"a /dev/null on nodev, all three closed", "mknod /dev/null c 1 3 && chmod 666 /dev/null && ", "<&- >&- 2>&-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        std::string script = std::string("mount -t tmpfs -o nodev kavren-dev /dev || exit 99; ") + c.devices +
                             "(: </dev/null) 2>&- && exit 98; \"$@\" /F s /S16000000 " + c.closings;
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.program = "/usr/bin/unshare";
        setting.timeoutSeconds = 30;
        // In a process namespace of its own, which ends with unshare: a program that hangs is
        // killed with it when the run's time is up.
        std::vector<std::string> arguments{"--mount",      "--propagation", "private", "--pid", "--fork",
                                           "--kill-child", "/bin/sh",       "-c",      script,  "sh"};
        for (const std::string& part : programCommand()) arguments.push_back(part);
        ProgramResult result = runKavrenProgram(arguments, setting);
        if (result.exitCode == 99 || result.err.find("unshare") != std::string::npos)
            GTEST_SKIP() << "cannot mount here: " << result.err;
        ASSERT_NE(result.exitCode, 98) << "/dev/null could still be opened";
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        expectParts("s", numbered("s", 1, 5, 1), source);
    }
}

// Nobody reads standard output, so the program waits in a write of its percentage line; each
// stopping signal must still end it soon, with every part an exact slice of the source.
TEST_F(SplitProgram, StopSignalsEndTheSplitWhileTheOutputIsBlocked) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals; Wine ends on most of them by itself";
    // The long source that the build makes once (long_source.h), linked in.
    const std::string here = folder / "s";
    if (link(LONG_SOURCE, here.c_str()) != 0) {
        ASSERT_EQ(symlink(LONG_SOURCE, here.c_str()), 0) << strerror(errno);
    }
    const std::string data = patternBytes(LongSourceDataBytes, LongSourceSeed);
    const uint32_t partSize = 3000000;
    struct Case {
        int signal;
        std::string report;
    } cases[] = {
        {SIGINT, "USER EXIT: Process cancelled by user."},
        {SIGQUIT, "USER EXIT: Process cancelled by user."},
        {SIGHUP, "USER EXIT: Process cancelled by user."},
        {SIGTERM, "USER EXIT: Process cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.timeoutSeconds = 20;
        ProgramResult result = runKavrenWithOutputHeld({"/F", "s", "/S" + std::to_string(partSize)}, setting, c.signal);
        ASSERT_TRUE(result.signalSent);
        EXPECT_FALSE(result.timedOut) << "the program did not end";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out.find("Done."), std::string::npos);
        EXPECT_EQ(
            stoppedSplitProblem(folder.path(), namesStartingWith(folder.path(), "s_"), data, partSize, LongSourceSize),
            "");
    }
}

// A stop ends the run whatever the read of the source does. Reads that return EINTR for ever
// (from the third on) are not made again once a stop is requested: the run ends as the
// cancellation, never as the end of the data. A read that the kernel holds runs no handler and
// returns for no signal: the program ends with -1 within the grace time after the stop, exited
// and not killed, so that no core file is written, and the report line is lost. Either way the
// parts are what the first two reads brought.
TEST_F(SplitProgram, AStopEndsTheRunWhenTheReadIsInterruptedOrHeld) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    const std::string source = makeSource("s", 100000);
    const std::string byUser = "USER EXIT: Process cancelled by user.";
    struct Case {
        int signal;
        bool held;
        std::string report;  // empty: the report is lost
    } cases[] = {
        {SIGINT, false, byUser}, {SIGQUIT, false, byUser},
        {SIGHUP, false, byUser}, {SIGTERM, false, "USER EXIT: Process cancelled."},
        {SIGINT, true, ""},      {SIGQUIT, true, ""},
        {SIGHUP, true, ""},      {SIGTERM, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.held ? ", read held" : ", reads interrupted"));
        folder.empty();
        makeSource("s", 100000);
        const std::string mark = shimFolder / "mark";
        std::filesystem::remove(mark);
        bool sent = false;
        ProgramSetting setting;
        setting.timeoutSeconds = StopGraceSeconds + 3;
        setting.coreDumps = true;
        setting.everyFewMilliseconds = [&](pid_t program) {
            if (!sent && access(mark.c_str(), F_OK) == 0) sent = kill(program, c.signal) == 0;
        };
        std::vector<std::string> shim = {"FAULT_SHIM_PATH=s",
                                         "FAULT_SHIM_CALL=read",
                                         "FAULT_SHIM_AT=3",
                                         "FAULT_SHIM_MARK=" + mark,
                                         c.held ? "FAULT_SHIM_HOLD=1" : "FAULT_SHIM_EVERY=1",
                                         "FAULT_SHIM_ERRNO=" + std::to_string(EINTR)};
        // Ended by the grace time, the program leaves no report of the shim.
        ProgramResult result = runWithShim({"s", "/S40000"}, shim, nullptr, setting, !c.held);
        EXPECT_TRUE(sent) << "the read was never interrupted or held";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, c.report.empty() ? "" : reportOutput({0, 16, 32}, c.report));
        EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 32768));
        EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s", "s_1"}))
            << "a second part or a core file";
    }
}

}  // namespace
