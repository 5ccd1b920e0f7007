// Signals at the prompt, and the terminal put back whatever comes: every signal that ends the
// program, a fault of its own while its recorded signals are blocked, a put-back that the
// terminal refuses or that a signal interrupts, and the signal keys typed with the answer when
// one of them is found ignored.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "platform/posix/stop_grace.h"
#include "split_program.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"

namespace {

class PromptSignals : public Terminal {
protected:
    void SetUp() override {
        if (TestingWin32) GTEST_SKIP() << "POSIX signals at a POSIX terminal";
        Terminal::SetUp();
    }

    // The fault shim preloaded, set up by its variables, watching the terminal.
    static TerminalSetting onTheTerminal(std::vector<std::string> shimSettings) {
        shimSettings.push_back("FAULT_SHIM_PATH=/dev/tty");
        TerminalSetting setting;
        setting.environment = withFaultShim(std::move(shimSettings));
        return setting;
    }

    // A sanitizer's runtime (the test's, as the program's) keeps some faults for itself.
    static bool heldBySanitizer(int signal) {
        struct sigaction found {};
        sigaction(signal, nullptr, &found);
        return (found.sa_flags & SA_SIGINFO) != 0 || found.sa_handler != SIG_DFL;
    }

    // Every signal whose default ends the program and that the program does not ignore, up to
    // the last real-time one: all but those that cannot be caught, those that suspend or go on,
    // those the program ignores for the whole run, and the numbers that the C library keeps for
    // itself, which cannot even be looked up.
    static std::vector<int> signalsThatEndTheProgram() {
        const int goOnOrSuspend[] = {SIGKILL, SIGSTOP, SIGTSTP,  SIGTTIN, SIGTTOU, SIGCONT,
                                     SIGCHLD, SIGURG,  SIGWINCH, SIGPIPE, SIGXFSZ};
        std::vector<int> ending;
        for (int signal = 1; signal <= SIGRTMAX; ++signal) {
            bool left = heldBySanitizer(signal);
            for (int other : goOnOrSuspend) left = left || other == signal;
            struct sigaction found {};
            if (!left && sigaction(signal, nullptr, &found) == 0) ending.push_back(signal);
        }
        return ending;
    }
};

// Each of them, the first and the last number included, puts the terminal back before it ends
// the program, as the program would have ended without a prompt.
TEST_F(PromptSignals, EverySignalThatEndsTheProgramPutsTheTerminalBack) {
    const std::vector<int> signals = signalsThatEndTheProgram();
    ASSERT_FALSE(signals.empty());
    EXPECT_EQ(signals.back(), SIGRTMAX);
    for (int signal : signals) {
        SCOPED_TRACE(std::to_string(signal) + " " + strsignal(signal));
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        session.signal(signal);
        EXPECT_EQ(session.waitExit(), 128 + signal);
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        EXPECT_TRUE(parts().empty());
    }
}

// A fault of the program's own while the prompt's recorded signals are blocked (in the put-back
// after the answer, or after a signal that ends the program) still puts the terminal back before
// it ends the program: a fault whose signal is blocked would end it at once, with the terminal
// raw. The put-back that faults is made once more by the fault's handler.
TEST_F(PromptSignals, AFaultWhileTheSignalsAreBlockedPutsTheTerminalBack) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        const char* key;  // the answer, or none
        int signal;       // sent at the prompt instead
    } ways[] = {
        {"after the answer", "n", 0},
        {"after SIGTERM", "", SIGTERM},
    };
    for (int fault : {SIGSEGV, SIGFPE, SIGBUS, SIGILL}) {
        if (heldBySanitizer(fault)) continue;
        for (const Case& c : ways) {
            SCOPED_TRACE(std::string(strsignal(fault)) + " " + c.what);
            TerminalSession session;
            ASSERT_TRUE(startAtThePrompt(session, onTheTerminal({"FAULT_SHIM_CALL=restore", "FAULT_SHIM_AT=1",
                                                                 "FAULT_SHIM_FAULT=" + std::to_string(fault)})));
            if (c.signal != 0)
                session.signal(c.signal);
            else
                session.type(c.key);
            EXPECT_EQ(session.waitExit(), 128 + fault);
            EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        }
    }
}

// A put-back that the terminal refuses (an error of the device, a change it does not permit)
// is given up, and the program ends as it would have; one that a signal interrupts is made
// again, and the terminal is put back.
TEST_F(PromptSignals, ARefusedPutBackEndsAndAnInterruptedOneIsMadeAgain) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    struct Case {
        int error;
        bool every;       // every put-back fails, or the first alone
        const char* key;  // the answer, or none
        int signal;       // sent at the prompt instead
        int status;
    } cases[] = {
        {EIO, true, "n", 0, 255},
        {EPERM, true, "", SIGTERM, 128 + SIGTERM},
        {EINTR, false, "n", 0, 255},
        {EINTR, false, "", SIGTERM, 128 + SIGTERM},
        {EINTR, false, "", SIGHUP, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strerror(c.error)) + (c.every ? ", every time, " : ", once, ") +
                     (c.signal != 0 ? strsignal(c.signal) : c.key));
        std::vector<std::string> shim = {"FAULT_SHIM_CALL=restore", "FAULT_SHIM_AT=1",
                                         "FAULT_SHIM_ERRNO=" + std::to_string(c.error)};
        if (c.every) shim.push_back("FAULT_SHIM_EVERY=1");
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session, onTheTerminal(shim)));
        if (c.signal != 0)
            session.signal(c.signal);
        else
            session.type(c.key);
        EXPECT_EQ(session.waitExit(20000), c.status) << "the put-back is tried for ever";
        if (!c.every) {
            EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
        }
    }
}

// With SIGINT or SIGQUIT found ignored, its key typed right after the answer does nothing, as it
// would have done nothing during the split; but it hides no other: the other key typed with it,
// before it or after it, stops the split.
TEST_F(PromptSignals, ASignalKeyTypedWithTheAnswerCountsWhenTheOtherIsIgnored) {
    const std::string stopped = "\n\nUSER EXIT: Process cancelled by user.\n";
    const std::string done = "\n\nDone.\n";
    struct Case {
        const char* ignored;  // the shell's name of the signal found ignored
        const char* keys;
        int status;
        const std::string& ending;
    } cases[] = {
        {"INT", "y\x03\x1c", 255, stopped},  {"INT", "y\x1c\x03", 255, stopped}, {"INT", "y\x03", 0, done},
        {"QUIT", "y\x1c\x03", 255, stopped}, {"QUIT", "y\x1c", 0, done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ignored) + " ignored, " + testing::PrintToString(std::string(c.keys)));
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(session.start(inShell(std::string("trap '' ") + c.ignored + "; exec \"$0\" \"$@\"", {"s", "/S10"}),
                                  folder.path()));
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        session.type(c.keys);
        EXPECT_EQ(session.waitExit(), c.status);
        std::string out = session.output();
        EXPECT_EQ(out.substr(out.find(Question)), Question + "Y\n" + out.substr(out.find("\n" + ProgressStart)));
        ASSERT_GE(out.size(), c.ending.size()) << out;
        EXPECT_EQ(out.substr(out.size() - c.ending.size()), c.ending) << out;
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// A signal blocked when the program starts stays blocked for the whole run, as one found ignored
// stays ignored: SIGINT left pending by whoever started the program, or its key typed with the
// answer, does not stop the split.
TEST_F(PromptSignals, ASignalFoundBlockedStaysBlocked) {
    struct Case {
        const char* what;
        bool pending;
        const char* keys;
    } cases[] = {
        {"pending", true, "y"},
        {"its key typed with the answer", false, "y\x03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        TerminalSetting setting;
        setting.blockedSignals = {SIGINT};
        if (c.pending) setting.pendingSignals = {SIGINT};
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session, setting));
        session.type(c.keys);
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
        EXPECT_EQ(parts(), (std::vector<std::string>{"s_1", "s_2", "s_3", "s_4", "s_5"}));
        EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    }
}

// The terminal closed while the question waits (a window closed, a line dropped) ends the program
// as SIGHUP would, by the disposition found: with SIGHUP at its default the program is ended by
// it, and only with SIGHUP found ignored or blocked (where it would stay pending) is there no
// console to confirm with. The kernel sends
// SIGHUP to the session's leader alone, here a shell that outlives the hang-up to tell the
// program's status, so the program sees nothing but the terminal's hang-up.
TEST_F(PromptSignals, TheTerminalClosedAtThePromptEndsAsAHangUp) {
    struct Case {
        const char* before;
        int status;
    } cases[] = {
        {"", 128 + SIGHUP},
        {"trap '' HUP; ", 255},
        {"env --block-signal=HUP ", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        if (strstr(c.before, "--block-signal") != nullptr && !envBlocksSignals())
            GTEST_SKIP() << "needs an env that blocks a signal (--block-signal)";
        freshSource();
        const std::string status = folder / "status";
        TerminalSession session;
        ASSERT_TRUE(session.start(
            inShell(std::string("trap : HUP; ") + c.before + "\"$0\" \"$@\"; echo $? >" + status, {"s", "/S10"}),
            folder.path()));
        ASSERT_TRUE(session.waitFor(Question));
        ASSERT_TRUE(session.waitForRawMode());
        session.hangUp();
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_EQ(readWholeFile(status), std::to_string(c.status) + "\n");
        EXPECT_TRUE(parts().empty());
    }
}

// The interrupt key typed with the answer is a stop of its own, with its grace time: with the
// source's close held for ever, as the kernel may hold one (the split sees the stop before its
// first read, and closes the source), the grace end ends the program without its report, as it
// would after the same key typed a moment later.
TEST_F(PromptSignals, AStopTypedWithTheAnswerHasItsGraceTime) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    TerminalSetting setting;
    setting.environment =
        withFaultShim({"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=close", "FAULT_SHIM_AT=1", "FAULT_SHIM_HOLD=1"});
    TerminalSession session;
    ASSERT_TRUE(startAtThePrompt(session, setting));
    session.type("y\x03");
    EXPECT_EQ(session.waitExit(StopGraceSeconds * 1000 * 6), 255) << "the grace time was not counted";
    EXPECT_EQ(session.output().find("USER EXIT"), std::string::npos) << session.output();
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
}

}  // namespace
