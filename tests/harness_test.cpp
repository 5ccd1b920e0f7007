// The test harness itself: whatever a test starts ends with the test, also when the run's time
// is up and the program has started programs of its own.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "program_run.h"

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
pid_t signalledChild = -1;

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
