// The test harness itself: whatever a test starts ends with the test, also when the run's time
// is up and the program has started programs of its own; the fault shim takes no setting that
// it cannot act on; a test that stops the program carries the label of such tests.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fault_shim_status.h"
#include "program_run.h"
#include "split_program.h"
#include "tested_program.h"

// A shell that starts a program in the background and then waits: only its own process would
// be ended by a kill of the process the run started.
TEST(Harness, ARunWhoseTimeIsUpLeavesNothingRunning) {
    ProgramSetting setting;
    setting.program = "/bin/sh";
    setting.timeoutSeconds = 1;
    ProgramResult result = runKavrenProgram({"-c", "sleep 300 & echo $! >&2; sleep 300", "sh"}, setting);
    ASSERT_TRUE(result.timedOut);
    ASSERT_FALSE(result.err.empty()) << "the shell said no process id";
    pid_t background = static_cast<pid_t>(std::stol(result.err));
    EXPECT_TRUE(processEnds(background, 10000)) << "the shell's background program still runs";
}

// A test that signals the program, or types a key that stops it, without a ":stops" label
// fails, whatever its other label: the ThreadSanitizer run, which takes that label, would
// leave it out.
static pid_t signalledChild = -1;

TEST(Harness, SignallingTheProgramNeedsAStopsLabel) {
    const char* kept = getenv(StopTestLabelVariable);
    const std::string label = kept != nullptr ? kept : "";
    signalledChild = fork();
    if (signalledChild == 0) {
        signal(SIGTERM, SIG_IGN);
        for (;;) pause();
    }
    ASSERT_GT(signalledChild, 0);
    for (const char* other : {"end-to-end", "terminal", "stops", ""}) {
        SCOPED_TRACE(other);
        setenv(StopTestLabelVariable, other, 1);
        EXPECT_NONFATAL_FAILURE(signalProgram(signalledChild, SIGTERM), "labelled");
    }
    for (const char* stops : {"end-to-end:stops", "terminal:stops"}) {
        SCOPED_TRACE(stops);
        setenv(StopTestLabelVariable, stops, 1);
        EXPECT_TRUE(signalProgram(signalledChild, SIGTERM));
    }
    setenv(StopTestLabelVariable, "end-to-end", 1);
    EXPECT_TRUE(signalProgram(signalledChild, SIGKILL)) << "ending a process needs no label";
    waitpid(signalledChild, nullptr, 0);
    if (kept != nullptr)
        setenv(StopTestLabelVariable, label.c_str(), 1);
    else
        unsetenv(StopTestLabelVariable);
}

// The fault shim acts on its variables by name: one misspelt, a call it cannot fail or a call its
// filter cannot refuse would inject nothing, and the test that set it could pass. The shim ends
// such a run before the program starts, with its own status and a line on standard error that
// names the setting, which a test's run does not allow.
TEST(Harness, TheFaultShimRefusesWhatItDoesNotKnow) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    struct Case {
        std::string setting;
        std::string named;  // what the shim's line must hold
    } cases[] = {
        {"FAULT_SHIM_CAL=read", "FAULT_SHIM_CAL=read"},
        {"FAULT_SHIM_CALL=reed", "FAULT_SHIM_CALL=reed"},
        {"FAULT_SHIM_REFUSE=pselect,tgkil", "FAULT_SHIM_REFUSE=pselect,tgkil"},
        {"FAULT_SHIM_=1", "FAULT_SHIM_=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        ProgramSetting setting;
        setting.environment = withFaultShim({"FAULT_SHIM_PATH=s", c.setting});
        ProgramResult result = runKavrenProgram({"--version"}, setting);
        EXPECT_EQ(result.exitCode, ShimRefusesSetting);
        EXPECT_EQ(result.out, "") << "the program ran";
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
    }
    // What it knows it takes: the same run with the settings spelt right prints the version.
    ProgramSetting setting;
    setting.environment = withFaultShim({"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_REFUSE="});
    ProgramResult result = runKavrenProgram({"--version"}, setting);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_NE(result.out, "");
}
