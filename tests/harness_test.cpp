// The test harness itself: whatever a test starts ends with the test, also when the run's time
// is up and the program has started programs of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
