// The split's stop, end to end without a terminal: the grace time after the first stop request,
// counted on the program's own clock, which the test sets (the fault shim's FAULT_SHIM_CLOCK)
// so that it ends where the test says and never because the machine was slow, and the output
// timer, which interrupts the working thread's write to an output that nobody reads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "expected_text.h"
#include "long_source.h"
#include "platform/posix/stop_grace.h"
#include "program_run.h"
#include "split_program.h"
#include "test_data.h"
#include "tested_program.h"

namespace {

// What the fault shim's seccomp filter (FAULT_SHIM_REFUSE) ends the program with where it cannot
// be set up.
constexpr int ShimCannotRefuse = 97;

const std::string ByUser = "USER EXIT: Process cancelled by user.";

// The grace time's end after a first stop at 0 on the program's clock, in its milliseconds.
constexpr long long GraceEnd = StopGraceSeconds * 1000LL;

// A stop that interrupts the signal thread's wait just before the grace time is up does not
// start the wait over: the program ends once its clock reaches the end of the grace time after
// the first stop, and not before. Each step is taken once the one before is seen done: the
// first stop at 0, a second 1 ms before the end, then the clock at the end.
TEST_F(SplitStop, AStopJustBeforeTheGraceEndDoesNotPutItOff) {
    if (const char* missing =
            probeMissing({Probe::FaultShim, Probe::PendingSignals, Probe::Threads, Probe::WaitingCalls}))
        GTEST_SKIP() << missing;
    makeSource("s", 100000);
    const std::string mark = freshMark();
    setProgramClock(0);
    int step = 0;
    ProgramSetting setting;
    setting.timeoutSeconds = StopGraceSeconds * 3;
    setting.everyFewMilliseconds = [&](pid_t program) {
        if (step == 0 && access(mark.c_str(), F_OK) == 0 && signalProgram(program, SIGINT)) {
            step = 1;
        } else if (step == 1 && stopTaken(program, SIGINT)) {
            setProgramClock(GraceEnd - 1);
            if (signalProgram(program, SIGTERM)) step = 2;
        } else if (step == 2 && stopTaken(program, SIGTERM)) {
            setProgramClock(GraceEnd);
            step = 3;
        }
    };
    ProgramResult result = runWithShim({"s", "/S40000"}, heldThirdRead(mark, true), nullptr, setting, false);
    EXPECT_EQ(step, 3) << "the program ended before the grace time was up, or never took a stop";
    EXPECT_FALSE(result.timedOut) << "the stop just before the end put the end off";
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out.find("USER EXIT"), std::string::npos) << "not ended by the grace time";
}

// The output timer's SIGALRM is for the working thread alone: the signal thread keeps it blocked
// while it waits for the stops, before the first and after it, when the timer runs. Its mask is
// looked at while it is seen in that wait, before and after; the held read is then let go, and
// the run ends as the cancellation.
TEST_F(SplitStop, TheSignalThreadKeepsTheOutputTimerOut) {
    if (const char* missing =
            probeMissing({Probe::FaultShim, Probe::PendingSignals, Probe::Threads, Probe::WaitingCalls}))
        GTEST_SKIP() << missing;
    makeSource("s", 100000);
    const std::string mark = freshMark();
    const std::string release = shimFolder / "release";
    struct Look {
        bool seen = false;    // a thread was seen waiting for signals
        bool blocked = true;  // each thread seen so blocked SIGALRM
    } before, after;
    // Looks at every thread but the first that waits for signals.
    auto look = [](pid_t program, Look* into) {
        for (pid_t thread : threadsOf(program)) {
            if (!waitsForSignals(thread)) continue;
            unsigned long long mask = blockedSignals(thread);
            if (!waitsForSignals(thread)) continue;
            into->seen = true;
            into->blocked = into->blocked && (mask >> (SIGALRM - 1) & 1) != 0;
        }
    };
    int step = 0;
    ProgramSetting setting;
    setting.timeoutSeconds = StopGraceSeconds * 3;
    setting.everyFewMilliseconds = [&](pid_t program) {
        if (step == 0 && access(mark.c_str(), F_OK) == 0) {
            look(program, &before);
            if (before.seen && signalProgram(program, SIGINT)) step = 1;
        } else if (step == 1 && stopTaken(program, SIGINT)) {
            look(program, &after);
            if (after.seen) {
                writeWholeFile(release, "");
                step = 2;
            }
        }
    };
    std::vector<std::string> shim = heldThirdRead(mark, false);
    shim.push_back("FAULT_SHIM_RELEASE=" + release);
    ProgramResult result = runWithShim({"s", "/S40000"}, shim, nullptr, setting, false);
    EXPECT_TRUE(before.seen && after.seen) << "the signal thread was not seen waiting";
    EXPECT_TRUE(before.blocked) << "SIGALRM lands on the signal thread before the first stop";
    EXPECT_TRUE(after.blocked) << "the output timer's SIGALRM lands on the signal thread";
    EXPECT_EQ(result.exitCode, 255);
    const std::string ending = "\n\n" + ByUser + "\n";
    ASSERT_GE(result.out.size(), ending.size());
    EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending);
}

// The first stop interrupts a write to standard output that waits (a pipe that nobody reads) at
// once, not at the output timer's first tick a second later: here the system refuses the timer,
// so that nothing else can. The write that waited returns, and the output is then read, so that
// the report reaches it; a write that kept waiting would wait until the grace time ended the
// program without its report. SIGALRM found blocked at the start changes nothing: the timer is
// the program's own.
TEST_F(SplitStop, TheFirstStopInterruptsAWriteToTheOutputAtOnce) {
    if (const char* missing =
            probeMissing({Probe::FaultShim, Probe::RefusedCalls, Probe::BytesRead, Probe::WaitingCalls}))
        GTEST_SKIP() << missing;
    const std::string here = folder / "s";
    ASSERT_TRUE(placeLongSource(here)) << strerror(errno);
    const std::string data = patternBytes(LongSourceDataBytes, LongSourceSeed);
    const size_t partSize = 3000000;
    struct Case {
        int signal;
        std::string report;
        bool alarmBlocked = false;
    } cases[] = {
        {SIGINT, ByUser},       {SIGQUIT, ByUser}, {SIGHUP, ByUser}, {SIGTERM, "USER EXIT: Process cancelled."},
        {SIGINT, ByUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.alarmBlocked ? ", SIGALRM found blocked" : ""));
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        pid_t program = -1;
        long long writesWhenHeld = -1;  // the write calls returned when the stop was sent
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.timeoutSeconds = StopGraceSeconds * 4;
        setting.environment = withFaultShim({"FAULT_SHIM_REFUSE=alarm"});
        if (c.alarmBlocked) setting.blockedSignals = {SIGALRM};
        setting.everyFewMilliseconds = [&](pid_t running) {
            program = running;
            if (writesWhenHeld >= 0 || !waitsInWrite(running, STDOUT_FILENO)) return;
            writesWhenHeld = writeCallsBy(running);
            signalProgram(running, c.signal);
        };
        setting.outputReleased = [&] { return writesWhenHeld >= 0 && writeCallsBy(program) > writesWhenHeld; };
        ProgramResult result = runKavrenWithOutputHeld({"/F", "s", "/S" + std::to_string(partSize)}, setting, 0);
        if (result.exitCode == ShimCannotRefuse) GTEST_SKIP() << "no seccomp filter can be set up here";
        ASSERT_GE(writesWhenHeld, 0) << "the output never held a write";
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 255);
        const std::string ending = "\n\n" + c.report + "\n";
        ASSERT_GE(result.out.size(), ending.size());
        EXPECT_EQ(result.out.substr(result.out.size() - ending.size()), ending) << "the write waited";
        EXPECT_EQ(
            stoppedSplitProblem(folder.path(), namesStartingWith(folder.path(), "s_"), data, partSize, LongSourceSize),
            "");
    }
}

}  // namespace
