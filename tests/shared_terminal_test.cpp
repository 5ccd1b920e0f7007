// The terminal is shared with the shell, other jobs and other copies of the program: runs side by
// side leave it as they found it, a job stopped at its prompt can be ended, a resize changes
// nothing at the prompt, and what is typed before the question or after the answer is never
// taken for the answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "expected_text.h"
#include "split_program.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

class SharedTerminal : public Terminal {
protected:
    void SetUp() override {
        if (TestingWin32) GTEST_SKIP() << "a POSIX terminal";
        Terminal::SetUp();
    }

    // The figure that follows label in what the session printed, or -1.
    static long figureAfter(const TerminalSession& session, const std::string& label) {
        std::string out = session.output();
        size_t at = out.find(label);
        return at == std::string::npos ? -1 : std::stol(out.substr(at + label.size()));
    }

    // Waits until process is stopped; false when it is not within the limit.
    static bool waitUntilStopped(pid_t process) {
        return waitUntil([process] { return processState(process) == "T"; }, 20000);
    }

    // Waits until process has ended (its parent may not have waited for it yet); its state when
    // it has not, within the limit, and "" when it has.
    static std::string waitUntilEnded(pid_t process) {
        std::string state;
        waitUntil(
            [&] {
                state = processState(process);
                return state.empty() || state == "Z";
            },
            20000);
        return state == "Z" ? "" : state;
    }

    // Waits until process waits for a key at its prompt.
    static bool waitsAtItsPrompt(pid_t process) {
        return waitUntil([process] { return waitsInKeyRead(process); }, 20000);
    }

    // Runs `before`, then the program at its prompt in the background, and answers it y; once the
    // shim holds the program's call (its mark "held"), or the program has ended, the shell runs
    // `change` on the terminal, and the call is let go when the test has read the settings that
    // gave (*changed). The program's output ends with "[ended STATUS]". False when a step did not
    // come, or when the hold was wanted (holdWanted) and did not come.
    bool answerAndChangeWhileHeld(TerminalSession& session, const TerminalSetting& setting, const std::string& before,
                                  const std::string& change, bool holdWanted, struct termios* changed) {
        const std::string script = before + "(while [ ! -e go ]; do sleep 0.01; done; " + change +
                                   " </dev/tty; echo '[changed]') & "
                                   "\"$0\" s /S10 & P=$!; echo \"[pid $P]\"; wait $P; echo \"[ended $?]\"; wait";
        if (!session.start(inShell(script, {}), folder.path(), setting) || !session.waitFor("[pid ")) return false;
        pid_t program = static_cast<pid_t>(figureAfter(session, "[pid "));
        if (!waitsAtItsPrompt(program)) return false;
        session.type("y");
        bool heldOrEnded = waitUntil(
            [&] {
                session.readOutput(10);
                return std::filesystem::exists(folder / "held") ||
                       session.output().find("[ended ") != std::string::npos;
            },
            20000);
        if (!heldOrEnded || (holdWanted && !std::filesystem::exists(folder / "held"))) {
            ADD_FAILURE() << "the program's call was not held: " << session.output();
            return false;
        }
        writeWholeFile(folder / "go", "");
        if (!session.waitFor("[changed]")) return false;
        *changed = session.settings();
        writeWholeFile(folder / "released", "");
        return true;
    }
};

// Splits without a prompt, eight at a time on one terminal, round after round: each run's end
// throws away what was typed but never changes the terminal's settings, which another run could
// take for the ones to put back.
TEST_F(SharedTerminal, ForcedRunsSideBySideLeaveItsSettingsAsFound) {
    TerminalSession session;
    const std::string script =
        "r=0; while [ $r -lt 12 ]; do j=0; while [ $j -lt 8 ]; do "
        "\"$0\" s r${r}_$j /S10 /F >/dev/null & j=$((j+1)); done; wait; r=$((r+1)); done; echo '[done]'";
    ASSERT_TRUE(session.start(inShell(script, {}), folder.path()));
    ASSERT_TRUE(session.waitFor("[done]", 120000));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_EQ(namesStartingWith(folder.path(), "r11_7_").size(), 5u);
}

// A second prompt opens while the first has the terminal raw, so that it finds the first one's
// settings. The first is answered while the second is stopped; continued, the second finds the
// terminal put back and makes it raw again, and is answered too: the terminal ends as it was
// before either.
TEST_F(SharedTerminal, TwoPromptsAnsweredInTurnLeaveItsSettingsAsFound) {
    if (const char* missing = probeMissing({Probe::WaitingCalls, Probe::ProcessStates})) GTEST_SKIP() << missing;
    TerminalSession session;
    const std::string script =
        "\"$0\" s a /S10 & A=$!; until stty -a </dev/tty | grep -q -- -icanon; do :; done; "
        "\"$0\" s b /S10 & B=$!; echo \"[first $A]\"; echo \"[second $B]\"; "
        "wait $A; echo \"[first ended $?]\"; wait $B; echo \"[second ended $?]\"";
    ASSERT_TRUE(session.start(inShell(script, {}), folder.path()));
    ASSERT_TRUE(session.waitFor("[second "));
    pid_t first = static_cast<pid_t>(figureAfter(session, "[first "));
    pid_t second = static_cast<pid_t>(figureAfter(session, "[second "));
    ASSERT_TRUE(waitsAtItsPrompt(first));
    ASSERT_TRUE(waitsAtItsPrompt(second));
    signalProgram(second, SIGSTOP);
    ASSERT_TRUE(waitUntilStopped(second));
    session.type("y");
    ASSERT_TRUE(session.waitFor("[first ended 0]"));
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings())) << "the first put back what it found";
    signalProgram(second, SIGCONT);
    ASSERT_TRUE(session.waitForRawMode()) << "the second is not raw again";
    ASSERT_TRUE(waitsAtItsPrompt(second));
    session.type("y");
    ASSERT_TRUE(session.waitFor("[second ended 0]"));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    EXPECT_EQ(namesStartingWith(folder.path(), "a_").size(), 5u);
    EXPECT_EQ(namesStartingWith(folder.path(), "b_").size(), 5u);
}

// Started while another program (a pager) has the terminal raw, the prompt takes that program's
// settings for the ones it found; when that program changes the terminal before the answer,
// putting its own settings back (the answer then takes a line) or turning only an input mode of
// the raw ones back (flow control), the prompt leaves the terminal as that program set it: it
// puts back only what it set, and only while the terminal has it all, to the last field.
TEST_F(SharedTerminal, SettingsChangedByAnotherProgramAreLeftToIt) {
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        const char* change;  // what the other program does to the terminal at the prompt
        const char* answer;
        bool ownSettingsBack;
    } cases[] = {
        {"its own settings put back", "stty \"$saved\"", "y\n", true},
        {"flow control on again", "stty ixon", "y", false},
        // Fields that the prompt never changes, each compared all the same.
        {"an output mode changed", "stty -opost", "y", false},
        {"a control character changed", "stty werase ^X", "y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        TerminalSession session;
        const std::string script =
            "saved=$(stty -g); stty -icanon -echo; \"$0\" s /S10 & P=$!; echo \"[pid $P]\"; "
            "while [ ! -e go ]; do sleep 0.01; done; " +
            std::string(c.change) + "; echo '[changed]'; wait $P; echo \"[ended $?]\"";
        ASSERT_TRUE(session.start(inShell(script, {}), folder.path()));
        ASSERT_TRUE(session.waitFor("[pid "));
        pid_t program = static_cast<pid_t>(figureAfter(session, "[pid "));
        ASSERT_TRUE(waitsAtItsPrompt(program));
        writeWholeFile(folder / "go", "");
        ASSERT_TRUE(session.waitFor("[changed]"));
        const struct termios changed = session.settings();
        if (c.ownSettingsBack) {
            EXPECT_TRUE(sameSettings(changed, session.initialSettings()));
        }
        // A key that answers nothing, read on the settings changed, changes them no more: the
        // prompt makes the terminal raw again only after a suspension.
        long long read = bytesReadBy(program);
        session.type("x\n");
        waitUntil([&] { return bytesReadBy(program) >= read + 2 && waitsInKeyRead(program); }, 20000);
        ASSERT_GE(bytesReadBy(program), read + 2) << "the prompt did not read the line";
        if (c.ownSettingsBack) {
            EXPECT_NE(session.settings().c_lflag & ICANON, 0u) << "the prompt took the terminal back";
        }
        EXPECT_TRUE(sameSettings(session.settings(), changed)) << "the prompt took the terminal back";
        session.type(c.answer);
        ASSERT_TRUE(session.waitFor("[ended 0]"));
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), changed)) << "the prompt put back what it found";
    }
}

// A prompt that finds the terminal raw already, with exactly the settings it would give it (those
// of a prompt started a moment before it on the same terminal), changes nothing, and writes
// nothing at its end: settings looked at before another program's change and written after it
// would undo that change. The shim holds the first change of the terminal's settings until the
// script has changed them itself and the test has seen the change; the prompt makes none, so it is answered and ends
// while nothing holds it, and the change stays. (Three prompts started together left the terminal raw that way: the
// second found the first's raw settings, and put them back over the cooked ones that the first had just put back.)
TEST_F(SharedTerminal, APromptThatFoundItsOwnRawSettingsWritesNone) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = withFaultShim({"FAULT_SHIM_PATH=/dev/tty", "FAULT_SHIM_CALL=tcsetattr", "FAULT_SHIM_AT=1",
                                         "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=held", "FAULT_SHIM_RELEASE=released"});
    struct termios changed {};
    ASSERT_TRUE(answerAndChangeWhileHeld(
        session, setting, "stty -icanon -echo -isig -iexten -ixon -ixoff -icrnl -inlcr -igncr min 1 time 0; ",
        "stty icanon echo", false, &changed));
    ASSERT_NE(changed.c_lflag & ICANON, 0u);
    ASSERT_TRUE(session.waitFor("[ended 0]"));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(sameSettings(session.settings(), changed)) << "the prompt wrote its stale settings over the change";
    EXPECT_EQ(parts().size(), 5u);
}

// The same after a stop at the prompt that the program does not see coming (SIGSTOP): the shell
// gives the terminal, while the job is stopped, raw settings of another copy's (the prompt's own,
// with another word-erase key), and the prompt continued takes them for the ones found and writes
// nothing, then or at its end. The shim holds a second change of the settings (after the
// prompt's raw ones), which the prompt never makes.
TEST_F(SharedTerminal, APromptContinuedOnItsOwnRawSettingsWritesNone) {
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    if (const char* missing = probeMissing({Probe::WaitingCalls, Probe::ProcessStates})) GTEST_SKIP() << missing;
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = withFaultShim({"FAULT_SHIM_PATH=/dev/tty", "FAULT_SHIM_CALL=tcsetattr", "FAULT_SHIM_AT=2",
                                         "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=held"});
    pid_t program =
        startAsJob(session,
                   "\"$0\" \"$@\" & echo \"[pid $!]\"; fg %1 >/dev/null; echo \"[stopped $?]\"; read go; "
                   "stty -icanon -echo -isig -iexten -ixon -ixoff -icrnl -inlcr -igncr werase ^X min 1 time 0; "
                   "fg %1 >/dev/null; echo \"[status $?]\"",
                   setting);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(waitsAtItsPrompt(program));
    const struct termios raw = session.settings();
    signalProgram(program, SIGSTOP);
    ASSERT_TRUE(session.waitFor("[stopped"));
    // The shell's read of the line typed for it takes its own settings.
    session.restoreInitialSettings();
    session.type("\n");
    ASSERT_TRUE(waitUntil(
        [&] {
            return (!sameSettings(session.settings(), session.initialSettings()) && processState(program) != "T" &&
                    waitsInKeyRead(program)) ||
                   std::filesystem::exists(folder / "held");
        },
        20000));
    ASSERT_FALSE(std::filesystem::exists(folder / "held")) << "the continued prompt wrote the settings it found";
    const struct termios found = session.settings();
    ASSERT_FALSE(sameSettings(found, raw)) << "the shell gave the prompt its own raw settings";
    session.type("y");
    ASSERT_TRUE(session.waitFor("[status 0]"));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder / "held")) << "the prompt wrote the settings it found at its end";
    EXPECT_TRUE(sameSettings(session.settings(), found));
    EXPECT_EQ(parts().size(), 5u);
}

// A terminal whose driver adjusts the raw settings asked for (the shim turns one flag of the line
// over) is still put back at the end: what the terminal took is what the window compares with.
TEST_F(SharedTerminal, ATerminalThatAdjustsTheRawSettingsIsPutBack) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    TerminalSetting setting;
    setting.environment = withFaultShim({"FAULT_SHIM_PATH=/dev/tty", "FAULT_SHIM_ADJUST=1"});
    TerminalSession session;
    ASSERT_TRUE(startAtThePrompt(session, setting));
    ASSERT_NE((session.settings().c_cflag ^ session.initialSettings().c_cflag) & CSTOPB, 0u) << "nothing adjusted";
    session.type("y");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings())) << "the terminal was left raw";
    EXPECT_EQ(parts().size(), 5u);
}

// A put-back that a signal interrupts looks at the terminal again before it tries again: another
// program that changed the settings meanwhile keeps its change. The shim makes the first put-back
// wait until the script has changed the settings and the test has seen the change, and then fail
// with EINTR.
TEST_F(SharedTerminal, AnInterruptedPutBackLooksAgain) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = withFaultShim({"FAULT_SHIM_PATH=/dev/tty", "FAULT_SHIM_CALL=restore", "FAULT_SHIM_AT=1",
                                         "FAULT_SHIM_ERRNO=" + std::to_string(EINTR), "FAULT_SHIM_WAIT=1",
                                         "FAULT_SHIM_MARK=held", "FAULT_SHIM_RELEASE=released"});
    struct termios changed {};
    ASSERT_TRUE(answerAndChangeWhileHeld(session, setting, "", "stty -opost", true, &changed));
    ASSERT_EQ(changed.c_oflag & OPOST, 0u);
    ASSERT_TRUE(session.waitFor("[ended 0]"));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_TRUE(sameSettings(session.settings(), changed)) << "the second try put back what was found over the change";
    EXPECT_EQ(parts().size(), 5u);
}

// A pager started with the prompt, as `kavren ... | less` starts it, saves the settings once the
// prompt has made the terminal raw, and sets its own mode from them, which equals the prompt's in
// every field that the prompt changes: answered, the prompt leaves that mode to the pager while it
// runs, and the pager's keys are neither echoed nor wait for Enter. (The raw settings that the
// pager saved are what it puts back at its end; the program cannot mend that.)
TEST_F(SharedTerminal, APagerStartedWithThePromptKeepsItsMode) {
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    TerminalSession session;
    const std::string script = "sh -c 'echo \"[pid $$]\" >/dev/tty; exec \"$0\" \"$@\"' \"$0\" \"$@\" | " +
                               std::string(TERMINAL_PAGER) + " raw";
    ASSERT_TRUE(session.start(inShell(script, {"s", "/S10"}), folder.path()));
    ASSERT_TRUE(session.waitFor(Question));
    pid_t program = static_cast<pid_t>(figureAfter(session, "[pid "));
    ASSERT_GT(program, 0);
    ASSERT_TRUE(waitsAtItsPrompt(program));
    const struct termios raw = session.settings();
    writeWholeFile(folder / "raw", "");
    ASSERT_TRUE(session.waitFor("[pager mode]"));
    const struct termios pagerMode = session.settings();
    ASSERT_FALSE(sameSettings(pagerMode, raw)) << "the pager's mode is the prompt's";
    session.type("y");
    // The pager waits for its key once the program has ended.
    ASSERT_TRUE(session.waitFor("[pager key]"));
    ASSERT_TRUE(sameSettings(session.settings(), pagerMode)) << "the prompt put back its settings under the pager";
    session.type("q");
    EXPECT_TRUE(session.waitFor("[pager got q]"));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_NE(session.output().find(Question + "Y\n" + smallSplitOutput(false)), std::string::npos) << session.output();
    EXPECT_EQ(parts().size(), 5u);
}

// Started in the background, the program waits for the foreground without writing the
// terminal's settings: the shell changes them while the job is stopped there (as an interactive
// shell puts its own back) and then brings it to the foreground, and the prompt finds that change
// and puts it back at its end; settings read before the stop and written after it would undo it.
TEST_F(SharedTerminal, AChangeMadeWhileTheJobWaitsForTheForegroundStays) {
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::WaitingCalls, Probe::ProcessStates})) GTEST_SKIP() << missing;
    TerminalSession session;
    pid_t program = startAsJob(session,
                               "\"$0\" \"$@\" & echo \"[pid $!]\"; read go; stty -echo -icanon; fg %1 >/dev/null; "
                               "echo \"[status $?]\"");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(waitUntilStopped(program)) << "the program was not stopped in the background";
    session.type("\n");
    ASSERT_TRUE(waitsAtItsPrompt(program));
    session.type("y");
    ASSERT_TRUE(session.waitFor("[status 0]"));
    EXPECT_EQ(session.waitExit(), 0);
    struct termios changed = session.initialSettings();
    changed.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    EXPECT_TRUE(sameSettings(session.settings(), changed)) << "the change made while the job was stopped is lost";
    EXPECT_EQ(parts().size(), 5u);
}

// Still in the background after its one wait for the foreground, the prompt has no terminal to
// ask: continued there by the shell, with SIGTTOU found ignored (nothing stops it), or in an
// orphaned process group (whose SIGTTOU the kernel drops), it says so and splits nothing, and
// leaves the terminal alone: it never takes the terminal raw under the job in front. With SIGTTOU
// found ignored or blocked, its wait sends the signal to nobody: a reader after it in the job's
// pipeline, which the signal would suspend, goes on to its end.
TEST_F(SharedTerminal, APromptStillInTheBackgroundHasNoConsole) {
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::ProcessStates})) GTEST_SKIP() << missing;
    // The job, sh ./job and the program's command, runs the program once the file go exists.
    const std::string job = R"(while [ ! -e go ]; do sleep 0.01; done; exec "$@")";
    struct Case {
        const char* what;
        const char* script;  // runs the job as "$0" "$@" and echoes "[pid N]"
        bool stoppedFirst;   // the job is stopped, and continued by an Enter typed for the script
        const char* ending;  // what the script prints once the job has ended; none when it cannot know
    } cases[] = {
        {"continued in the background",
         R"(set -m; "$0" "$@" & echo "[pid $!]"; read go; bg %1 >/dev/null; wait %1; echo "[status $?]")", true,
         "[status 255]"},
        {"SIGTTOU found ignored",
         R"(set -m; sh -c "trap '' TTOU; exec \"\$0\" \"\$@\"" "$0" "$@" & echo "[pid $!]"; wait %1; echo "[status $?]")",
         false, "[status 255]"},
        {"an orphaned process group",
         R"(dash -c 'set -m; "$0" "$@" & echo "[pid $!]"' "$0" "$@"; echo '[orphaned]'; read go)", false, nullptr},
        {"SIGTTOU found ignored, in a pipeline",
         R"(set -m; sh -c 'echo "[pid $$]"; trap "" TTOU; exec "$0" "$@"' "$0" "$@" 2>&1 | cat & wait %1; echo "[status $?]")",
         false, "[status 0]"},
        {"SIGTTOU found blocked, in a pipeline",
         R"(set -m; sh -c 'echo "[pid $$]"; job=$1; shift; exec "$0" "$job" env --block-signal=TTOU "$@"' "$0" "$@" 2>&1 | cat & wait %1; echo "[status $?]")",
         false, "[status 0]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (strstr(c.script, "--block-signal") != nullptr && !envBlocksSignals())
            GTEST_SKIP() << "needs an env that blocks a signal (--block-signal)";
        freshSource();
        writeWholeFile(folder / "job", job);
        TerminalSession session;
        std::vector<std::string> argv = inShell(c.script, {"s", "/S10"});
        argv[0] = "/bin/dash";
        argv.insert(argv.begin() + 3, {"sh", "./job"});
        ASSERT_TRUE(session.start(argv, folder.path()));
        ASSERT_TRUE(session.waitFor("[pid "));
        pid_t program = static_cast<pid_t>(figureAfter(session, "[pid "));
        if (c.ending == nullptr) {
            ASSERT_TRUE(session.waitFor("[orphaned]"));
        }
        writeWholeFile(folder / "go", "");
        if (c.stoppedFirst) {
            ASSERT_TRUE(waitUntilStopped(program)) << "the program was not stopped in the background";
            session.type("\n");
        }
        ASSERT_TRUE(session.waitFor("\nExecution not confirmed.\n")) << session.output();
        EXPECT_EQ(waitUntilEnded(program), "");
        // After the question, and the echo of the Enter typed for the script.
        EXPECT_NE(session.output().find("\nERROR: No console to confirm the split; use /F to split without "
                                        "confirmation.\n\nExecution not confirmed.\n"),
                  std::string::npos)
            << session.output();
        if (c.ending != nullptr) {
            EXPECT_TRUE(session.waitFor(c.ending)) << session.output();
        } else {
            session.type("\n");
        }
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_TRUE(parts().empty());
    }
}

// Started in the background of a shell with job control, the program is stopped before its
// prompt (SIGTTOU); a shell's kill of the stopped job, SIGTERM and then SIGCONT, ends it as it
// would any program, with the terminal untouched.
TEST_F(SharedTerminal, AJobStoppedAtItsPromptEndsWhenKilled) {
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::ProcessStates})) GTEST_SKIP() << missing;
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        TerminalSession session;
        pid_t program =
            startAsJob(session, "\"$0\" \"$@\" & echo \"[pid $!]\"; read go; wait %1; echo \"[status $?]\"");
        ASSERT_GT(program, 0);
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(waitUntilStopped(program)) << "the program was not stopped in the background";
        signalProgram(program, signal);
        signalProgram(program, SIGCONT);
        EXPECT_EQ(waitUntilEnded(program), "") << "still running or stopped after the kill";
        session.type("\n");
        EXPECT_TRUE(session.waitFor("[status " + std::to_string(128 + signal) + "]")) << session.output();
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_TRUE(parts().empty());
    }
}

// A storm of resizes while keys are typed at the prompt: the terminal stays raw all the while, so
// nothing typed is echoed and Ctrl+C is a key like the others; the answer that follows is taken.
TEST_F(SharedTerminal, AStormOfResizesAtThePromptChangesNothing) {
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
    TerminalSession session;
    ASSERT_TRUE(startAtThePrompt(session));
    std::atomic<bool> storming{true};
    std::thread storm([&] {
        while (storming.load()) session.signal(SIGWINCH);
    });
    long long read = session.bytesRead();
    // Typed at a rate of their own, a millisecond apart, during the storm.
    for (int i = 0; i < 400; ++i) {
        session.type("abc\x03");
        read += 4;
        pause(1);
    }
    bool allRead = session.waitForKeyRead(read);
    storming.store(false);
    storm.join();
    ASSERT_TRUE(allRead);
    session.type("y");
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// What is typed after the answer is typed during the split: the terminal's interrupt or quit key
// there stops it as it would a moment later, even when it comes in one write with the answer;
// any other key is only thrown away.
TEST_F(SharedTerminal, CtrlCRightAfterTheAnswerStopsTheSplit) {
    struct Case {
        const char* keys;
        int status;
        std::string ending;
    } cases[] = {
        {"y\x03", 255, "\n\nUSER EXIT: Process cancelled by user.\n"},
        {"Y\x1c", 255, "\n\nUSER EXIT: Process cancelled by user.\n"},
        {"yes\x03", 255, "\n\nUSER EXIT: Process cancelled by user.\n"},
        {"y\x1a"
         "z",
         0, "\n\nDone.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        session.type(c.keys);
        EXPECT_EQ(session.waitExit(), c.status);
        std::string out = session.output();
        ASSERT_GE(out.size(), c.ending.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.ending.size()), c.ending) << out;
        EXPECT_EQ(out.substr(0, Question.size() + 2), Question + "Y\n");
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// Another reader of the terminal in the same process group (a cat the shell left running) takes
// the keys typed at the prompt before the program can: a key it took first is no end of the
// terminal's input, and never holds the prompt in a read where no signal reaches it. Once that
// reader is gone the prompt takes its answer; while it reads, SIGTERM still ends the prompt.
TEST_F(SharedTerminal, AnotherReaderOfTheTerminalDoesNotEndThePrompt) {
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls, Probe::ProcessStates}))
        GTEST_SKIP() << missing;
    for (int signal : {0, SIGTERM}) {
        SCOPED_TRACE(signal == 0 ? "answered" : "SIGTERM");
        freshSource();
        TerminalSession session;
        const std::string script = "cat </dev/tty >/dev/null & echo \"[cat $!]\"; exec \"$0\" \"$@\"";
        ASSERT_TRUE(session.start(inShell(script, {"s", "/S10"}), folder.path()));
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        pid_t reader = static_cast<pid_t>(figureAfter(session, "[cat "));
        ASSERT_GT(reader, 0);
        for (int i = 0; i < 20; ++i) {
            long long read = session.bytesRead();
            session.type("x");
            // The program woke for the key and waits again.
            ASSERT_TRUE(session.waitForKeyRead(read)) << "the prompt ended";
            // The next key comes a moment later, as typed: a typing rate, not a wait.
            pause(2);
        }
        if (signal != 0) {
            session.signal(signal);
            EXPECT_EQ(session.waitExit(), 128 + signal) << "held in a read";
            kill(reader, SIGKILL);
        } else {
            kill(reader, SIGKILL);
            waitUntilEnded(reader);
            session.type("y");
            EXPECT_EQ(session.waitExit(), 0);
            std::string out = session.output();
            EXPECT_EQ(out.substr(out.find(Question)), Question + "Y\n" + smallSplitOutput());
        }
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// A job suspended at its prompt, after the prompt made the terminal raw, and left in the
// background ends on a shell's kill, the signal and then SIGCONT: the terminal is made raw again
// only with that signal let in, so that the program is not suspended again on the continue.
// Suspended by SIGTSTP, it has put the terminal back first; by SIGSTOP, which it cannot catch,
// the terminal stays raw (dash leaves it so), and the program puts it back from the background
// on its way out, which must not suspend it again.
TEST_F(SharedTerminal, AJobSuspendedAtItsPromptEndsWhenKilled) {
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    if (const char* missing = probeMissing({Probe::WaitingCalls, Probe::ProcessStates})) GTEST_SKIP() << missing;
    for (int suspension : {SIGTSTP, SIGSTOP}) {
        SCOPED_TRACE(strsignal(suspension));
        TerminalSession session;
        pid_t program = startAsJob(session,
                                   "\"$0\" \"$@\" & echo \"[pid $!]\"; fg %1 >/dev/null; echo '[suspended]'; "
                                   "read go; wait %1; echo \"[status $?]\"");
        ASSERT_GT(program, 0);
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        ASSERT_TRUE(waitsAtItsPrompt(program));
        signalProgram(program, suspension);
        ASSERT_TRUE(session.waitFor("[suspended]"));
        ASSERT_EQ(processState(program), "T");
        signalProgram(program, SIGTERM);
        signalProgram(program, SIGCONT);
        const std::string left = waitUntilEnded(program);
        EXPECT_EQ(left, "") << "still running or stopped after the kill";
        if (!left.empty()) kill(program, SIGKILL);
        session.type("\n");
        EXPECT_TRUE(session.waitFor("[status 143]")) << session.output();
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// A fault of the program's own inside a key read, where the prompt's recorded signals are
// blocked, still puts the terminal back before it ends the program.
TEST_F(SharedTerminal, AFaultInAKeyReadLeavesTheTerminalAsFound) {
    struct sigaction found {};
    sigaction(SIGSEGV, nullptr, &found);
    if ((found.sa_flags & SA_SIGINFO) != 0 || found.sa_handler != SIG_DFL)
        GTEST_SKIP() << "a sanitizer's runtime holds SIGSEGV";
    if (const char* missing = probeMissing({Probe::FaultShim})) GTEST_SKIP() << missing;
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = {std::string("LD_PRELOAD=") + faultShimPath(), "FAULT_SHIM_PATH=/dev/tty",
                           "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=1", "FAULT_SHIM_FAULT=1"};
    std::vector<std::string> argv = programCommand();
    argv.insert(argv.end(), {"s", "/S10"});
    ASSERT_TRUE(session.start(argv, folder.path(), setting));
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    session.type("x");
    EXPECT_EQ(session.waitExit(), 128 + SIGSEGV);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

// A key typed right after the answer stops the split only where the settings found make it a
// signal, as they would a moment later: with the terminal's quit key undefined (its character
// _POSIX_VDISABLE, NUL on Linux) a NUL is no quit key, and with the signal keys off (stty -isig)
// Ctrl+C, Ctrl+\ and Ctrl+Z are only keys. The split runs to its end.
TEST_F(SharedTerminal, AKeyTypedAfterTheAnswerStopsOnlyWhereItIsASignal) {
    struct Case {
        const char* settings;
        std::string keys;
    } cases[] = {
        {"quit undef", std::string("y\0", 2)},
        {"-isig", "y\x03"},
        {"-isig", "y\x1c"},
        {"-isig", "y\x1a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " " + testing::PrintToString(c.keys));
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(session.start(inShell(std::string("stty ") + c.settings + "; exec \"$0\" \"$@\"", {"s", "/S10"}),
                                  folder.path()));
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        session.type(c.keys);
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
    }
}

// Keys typed before the program asks (type-ahead while the shell was still busy) never answer
// the question; a key typed once it shows does.
TEST_F(SharedTerminal, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell("echo '[ready]'; read go; exec \"$0\" \"$@\"", {"s", "/S10"}), folder.path()));
    ASSERT_TRUE(session.waitFor("[ready]"));
    // The shell's read takes the first line; the second waits for the program.
    session.type("\nyy\n");
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    ASSERT_TRUE(session.waitForKeyRead(0));
    EXPECT_EQ(session.inputWaiting(), 0) << "the keys typed ahead were not thrown away";
    session.type("n");
    EXPECT_EQ(session.waitExit(), 255);
    std::string out = session.output();
    EXPECT_EQ(out.substr(out.find(Question)), Question + NotConfirmed);
}

}  // namespace
