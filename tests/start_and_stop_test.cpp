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
#include "terminal_session.h"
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
    if (const char* missing = probeMissing({Probe::FaultShim, Probe::OpenFiles})) GTEST_SKIP() << missing;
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
                std::string target = descriptorTarget(program, fd);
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
TEST_F(SplitStop, StopSignalsEndTheSplitWhileTheOutputIsBlocked) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals; Wine ends on most of them by itself";
    // The long source that the build makes once (long_source.h), linked in.
    const std::string here = folder / "s";
    ASSERT_TRUE(placeLongSource(here)) << strerror(errno);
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
// parts are what the first two reads brought. Each case is a test of its own, so that the
// grace times of the held ones pass side by side.
struct ReadStop {
    const char* name;
    int signal;
    bool held;
    const char* report;  // empty: the report is lost
};

// What a pipe gets of a run that the grace time ends while its third read is held: nothing,
// since the output still held is lost with the report. ThreadSanitizer's _exit writes out the
// C library's streams before it ends the process, so that there only the report is lost.
#ifdef __SANITIZE_THREAD__
const std::string HeldOutputAtTheGraceEnd = "\n" + progress({0, 16, 32});
#else
const std::string HeldOutputAtTheGraceEnd = "";
#endif

class StopDuringARead : public SplitStop, public ::testing::WithParamInterface<ReadStop> {};

TEST_P(StopDuringARead, AStopEndsTheRunWhenTheReadIsInterruptedOrHeld) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    const ReadStop& c = GetParam();
    const std::string source = makeSource("s", 100000);
    const std::string report = c.report;
    const std::string mark = freshMark();
    bool sent = false;
    ProgramSetting setting = signalAtTheMark(mark, c.signal, &sent, StopGraceSeconds + 3);
    setting.coreDumps = true;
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
    EXPECT_EQ(result.out, report.empty() ? HeldOutputAtTheGraceEnd : reportOutput({0, 16, 32}, report));
    EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 32768));
    EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s", "s_1"}))
        << "a second part or a core file";
}

const std::string ByUser = "USER EXIT: Process cancelled by user.";
const ReadStop readStops[] = {
    {"SIGINT_interrupted", SIGINT, false, ByUser.c_str()},
    {"SIGQUIT_interrupted", SIGQUIT, false, ByUser.c_str()},
    {"SIGHUP_interrupted", SIGHUP, false, ByUser.c_str()},
    {"SIGTERM_interrupted", SIGTERM, false, "USER EXIT: Process cancelled."},
    {"SIGINT_held", SIGINT, true, ""},
    {"SIGQUIT_held", SIGQUIT, true, ""},
    {"SIGHUP_held", SIGHUP, true, ""},
    {"SIGTERM_held", SIGTERM, true, ""},
};
INSTANTIATE_TEST_SUITE_P(EachSignal, StopDuringARead, ::testing::ValuesIn(readStops),
                         [](const ::testing::TestParamInfo<ReadStop>& test) { return std::string(test.param.name); });

// What the fault shim's seccomp filter (FAULT_SHIM_REFUSE) ends the program with where it cannot
// be set up.
constexpr int ShimCannotRefuse = 97;

// Stop requests that keep coming while a read is held do not put the end off: the program ends
// with -1 once the grace time after the first one has passed, however many come after it. They
// come on the program's clock, which the test sets (FAULT_SHIM_CLOCK): a second apart, each once
// the last is taken, and at the grace end they go on until the program has ended.
TEST_F(SplitStop, StopsThatKeepComingDoNotPutTheGraceEndOff) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    makeSource("s", 100000);
    const std::string mark = freshMark();
    setProgramClock(0);
    int sent = 0;
    int last = 0;
    ProgramSetting setting;
    setting.timeoutSeconds = StopGraceSeconds * 3;
    setting.everyFewMilliseconds = [&](pid_t program) {
        if (access(mark.c_str(), F_OK) != 0 || (sent > 0 && !stopTaken(program, last))) return;
        setProgramClock(std::min(sent, StopGraceSeconds) * 1000LL);
        last = sent % 2 == 0 ? SIGINT : SIGTERM;
        if (signalProgram(program, last)) ++sent;
    };
    ProgramResult result =
        runWithShim({"s", "/S40000"},
                    {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=3", "FAULT_SHIM_MARK=" + mark,
                     "FAULT_SHIM_HOLD=1", "FAULT_SHIM_CLOCK=" + programClock()},
                    nullptr, setting, false);
    EXPECT_GT(sent, StopGraceSeconds) << "the program ended before the grace time was up";
    EXPECT_FALSE(result.timedOut) << "the stops that kept coming put the end off";
    EXPECT_EQ(result.exitCode, 255);
}

// An interrupted read or write of a file after a stop is not made again: the run ends at once as
// the cancellation. The calls the signal thread makes may be refused by the system (a seccomp
// filter): then too a stop ends the run as the cancellation, and a split that nobody stops ends
// as it should, without waiting for ever for a thread that cannot be woken. With tgkill refused
// raise() fails too, so the split runs with /F.
TEST_F(SplitStop, AnInterruptedCallAfterAStopCancelsTheSplitWhateverTheSystemRefuses) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    const std::string source = makeSource("s", 100000);
    struct Case {
        const char* refused;  // FAULT_SHIM_REFUSE
        const char* call;     // interrupted for ever from the third on; none: the split runs
        int signal;
        std::string report;
    } cases[] = {
        {"", "write", SIGINT, ByUser},
        {"", "write", SIGTERM, "USER EXIT: Process cancelled."},
        {"rt_sigtimedwait", "read", SIGINT, ByUser},
        {"tgkill", "read", SIGINT, ByUser},
        {"tgkill", "read", SIGTERM, "USER EXIT: Process cancelled."},
        {"tgkill", nullptr, 0, "Done."},
        {"pselect", nullptr, 0, "Done."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.refused) + " refused, " + (c.call != nullptr ? c.call : "nothing") +
                     " interrupted, " + (c.signal != 0 ? strsignal(c.signal) : "no stop"));
        folder.empty();
        makeSource("s", 100000);
        const std::string mark = freshMark();
        bool sent = false;
        ProgramSetting setting = signalAtTheMark(mark, c.signal, &sent, StopGraceSeconds + 10);
        std::vector<std::string> shim = {std::string("FAULT_SHIM_REFUSE=") + c.refused};
        if (c.call != nullptr) {
            shim.insert(shim.end(), {std::string("FAULT_SHIM_PATH=") + (std::string(c.call) == "read" ? "s" : "s_*"),
                                     std::string("FAULT_SHIM_CALL=") + c.call, "FAULT_SHIM_AT=3", "FAULT_SHIM_EVERY=1",
                                     "FAULT_SHIM_ERRNO=" + std::to_string(EINTR), "FAULT_SHIM_MARK=" + mark});
        }
        ProgramResult result = runWithShim({"s", "/S40000"}, shim, nullptr, setting, false);
        if (result.exitCode == ShimCannotRefuse) GTEST_SKIP() << "no seccomp filter can be set up here";
        if (c.signal == 0) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, splitOutput({0, 16, 32, 40, 49, 65, 80, 81, 98, 100, 100}));
            expectParts("s", numbered("s", 1, 3, 1), source);
            continue;
        }
        EXPECT_TRUE(sent) << "the call was never interrupted";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput({0, 16, 32}, c.report));
        EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 32768));
        EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s", "s_1"}));
    }
}

// With every event signal found ignored there is nothing for the split to take, and nothing
// to set up for it: the split runs.
TEST_F(SplitStop, ASplitWithEveryEventSignalIgnoredRuns) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signal dispositions";
    const std::string source = makeSource("s", 50);
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = "/bin/sh";
    std::vector<std::string> arguments{"-c", "trap '' INT QUIT HUP TERM; exec \"$0\" \"$@\""};
    for (const std::string& part : programCommand()) arguments.push_back(part);
    arguments.insert(arguments.end(), {"/F", "s", "/S10"});
    ProgramResult result = runKavrenProgram(arguments, setting);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(comparableOutput(result.out), splitOutput({0, 20, 40, 60, 80, 100, 100}));
    expectParts("s", numbered("s", 1, 5, 1), source);
}

// The stop interrupts a write to standard output that waits at once, not at the next tick of
// the output timer. Here the system refuses the timer, so that only the stop itself can end
// that write: the program then gets past it to the end of the copy (its last close of the
// source, which the shim marks), and the test reads the output again, so that the report can
// be written. A write that waited for a tick would wait until the grace time ends the program
// without a report. How often a run closes the source (once, or once more after a look through
// a descriptor of its own) is counted first, on a small source.
TEST_F(SplitStop, AStopCancelsAWriteToTheOutputThatWaitsAtOnce) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    makeSource("s", 10);
    std::map<std::string, long> counts;
    runWithShim({"s", "/S3000000"}, {"FAULT_SHIM_PATH=s"}, &counts);
    ASSERT_GE(counts["close"], 1) << "the source was never closed";
    folder.empty();
    const std::string here = folder / "s";
    ASSERT_TRUE(placeLongSource(here)) << strerror(errno);
    const std::string mark = shimFolder / "mark";
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.timeoutSeconds = StopGraceSeconds + 20;
    setting.environment =
        withFaultShim({"FAULT_SHIM_REFUSE=alarm", "FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=close",
                       "FAULT_SHIM_AT=" + std::to_string(counts["close"]), "FAULT_SHIM_MARK=" + mark});
    setting.outputReleased = [&] { return access(mark.c_str(), F_OK) == 0; };
    ProgramResult result = runKavrenWithOutputHeld({"/F", "s", "/S3000000"}, setting, SIGINT);
    if (result.exitCode == ShimCannotRefuse) GTEST_SKIP() << "no seccomp filter can be set up here";
    ASSERT_TRUE(result.signalSent);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(access(mark.c_str(), F_OK), 0) << "the copy never ended: the write waited";
    EXPECT_EQ(result.exitCode, 255);
    ASSERT_GE(result.out.size(), ByUser.size() + 3);
    EXPECT_EQ(result.out.substr(result.out.size() - ByUser.size() - 3), "\n\n" + ByUser + "\n");
}

// When the grace time ends a program whose read is held, what was typed during the split is
// thrown away, as the drain would have done, so that it does not reach the shell; but only in
// the terminal's foreground: the keys typed while the program runs in the background are the
// foreground job's.
TEST_F(SplitStop, TheGraceEndThrowsAwayWhatWasTypedInTheForegroundOnly) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    const std::string typed = "rm -rf important\n";
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "in the background" : "in the foreground");
        if (background && access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
        folder.empty();
        makeSource("s", 100000);
        const std::string mark = shimFolder / "mark";
        std::filesystem::remove(mark);
        TerminalSetting setting;
        setting.environment = withFaultShim({"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=3",
                                             "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=" + mark});
        std::vector<std::string> argv = programCommand();
        argv.insert(argv.end(), {"/F", "s", "/S40000"});
        if (background) {
            std::vector<std::string> inShell{"/bin/dash", "-c",
                                             "set -m; \"$0\" \"$@\" & echo \"[pid $!]\"; wait $!; "
                                             "echo \"[status $?]\"; sleep 60"};
            argv.insert(argv.begin(), inShell.begin(), inShell.end());
        }
        TerminalSession session;
        ASSERT_TRUE(session.start(argv, folder.path(), setting));
        for (int i = 0; i < 20000 && access(mark.c_str(), F_OK) != 0; ++i) session.readOutput(1);
        ASSERT_EQ(access(mark.c_str(), F_OK), 0) << "the read was never held";
        session.type(typed);
        ASSERT_TRUE(session.waitForInput(static_cast<int>(typed.size())));
        if (background) {
            ASSERT_TRUE(session.waitFor("[pid "));
            std::string out = session.output();
            pid_t program = static_cast<pid_t>(std::stol(out.substr(out.find("[pid ") + 5)));
            ASSERT_TRUE(signalProgram(program, SIGINT));
            EXPECT_TRUE(session.waitFor("[status 255]", (StopGraceSeconds + 20) * 1000)) << session.output();
            EXPECT_EQ(session.inputWaiting(), static_cast<int>(typed.size())) << "the foreground's keys are lost";
        } else {
            session.signal(SIGINT);
            EXPECT_EQ(session.waitExit((StopGraceSeconds + 20) * 1000), 255);
            EXPECT_EQ(session.inputWaiting(), 0) << "what was typed reaches the shell";
        }
    }
}

}  // namespace
