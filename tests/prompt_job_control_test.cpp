// The prompt under a shell's job control: stopped and continued at the prompt, started in the
// background, a forced split in the background, and no job left once its session has ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "expected_text.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

class PromptJobControl : public Terminal {};

// Stopped at the prompt and continued with fg, after the shell has put back its own settings,
// the program makes the terminal raw again: the answer is neither echoed nor waits for Enter.
// SIGTSTP is a stop the program sees coming, and it leaves the terminal as it found it while it
// is stopped; SIGSTOP is one it does not. With SIGCONT ignored, the continue is seen only where
// the SIGTSTP stopped the program.
TEST_F(PromptJobControl, ThePromptIsRawAgainAfterAStopAndContinue) {
    if (TestingWin32) GTEST_SKIP() << "POSIX job control";
    // dash, unlike bash, leaves the terminal as a stopped job left it, so what the program does
    // before it stops can be seen.
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    struct Case {
        int stop;
        const char* before;
        bool cookedWhileStopped;
    } cases[] = {
        {SIGTSTP, "", true},
        {SIGSTOP, "", false},
        {SIGTSTP, "trap '' CONT; ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stop) + " " + c.before);
        freshSource();
        TerminalSession session;
        pid_t program =
            startAsJob(session, std::string(c.before) +
                                    "\"$0\" \"$@\" & echo \"[pid $!]\"; fg %1 >/dev/null; "
                                    "echo \"[stopped $?]\"; read go; fg %1 >/dev/null; echo \"[status $?]\"");
        ASSERT_GT(program, 0);
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        signalProgram(program, c.stop);
        ASSERT_TRUE(session.waitFor("[stopped"));
        if (c.cookedWhileStopped) {
            EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        }
        // The shell's own settings while the job is stopped, as an interactive shell puts them back.
        session.restoreInitialSettings();
        session.type("\n");
        ASSERT_TRUE(session.waitForRawMode()) << "the prompt waits in the shell's settings";
        session.type("y");
        EXPECT_EQ(session.waitExit(), 0);
        // After the shell's line and the echo of the Enter typed for it, the answer alone.
        std::string out = session.output();
        std::string afterStop = out.substr(out.find("[stopped"));
        EXPECT_EQ(afterStop.substr(afterStop.find('\n')), "\n\nY\n" + smallSplitOutput() + "[status 0]\n");
        EXPECT_EQ(parts().size(), 5u);
    }
}

// Each stop at the prompt leaves the terminal as the shell expects it while the program is
// stopped, the second as the first.
TEST_F(PromptJobControl, EveryStopAtThePromptLeavesTheTerminalAsFound) {
    if (TestingWin32) GTEST_SKIP() << "POSIX job control";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    TerminalSession session;
    pid_t program = startAsJob(session,
                               "\"$0\" \"$@\" & echo \"[pid $!]\"; fg %1 >/dev/null; echo \"[first stop]\"; read go; "
                               "fg %1 >/dev/null; echo \"[second stop]\"; read go; fg %1 >/dev/null; "
                               "echo \"[status $?]\"");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(session.waitFor(Question));
    for (const char* stop : {"[first stop]", "[second stop]"}) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(session.waitForRawMode());
        signalProgram(program, SIGTSTP);
        ASSERT_TRUE(session.waitFor(stop));
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings())) << "raw while stopped";
        session.restoreInitialSettings();
        session.type("\n");
    }
    ASSERT_TRUE(session.waitForRawMode());
    session.type("y");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_NE(session.output().find("[status 0]"), std::string::npos);
}

// Started in the background of a shell with job control, the program is stopped when it makes
// the terminal raw for the prompt; brought to the foreground, it goes on and asks as usual.
TEST_F(PromptJobControl, APromptStartedInTheBackgroundAsksInTheForeground) {
    if (TestingWin32) GTEST_SKIP() << "POSIX job control";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::ProcessStates})) GTEST_SKIP() << missing;
    TerminalSession session;
    pid_t program =
        startAsJob(session, "\"$0\" \"$@\" & echo \"[pid $!]\"; read go; fg %1 >/dev/null; echo \"[status $?]\"");
    ASSERT_GT(program, 0);
    // Stopped by the terminal (SIGTTOU), with the question written.
    ASSERT_TRUE(session.waitFor(Question));
    std::string state;
    waitUntil(
        [&] {
            state = processState(program);
            return state == "T";
        },
        5000);
    ASSERT_EQ(state, "T") << "the program was not stopped in the background";
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    session.type("\n");
    ASSERT_TRUE(session.waitForRawMode()) << "the prompt does not wait in the foreground";
    session.type("y");
    EXPECT_EQ(session.waitExit(), 0);
    std::string out = session.output();
    EXPECT_NE(out.find("Y\n" + smallSplitOutput() + "[status 0]\n"), std::string::npos) << out;
    EXPECT_EQ(parts().size(), 5u);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// Started in the background of an interactive shell (its own process group, not the
// terminal's foreground one), a forced split must not touch the terminal's settings at its
// end: that would stop it with SIGTTOU, and the keys waiting belong to the foreground job.
TEST_F(PromptJobControl, ABackgroundSplitLeavesTheTerminalAlone) {
    if (TestingWin32)
        GTEST_SKIP() << "POSIX job control: Wine's console reads the terminal from the background job, which "
                        "SIGTTIN stops; Windows has no background jobs";
    TerminalSession session;
    std::string script = "set -m; \"$0\" \"$@\" & wait $!; echo \"[status $?]\"";
    ASSERT_TRUE(session.start(inShell(script, {"s", "/S10", "/F"}), folder.path()));
    EXPECT_EQ(session.waitExit(10000), 0);
    EXPECT_NE(session.output().find("[status 0]"), std::string::npos) << session.output();
    EXPECT_EQ(parts().size(), 5u);
}

// A session that its test ends, when its time is up or the test fails, ends every job the shell
// in it started, each in a process group of its own; this one ignores the hang-up that the end
// of the shell sends it, and would not end by itself.
TEST_F(PromptJobControl, AnEndedSessionLeavesNoJobRunning) {
    if (TestingWin32) GTEST_SKIP() << "the Win32 program runs as Wine's processes";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::Sessions})) GTEST_SKIP() << missing;
    pid_t program = -1;
    {
        TerminalSession session;
        program = startAsJob(session, "trap '' HUP; sleep 300 & echo \"[pid $!]\"; wait");
        ASSERT_GT(program, 0);
        ASSERT_TRUE(session.waitFor("[pid "));
    }
    EXPECT_TRUE(processEnds(program, 10000)) << "the job outlived its session";
}

// The suspend key typed right after the answer suspends the program once its window has put the
// terminal back, before the split, as the key would a moment later; continued, it splits.
TEST_F(PromptJobControl, TheSuspendKeyTypedWithTheAnswerSuspends) {
    if (TestingWin32) GTEST_SKIP() << "POSIX job control";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    TerminalSession session;
    pid_t program = startAsJob(session,
                               "\"$0\" \"$@\" & echo \"[pid $!]\"; fg %1 >/dev/null; echo \"[stopped $?]\"; "
                               "read go; fg %1 >/dev/null; echo \"[status $?]\"");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    session.type("y\x1a");
    ASSERT_TRUE(session.waitFor("[stopped"));
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_TRUE(parts().empty()) << "split before the suspension";
    session.type("\n");
    ASSERT_TRUE(session.waitFor("[status"));
    EXPECT_EQ(session.waitExit(), 0);
    std::string out = session.output();
    EXPECT_NE(out.find("[stopped " + std::to_string(128 + SIGTSTP) + "]"), std::string::npos) << out;
    EXPECT_NE(out.find("\n\nDone.\n[status 0]"), std::string::npos) << out;
    EXPECT_EQ(parts().size(), 5u);
}

}  // namespace
