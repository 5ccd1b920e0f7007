// Where the prompt finds its console: skipped by /F, refused without one or beyond the
// descriptor set, ended by the end of the terminal's input, shown on the terminal when standard
// output goes elsewhere, never the source, and the terminal left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "expected_text.h"
#include "platform/posix/system_facilities.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

class PromptConsole : public Terminal {};

TEST_F(PromptConsole, ForceSkipsThePrompt) {
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.output(), smallSplitOutput());
}

TEST_F(PromptConsole, WithoutAConsoleThePromptStopsAtOnce) {
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.timeoutSeconds = 10;
    ProgramResult result = runKavrenProgram({"s", "/S10"}, setting);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, Question +
                              "\nERROR: No console to confirm the split; use /F to split without confirmation.\n"
                              "\nExecution not confirmed.\n");
    EXPECT_TRUE(parts().empty());
}

// Every descriptor below the terminal's is taken when the program opens the terminal for its
// prompt. A wait by ppoll takes the terminal's descriptor where it is; pselect takes the last one
// its descriptor set holds, FD_SETSIZE - 1, and beyond that the portable build must say that
// nobody can confirm rather than write past its descriptor set.
TEST_F(PromptConsole, ATerminalOpenedAboveTheDescriptorSetIsAskedOrRefused) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    struct Case {
        const char* what;
        int terminal;  // the descriptor the terminal gets
        bool asked;
    } cases[] = {
        {"the set's last descriptor", FD_SETSIZE - 1, true},
        {"the first beyond the set", FD_SETSIZE, KAVREN_HAVE_PPOLL != 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        const std::string script = "ulimit -n " + std::to_string(FD_SETSIZE * 2) + " || exit 99; i=3; while [ $i -lt " +
                                   std::to_string(c.terminal) +
                                   " ]; do eval \"exec $i</dev/null\" || exit 98; i=$((i+1)); done; exec \"$0\" \"$@\"";
        std::vector<std::string> argv = inShell(script, {"s", "/S10"});
        argv[0] = "/bin/bash";
        TerminalSession session;
        ASSERT_TRUE(session.start(argv, folder.path()));
        ASSERT_TRUE(session.waitFor(Question));
        if (c.asked) {
            ASSERT_TRUE(session.waitForRawMode());
            session.type("y");
            EXPECT_EQ(session.waitExit(), 0);
            EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
            EXPECT_EQ(parts().size(), 5u);
        } else {
            EXPECT_EQ(session.waitExit(), 255);
            EXPECT_EQ(session.output(),
                      Question +
                          "\nERROR: No console to confirm the split; use /F to split without confirmation.\n"
                          "\nExecution not confirmed.\n");
            EXPECT_TRUE(parts().empty());
        }
    }
}

// The terminal goes away while the prompt waits. With SIGHUP ignored (as under nohup) the
// program lives on and its key read meets the end of the terminal's input: it must end, not
// ask again for ever.
TEST_F(PromptConsole, TheEndOfTheTerminalsInputEndsThePrompt) {
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell("trap '' HUP; exec \"$0\" \"$@\"", {"s", "/S10"}), folder.path()));
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    session.hangUp();
    EXPECT_EQ(session.waitExit(10000), 255);
    EXPECT_TRUE(parts().empty());
}

// With standard output redirected away from the terminal, the question is still shown on the
// terminal before the program waits for the answer; standard output gets exactly its text.
// Another terminal as standard output is elsewhere too: the keyboard is not its own.
TEST_F(PromptConsole, TheQuestionIsShownWhenTheOutputGoesElsewhere) {
    if (TestingWin32) GTEST_SKIP() << "POSIX terminals: Wine's console is drawn by Wine";
    int otherTerminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(otherTerminal, 0);
    ASSERT_EQ(grantpt(otherTerminal), 0);
    ASSERT_EQ(unlockpt(otherTerminal), 0);
    std::string otherName = ptsname(otherTerminal);
    std::string otherOutput;
    auto readOther = [&]() {
        char chunk[4096];
        struct pollfd waiting = {otherTerminal, POLLIN, 0};
        ssize_t got;
        while (poll(&waiting, 1, 0) > 0 && (got = read(otherTerminal, chunk, sizeof chunk)) > 0)
            otherOutput.append(chunk, static_cast<size_t>(got));
        // The terminal's own "\r\n" back into "\n", as the program wrote it.
        std::string text;
        for (size_t i = 0; i < otherOutput.size(); ++i)
            if (otherOutput.compare(i, 2, "\r\n") != 0) text += otherOutput[i];
        return text;
    };
    struct Case {
        const char* what;
        std::string script;
        bool toTerminal;
    } cases[] = {
        {"to a file", "\"$0\" \"$@\" > out; echo \"[status $?]\"", false},
        {"to a pipe", "\"$0\" \"$@\" | cat > out; echo \"[status $?]\"", false},
        {"to another terminal", "\"$0\" \"$@\" > " + otherName + "; echo \"[status $?]\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        auto standardOutput = [&]() { return c.toTerminal ? readOther() : readWholeFile(folder / "out"); };
        TerminalSession session;
        ASSERT_TRUE(session.start(inShell(c.script, {"s", "/S10"}), folder.path()));
        ASSERT_TRUE(session.waitFor("(Y/N)")) << "the question is not on the terminal";
        ASSERT_TRUE(session.waitForRawMode());
        // Written out before the wait, not only at the exit.
        waitUntil([&] { return standardOutput() == Question; }, 5000);
        EXPECT_EQ(standardOutput(), Question);
        session.type("y");
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_NE(session.output().find("[status 0]"), std::string::npos);
        EXPECT_EQ(standardOutput(), Question + "Y\n" + smallSplitOutput(c.toTerminal));
        EXPECT_EQ(parts().size(), 5u);
    }
    close(otherTerminal);
}

// The console itself as the source would wait for keys in its first read: it is refused as no
// file, and nothing is created.
TEST_F(PromptConsole, TheConsoleIsNoSource) {
    const std::string console = TestingWin32 ? "CON" : "/dev/tty";
    TerminalSession session;
    ASSERT_TRUE(start(session, {console, "out", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(20000), 255);
    EXPECT_EQ(session.output(), "\n\n\nCANNOT OPEN FILE: Error opening file '" + console + "' (" +
                                    systemText(SystemError::NotAFile) + ").\n");
    EXPECT_TRUE(namesStartingWith(folder.path(), "out").empty());
}

TEST_F(PromptConsole, TheTerminalIsLeftAsItWasFound) {
    struct Case {
        const char* what;
        const char* key;
        int signal;
        int status;
    } cases[] = {
        {"yes", "y", 0, 0},
        {"no", "n", 0, 255},
        {"SIGTERM at the prompt", "", SIGTERM, 128 + SIGTERM},
        {"SIGHUP at the prompt", "", SIGHUP, 128 + SIGHUP},
        {"SIGINT at the prompt", "", SIGINT, 128 + SIGINT},
        // Any other signal that ends the program, on POSIX (Wine keeps some for itself).
        {"SIGUSR1 at the prompt", "", SIGUSR1, 128 + SIGUSR1},
        {"SIGALRM at the prompt", "", SIGALRM, 128 + SIGALRM},
        {"SIGRTMIN at the prompt", "", SIGRTMIN, 128 + SIGRTMIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool anyOtherSignal = c.signal == SIGUSR1 || c.signal == SIGALRM || c.signal == SIGRTMIN;
        if (TestingWin32 && anyOtherSignal) continue;
        for (const std::string& name : parts()) std::filesystem::remove(folder / name);
        TerminalSession session;
        ASSERT_TRUE(start(session, {"s", "/S10"}));
        ASSERT_TRUE(session.waitFor(Question));
        const struct termios& before = session.initialSettings();
        ASSERT_TRUE((before.c_lflag & ICANON) != 0);
        ASSERT_TRUE(session.waitForRawMode());
        if (c.signal != 0)
            session.signal(c.signal);
        else
            session.type(c.key);
        // Under Wine SIGINT is Ctrl+C, which the prompt ignores, as it ignores the key on Windows
        // (CtrlCAtTheWin32PromptIsIgnored): the question is answered after it.
        bool ignored = TestingWin32 && c.signal == SIGINT;
        if (ignored) session.type("n");
        EXPECT_EQ(session.waitExit(), ignored ? 255 : c.status);
        EXPECT_TRUE(sameSettings(session.settings(), before));
    }
}

}  // namespace
