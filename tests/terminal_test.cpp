// The console safeguards in a pseudo-terminal: the prompt, Ctrl+C and the other stopping
// signals during a split, the key drain, and the terminal left as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "long_source.h"
#include "platform/posix/console_keys.h"
#include "platform/posix/system_facilities.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "test_data.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

TEST_F(Terminal, YesProceedsAndNoStops) {
    struct Case {
        const char* key;
        bool proceeds;
    } cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"N", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        // Under Wine the terminal's settings are those of Wine's console, which keeps ISIG
        // on (see OtherKeysAreIgnoredAtThePrompt); Windows has no terminal settings to check.
        if (!TestingWin32) {
            struct termios raw = session.settings();
            EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
            EXPECT_EQ(raw.c_iflag & IXON, 0u);
        }
        session.type(c.key);
        int status = session.waitExit();
        if (c.proceeds) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
            EXPECT_EQ(parts().size(), 5u);
        } else {
            EXPECT_EQ(status, 255);
            EXPECT_EQ(session.output(), Question + NotConfirmed);
            EXPECT_TRUE(parts().empty());
        }
    }
}

// Each of these is ignored; a sequence whose last byte is y or n (keypad 9 and the keypad
// point in application mode, a status report, an Alt combination) must not pass for an
// answer, so the answer that follows is the only one taken. Every key arrives one byte at a
// time, a few milliseconds apart, as over a slow link: a sequence is still one key. The last
// key is Ctrl+V, which the terminal must not take as its literal-next key: it is ignored like
// any other, and the answer typed right after it is taken as itself.
TEST_F(Terminal, OtherKeysAreIgnoredAtThePrompt) {
    std::vector<std::string> ignored = {
        "a",      "Q",        "7",         "0",      "\r", "\x13",
        "\x1b",                                       // a lone Esc
        "\x1b[A", "\x1b[B",   "\x1b[C",    "\x1b[D",  // arrows
        "\x1b[H", "\x1b[F",   "\x1b[1;5C",            // Home, End, Ctrl+Right
        "\x1bOP", "\x1b[15~", "\x1b[24~",             // function keys
        "\x1bOM",                                     // keypad Enter in application mode
    };
    // Keypad 9 and point in application mode, a status report ("\x1b[0n", what a terminal
    // answers to a status request), Alt+Y and Alt+N. Skipped on Wine: its console does not
    // know some of these sequences and hands on their last byte, y or n, as a key; Windows'
    // console gives keypad keys as their own codes.
    if (!TestingWin32) ignored.insert(ignored.end(), {"\x1bOy", "\x1bOn", "\x1b[0n", "\x1by", "\x1bN"});
    // Ctrl+C, Ctrl+\ and Ctrl+Z. Skipped on Wine: its console keeps the terminal's signal
    // keys on, so at the prompt they become SIGINT, SIGQUIT and SIGTSTP, which end or stop
    // Wine, where Windows' _getch reads them as the codes 3, 28 and 26.
    if (!TestingWin32) ignored.insert(ignored.end(), {"\x03", "\x1c", "\x1a"});
    // Ctrl+@ (a NUL byte) is an extended key of its own, 0 and 3, as on the Win32 console: the
    // answer typed after it must not be taken for its second code.
    if (!TestingWin32) ignored.push_back(std::string(1, '\0'));
    ignored.push_back("\x16");  // Ctrl+V
    // Wine's console reads the terminal for the program, with timing of its own: there the keys
    // are typed whole, and the test can only give the console time.
    const int byteGapMs = TestingWin32 ? 0 : SlowLinkByteGapMs;
    struct Case {
        const char* answer;
        std::string ending;
    } cases[] = {{"n", NotConfirmed}, {"y", "Y\n" + smallSplitOutput()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        long long read = session.bytesRead();
        ASSERT_TRUE(TestingWin32 || read >= 0) << "the bytes the program read are not known";
        // Each key is typed once the prompt waits for it: not between two key reads, where the
        // terminal has its own settings and would echo it, and after a lone Esc not before the
        // wait for more has passed, so that the key is not taken for the rest of a sequence.
        // Under Wine the program's wait for a key is inside the Wine server, where nothing of the
        // program shows it: there the console gets a fixed time instead (design.md, Tests).
        for (size_t i = 0; i < ignored.size(); ++i) {
            if (TestingWin32) {
                if (i > 0) pause(ignored[i - 1] == "\x1b" ? 300 : 20);
            } else {
                ASSERT_TRUE(session.waitForNewKeyRead(read)) << "no key read waits before key " << i;
            }
            session.typeSlowly(ignored[i], byteGapMs);
            read += static_cast<long long>(ignored[i].size());
        }
        if (TestingWin32) {
            pause(200);
        } else {
            ASSERT_TRUE(session.waitForNewKeyRead(read)) << "the prompt no longer waits for a key";
        }
        EXPECT_TRUE(parts().empty());
        session.type(c.answer);
        session.waitExit();
        // What a key taken or echoed would have printed comes before what the answer prints.
        EXPECT_EQ(session.output(), Question + c.ending) << "a key was taken or echoed";
        freshSource();
    }
}

// Keys and Ctrl+C typed fast, a fraction of a millisecond apart: each one reaches the prompt as
// a key, none meets the terminal in its own settings (where Ctrl+C would end the program and a
// letter would be echoed).
TEST_F(Terminal, KeysAndCtrlCTypedFastAreAllKeysOfOnePrompt) {
    if (TestingWin32) GTEST_SKIP() << "Wine's console keeps the terminal's signal keys: there Ctrl+C ends Wine";
    TerminalSession session;
    ASSERT_TRUE(startAtThePrompt(session));
    long long read = session.bytesRead();
    ASSERT_GE(read, 0) << "the bytes the program read are not known";
    constexpr int Pairs = 300;
    for (int i = 0; i < Pairs; ++i) {
        session.type("a");
        session.type("\x03");
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(session.waitForNewKeyRead(read + 2 * Pairs)) << "the prompt no longer waits for a key";
    session.type("n");
    EXPECT_EQ(session.waitExit(), 255);
    EXPECT_EQ(session.output(), Question + NotConfirmed) << "a key was taken or echoed";
}

// What a terminal sends that no key press made (its strings and reports), and the sequences of
// keys, are each one key that answers nothing, however long, even when a letter that answers
// stands in them: the answer typed after them is the only one. A byte of a sequence that does
// not come within the wait for it ends the sequence, so Alt+] cannot swallow the key after it.
// The answer is typed once the program waits for a new key, with no time limit: a sequence that
// is whole, or whose wait for the next byte is over.
TEST_F(Terminal, TerminalStringsAndReportsAreOneKeyEach) {
    if (TestingWin32) GTEST_SKIP() << "Wine's console reads the terminal's sequences its own way";
    const std::string longParameters(25, '1');
    struct Case {
        const char* what;
        std::string typed;
        const char* after;  // the answer typed then
        std::string ending;
    } cases[] = {
        {"an OSC string ending in BEL", "\x1b]0;titley\x07", "n", NotConfirmed},
        {"an OSC string ending in ST", "\x1b]2;Yes\x1b\\", "n", NotConfirmed},
        {"a DCS string", "\x1bP1$r0;y\x1b\\", "n", NotConfirmed},
        {"an APC string", "\x1b_Gi=1;y\x1b\\", "n", NotConfirmed},
        {"a PM string", "\x1b^y\x07", "n", NotConfirmed},
        {"an SOS string", "\x1bXn\x1b\\", "y", "Y\n" + smallSplitOutput()},
        {"a CSI of 25 parameter digits", "\x1b[" + longParameters + "Y", "n", NotConfirmed},
        {"an X10 mouse report at column 57", "\x1b[M Y!", "n", NotConfirmed},
        {"an X10 mouse report in UTF-8 at row 57", "\x1b[M \xc2\x84Y", "n", NotConfirmed},
        {"an SGR mouse report", "\x1b[<0;89;78M\x1b[<0;89;78m", "y", "Y\n" + smallSplitOutput()},
        {"Delete and y at once", "\x1b[3~y", "", "Y\n" + smallSplitOutput()},
        {"Alt+] and y after the wait", "\x1b]", "y", "Y\n" + smallSplitOutput()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        long long read = session.bytesRead();
        ASSERT_GE(read, 0);
        ASSERT_TRUE(session.waitForKeyRead(read));
        session.type(c.typed);
        if (*c.after == '\0') {
            EXPECT_EQ(session.waitExit(10000), 0);
            EXPECT_EQ(session.output(), Question + c.ending);
            continue;
        }
        ASSERT_TRUE(session.waitForNewKeyRead(read + static_cast<long long>(c.typed.size())))
            << "the sequence was taken for an answer";
        session.type(c.after);
        session.waitExit(10000);
        EXPECT_EQ(session.output(), Question + c.ending) << "the sequence was taken for an answer";
    }
}

// Signals at the prompt that do not end the program leave it waiting raw: a resized window
// (SIGWINCH), and a continue (SIGCONT) in the middle of an escape sequence, whose wait for its
// next byte goes on.
TEST_F(Terminal, SignalsThatDoNotEndTheProgramLeaveThePromptAsItWas) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals";
    {
        SCOPED_TRACE("a resized window, then y");
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        long long read = session.bytesRead();
        session.signal(SIGWINCH);
        ASSERT_TRUE(session.waitForSignalTaken(SIGWINCH));
        ASSERT_TRUE(session.waitForKeyRead(read));
        EXPECT_EQ(session.settings().c_lflag & (ICANON | ECHO), 0u) << "the terminal is no longer raw";
        session.type("y");
        EXPECT_EQ(session.waitExit(10000), 0) << "the answer waits for Enter";
        EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
    }
    {
        SCOPED_TRACE("Esc, a continue, then O and y");
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(startAtThePrompt(session));
        long long read = session.bytesRead();
        ASSERT_TRUE(session.waitForKeyRead(read));
        session.type("\x1b");
        ASSERT_TRUE(session.waitForKeyRead(read + 1));
        session.signal(SIGCONT);
        // Taken, and the wait for the sequence's next byte begun again.
        ASSERT_TRUE(session.waitForSignalTaken(SIGCONT));
        ASSERT_TRUE(session.waitForKeyRead(read + 1));
        session.type("Oy");
        ASSERT_TRUE(session.waitForNewKeyRead(read + 3)) << "keypad 9 was taken for an answer";
        session.type("n");
        EXPECT_EQ(session.waitExit(10000), 255);
        EXPECT_EQ(session.output(), Question + NotConfirmed) << "keypad 9 was taken for an answer";
    }
}

// The Win32 key window, as Wine shows it: Wine's console keeps the terminal's signal key, so
// there Ctrl+C at the prompt ends Wine whatever the program does, but its trace shows the modes
// set on the console's input. Each window (the prompt, the drain) turns processed, line and echo
// input off once and puts the mode it found back once at its end; the key reads in between
// (_getch, which turns the mode off for its read and puts back the one it found) keep the
// window's mode, so that processed input is never on while the prompt waits.
TEST_F(Terminal, TheWin32ConsoleModeIsSetOncePerWindow) {
    if (!TestingWin32) GTEST_SKIP() << "the Win32 console's input mode, as Wine traces it";
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = {"WINEDEBUG=trace+console"};
    ASSERT_TRUE(session.start(inShell("exec \"$0\" \"$@\" 2>trace", {"s", "/S10"}), folder.path(), setting));
    ASSERT_TRUE(session.waitFor(Question));
    // A fixed time for Wine's console before each key: the program's wait for it is inside the
    // Wine server, where nothing of the program shows it (design.md, Tests).
    for (const char* key : {"a", "b", "y"}) {
        pause(300);
        session.type(key);
    }
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.output(), Question + "Y\n" + smallSplitOutput());
    // The modes set, in order, leaving out the zero that each _getch sets for its read.
    std::vector<unsigned> modes;
    std::string trace = readWholeFile(folder / "trace");
    const std::string call = "SetConsoleMode (";
    for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) {
        size_t comma = trace.find(',', at);
        unsigned mode = static_cast<unsigned>(strtoul(trace.c_str() + comma + 1, nullptr, 16));
        if (mode != 0) modes.push_back(mode);
    }
    ASSERT_GE(modes.size(), 4u) << trace;
    const unsigned found = modes.back();
    EXPECT_NE(found & 1u, 0u) << "processed input is off outside the windows";
    const unsigned window = found & ~7u;  // without processed, line and echo input
    std::string shape;
    for (unsigned mode : modes) shape += mode == window ? "w" : mode == found ? "F" : "?";
    // Two windows, each set once and then kept by every key read, each put back once.
    EXPECT_TRUE(shape.size() >= 4 && shape.find('?') == std::string::npos && shape[0] == 'w' &&
                std::count(shape.begin(), shape.end(), 'F') == 2 && shape.back() == 'F' &&
                shape.find("Fw") == shape.find('F') && shape.find("wF") != std::string::npos)
        << "the modes set: " << shape;
}

// Under Wine's terminal console Ctrl+C typed at the question is the terminal's signal, which
// Wine gives the program as CTRL_C_EVENT; Windows gives it as the key, code 3, which the prompt
// ignores. Ignored all the same, it must not end the program, which by default Wine ends with
// status 0, the status of a split that succeeded. Wine's trace of the event's dispatch shows it
// has reached the program; the answer comes after it.
TEST_F(Terminal, CtrlCAtTheWin32PromptIsIgnored) {
    if (!TestingWin32) GTEST_SKIP() << "Wine's terminal console; on POSIX Ctrl+C is a key at the prompt";
    TerminalSession session;
    TerminalSetting setting;
    setting.environment = {"WINEDEBUG=warn+seh,trace+console"};
    ASSERT_TRUE(session.start(inShell("exec \"$0\" \"$@\" 2>trace", {"s", "/S10"}), folder.path(), setting));
    // Waits until the trace shows what, while the program runs, for as long as that takes.
    auto waitForTrace = [&](bool (*shows)(const std::string&)) {
        return waitUntil(
            [&] {
                if (shows(readWholeFile(folder / "trace"))) return true;
                session.readOutput(20);
                return false;
            },
            30000);
    };
    // The window is open, its handler in place, once processed input is off: a mode set without
    // it, other than the zero each _getch sets for its read.
    ASSERT_TRUE(waitForTrace([](const std::string& trace) {
        const std::string call = "SetConsoleMode (";
        for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) {
            unsigned long mode = strtoul(trace.c_str() + trace.find(',', at) + 1, nullptr, 16);
            if (mode != 0 && (mode & 1u) == 0) return true;
        }
        return false;
    })) << "the key window never opened";
    session.type("\x03");
    bool delivered =
        waitForTrace([](const std::string& trace) { return trace.find("DBG_CONTROL_C") != std::string::npos; });
    ASSERT_TRUE(delivered) << "Wine never gave the program the event: " << readWholeFile(folder / "trace");
    session.type("n");
    EXPECT_EQ(session.waitExit(), 255);
    EXPECT_EQ(session.output(), Question + NotConfirmed);
    EXPECT_TRUE(parts().empty());
}

// Keys that reach the Win32 console's input as Windows' keyboard gives them, typed by a helper
// into the console of the program it starts: before the program starts, and in one write once the
// prompt's key window is open. A key typed before the question never answers it; a Ctrl+C typed
// with the answer was typed during the split, and stops it.
TEST_F(Terminal, KeysInTheWin32ConsoleInput) {
    if (!TestingWin32) GTEST_SKIP() << "key events of the Win32 console";
    const std::string typist =
        (std::filesystem::path(programCommand().back()).parent_path() / "console_typist.exe").string();
    struct Case {
        const char* what;
        const char* before;
        const char* atPrompt;
        int status;
        std::string ending;
    } cases[] = {
        {"y typed before the question", "y", "n", 255, NotConfirmed},
        {"y and Ctrl+C at once", "-", "y^C", 255, "Y\n" + reportOutput({0}, "USER EXIT: Process cancelled by user.")},
        {"y alone", "-", "y", 0, "Y\n" + smallSplitOutput()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(session.start(
            {programCommand().front(), typist, c.before, c.atPrompt, programCommand().back(), "s", "/S10"},
            folder.path()));
        EXPECT_EQ(session.waitExit(), c.status);
        EXPECT_EQ(session.output(), Question + c.ending);
    }
}

TEST_F(Terminal, ForceSkipsThePrompt) {
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(), 0);
    EXPECT_EQ(session.output(), smallSplitOutput());
}

TEST_F(Terminal, WithoutAConsoleThePromptStopsAtOnce) {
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
TEST_F(Terminal, ATerminalOpenedAboveTheDescriptorSetIsAskedOrRefused) {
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
TEST_F(Terminal, TheEndOfTheTerminalsInputEndsThePrompt) {
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell("trap '' HUP; exec \"$0\" \"$@\"", {"s", "/S10"}), folder.path()));
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    session.hangUp();
    EXPECT_EQ(session.waitExit(10000), 255);
    EXPECT_TRUE(parts().empty());
}

// A split long enough to be stopped: the test stops reading the terminal once it starts, so
// the program waits on its percentage line until the test reads again.
class LongSplit : public Terminal {
protected:
    static constexpr uint32_t PartSize = 3000000;
    static constexpr size_t PartCount = (LongSourceSize + PartSize - 1) / PartSize;
    static std::string data;  // what the shared source starts with

    static void SetUpTestSuite() { data = patternBytes(LongSourceDataBytes, LongSourceSeed); }
    static void TearDownTestSuite() { std::string().swap(data); }

    // The build made the source once (long_source.h); a hard link puts it here without a
    // copy. Across file systems, a symbolic link does, which the program follows.
    void SetUp() override {
        const std::string here = folder / "s";
        if (link(LONG_SOURCE, here.c_str()) != 0) {
            ASSERT_EQ(symlink(LONG_SOURCE, here.c_str()), 0) << strerror(errno);
        }
    }

    // Until the split has written its first part, so that a stop leaves something to compare.
    bool waitForAPart() {
        return waitUntil([this] { return !parts().empty(); }, 10000);
    }

    void expectPartsAreSlicesOfTheSource() {
        EXPECT_EQ(stoppedSplitProblem(folder.path(), parts(), data, PartSize, LongSourceSize), "");
    }
};

std::string LongSplit::data;

TEST_F(LongSplit, StoppingKeysAndSignalsEndItCleanly) {
    struct Case {
        const char* what;
        const char* keys;
        int signal;
        std::string report;
    } cases[] = {
        {"Ctrl+C", "\x03", 0, "USER EXIT: Process cancelled by user."},
        {"Ctrl+\\", "\x1c", 0, "USER EXIT: Process cancelled by user."},
        {"hang-up", "", SIGHUP, "USER EXIT: Process cancelled by user."},
        {"shutdown", "", SIGTERM, "USER EXIT: Process cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Skipped on Wine: Ctrl+\ (SIGQUIT) ends Wine at once, and SIGHUP and SIGTERM end it by
        // the signal; Wine turns none of them into CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT or
        // CTRL_SHUTDOWN_EVENT, which Windows sends for Ctrl+Break, a closed console window
        // and a shutdown. Only Ctrl+C reaches the handler, as CTRL_C_EVENT.
        if (TestingWin32 && std::string(c.what) != "Ctrl+C") continue;
        for (const std::string& name : parts()) std::filesystem::remove(folder / name);
        TerminalSession session;
        ASSERT_TRUE(start(session, {"s", "/S" + std::to_string(PartSize), "/F"}));
        ASSERT_TRUE(session.waitFor(ProgressWords));
        ASSERT_TRUE(waitForAPart());
        if (c.signal != 0)
            session.signal(c.signal);
        else
            session.type(c.keys);
        EXPECT_EQ(session.waitExit(), 255);
        std::string out = session.output();
        EXPECT_EQ(out.substr(out.size() - c.report.size() - 3), "\n\n" + c.report + "\n");
        EXPECT_EQ(out.find("Done."), std::string::npos);
        expectPartsAreSlicesOfTheSource();
    }
}

// Started with SIGINT and SIGHUP ignored (as under nohup), the program leaves them ignored at
// the prompt and during the split: neither ends anything.
TEST_F(LongSplit, SignalsIgnoredAtTheStartStayIgnored) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signal dispositions";
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell("trap '' INT HUP; exec \"$0\" \"$@\"", {"s", "/S" + std::to_string(PartSize)}),
                              folder.path()));
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    session.signal(SIGINT);
    session.signal(SIGHUP);
    session.type("y");
    ASSERT_TRUE(session.waitFor(ProgressWords));
    session.signal(SIGINT);
    session.signal(SIGHUP);
    EXPECT_EQ(session.waitExit(60000), 0);
    EXPECT_NE(session.output().find(Question + "Y\n"), std::string::npos);
    EXPECT_NE(session.output().find("\n\nDone.\n"), std::string::npos);
    EXPECT_EQ(parts().size(), PartCount);
}

TEST_F(LongSplit, KeysTypedDuringTheSplitDoNotReachTheNextReader) {
    // The shell stands for whatever reads the terminal after the program: it shows between
    // the brackets every byte left in the terminal's input.
    std::string script =
        "\"$0\" \"$@\"; stty -icanon min 0 time 5; printf 'NEXT['; dd bs=256 count=1 2>/dev/null; printf ']'";
    TerminalSession session;
    ASSERT_TRUE(session.start(inShell(script, {"s", "/S" + std::to_string(PartSize), "/F"}), folder.path()));
    ASSERT_TRUE(session.waitFor(ProgressWords));
    // Ctrl+D at the start of a line and Ctrl+@ each leave a NUL byte in the terminal's input:
    // the drain must not wait for a second code after it.
    session.type(std::string("hello world\n\x04"
                             "abc") +
                 '\0');
    ASSERT_TRUE(session.waitForInput(12)) << "the keys did not reach the terminal's input";
    EXPECT_EQ(session.waitExit(60000), 0);
    std::string out = session.output();
    EXPECT_NE(out.find("\n\nDone.\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 6), "NEXT[]");
}

// A terminal paused with Ctrl+S holds the percentage line's write; a stopping signal must end
// the program all the same, and the parts stay exact slices. The stop comes once a part is
// written and the write is seen held.
TEST_F(LongSplit, AStopSignalEndsItWhileTheTerminalIsPaused) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals and flow control";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S" + std::to_string(PartSize), "/F"}));
    ASSERT_TRUE(session.waitFor(ProgressWords));
    ASSERT_TRUE(waitForAPart());
    // Ctrl+S, and an Enter whose line shows in the terminal's input once the terminal has
    // taken both.
    session.type("\x13\n");
    ASSERT_TRUE(session.waitForInput(1)) << "the terminal did not take the keys";
    ASSERT_TRUE(session.waitForHeldWrite()) << "the paused terminal does not hold the percentage line";
    session.signal(SIGTERM);
    EXPECT_EQ(session.waitExit(10000), 255) << "the program did not end while the terminal was paused";
    session.type("\x11");  // Ctrl+Q
    EXPECT_EQ(session.output().find("Done."), std::string::npos);
    expectPartsAreSlicesOfTheSource();
}

// A storm of continues while keys are typed at the prompt (a CPU limiter stops and continues
// the program a hundred times a second): after y the split runs on the terminal as it was found,
// with no descriptor of it left open, so that Ctrl+C stops the split.
TEST_F(LongSplit, AStormOfContinuesAtThePromptLeavesTheSplitCookedAndStoppable) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S" + std::to_string(PartSize)}));
    ASSERT_TRUE(session.waitFor(Question));
    ASSERT_TRUE(session.waitForRawMode());
    std::atomic<bool> storming{true};
    std::thread storm([&] {
        while (storming) {
            session.signal(SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Typed at a rate of their own, a millisecond apart, during the storm.
    for (int i = 0; i < 200; ++i) {
        session.type("a");
        pause(1);
    }
    storming = false;
    storm.join();
    session.type("y");
    ASSERT_TRUE(session.waitFor(ProgressWords));
    ASSERT_TRUE(waitForAPart());
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings())) << "the split runs on a raw terminal";
    EXPECT_TRUE(session.terminalDescriptors().empty()) << "a descriptor of the terminal is left open";
    session.type("\x03");
    EXPECT_EQ(session.waitExit(), 255);
    std::string out = session.output();
    EXPECT_EQ(out.substr(out.find("Y\n")), "Y\n" + out.substr(out.find("\n" + ProgressStart)));
    const std::string report = "\n\nUSER EXIT: Process cancelled by user.\n";
    ASSERT_GE(out.size(), report.size());
    EXPECT_EQ(out.substr(out.size() - report.size()), report);
    EXPECT_TRUE(sameSettings(session.settings(), session.initialSettings()));
    expectPartsAreSlicesOfTheSource();
}

// After a stop request the keys typed meanwhile are thrown away at once, and the drain ends
// while keys keep coming: the report comes, typed during all of it. Keys come from before the
// stop, in lines, so that the terminal's input is counted alike cooked or raw, and never by a
// write that waits.
TEST_F(LongSplit, TheDrainEndsWhileKeysKeepComing) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S" + std::to_string(PartSize), "/F"}));
    ASSERT_TRUE(session.waitFor(ProgressWords));
    ASSERT_TRUE(waitForAPart());
    const std::string line = std::string(1023, 'k') + "\n";
    session.type(line + line);
    ASSERT_TRUE(session.waitForInput(2048)) << "the keys did not reach the terminal's input";
    session.signal(SIGTERM);
    const std::string report = "\n\nUSER EXIT: Process cancelled.\n";
    waitUntil(
        [&] {
            if (session.output().find(report) != std::string::npos) return true;
            if (session.inputWaiting() < 2048) session.typeWithoutWaiting(line);
            session.readOutput(5);
            return false;
        },
        30000);
    EXPECT_NE(session.output().find(report), std::string::npos) << "the drain lasted as long as the typing";
    EXPECT_EQ(session.waitExit(), 255);
    expectPartsAreSlicesOfTheSource();
}

// On a terminal the percentage line is written only when its text changes: each figure once,
// in order, from 0 to 100.
TEST_F(LongSplit, OnATerminalEachPercentageIsWrittenOnce) {
    if (TestingWin32) GTEST_SKIP() << "Wine's console draws the terminal itself; its standard output here is a pipe";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "/S" + std::to_string(PartSize), "/F"}));
    EXPECT_EQ(session.waitExit(60000), 0);
    const std::string out = session.output();
    std::vector<int> figures = progressFigures(out);
    std::vector<int> each(101);
    for (int i = 0; i <= 100; ++i) each[static_cast<size_t>(i)] = i;
    EXPECT_EQ(figures, each);
    EXPECT_EQ(out.substr(out.size() - 8), "\n\nDone.\n");
}

// With standard output redirected away from the terminal, the question is still shown on the
// terminal before the program waits for the answer; standard output gets exactly its text.
// Another terminal as standard output is elsewhere too: the keyboard is not its own.
TEST_F(Terminal, TheQuestionIsShownWhenTheOutputGoesElsewhere) {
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

// Stopped at the prompt and continued with fg, after the shell has put back its own settings,
// the program makes the terminal raw again: the answer is neither echoed nor waits for Enter.
// SIGTSTP is a stop the program sees coming, and it leaves the terminal as it found it while it
// is stopped; SIGSTOP is one it does not. With SIGCONT ignored, the continue is seen only where
// the SIGTSTP stopped the program.
TEST_F(Terminal, ThePromptIsRawAgainAfterAStopAndContinue) {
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
        kill(program, c.stop);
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
TEST_F(Terminal, EveryStopAtThePromptLeavesTheTerminalAsFound) {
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
        kill(program, SIGTSTP);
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
TEST_F(Terminal, APromptStartedInTheBackgroundAsksInTheForeground) {
    if (TestingWin32) GTEST_SKIP() << "POSIX job control";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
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

// The console itself as the source would wait for keys in its first read: it is refused as no
// file, and nothing is created.
TEST_F(Terminal, TheConsoleIsNoSource) {
    const std::string console = TestingWin32 ? "CON" : "/dev/tty";
    TerminalSession session;
    ASSERT_TRUE(start(session, {console, "out", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(20000), 255);
    EXPECT_EQ(session.output(), "\n\n\nCANNOT OPEN FILE: Error opening file '" + console + "' (" +
                                    systemText(SystemError::NotAFile) + ").\n");
    EXPECT_TRUE(namesStartingWith(folder.path(), "out").empty());
}

// Nor is it a part: on Windows "CON.x_1" names the console, which would show the source's bytes
// while the split says "Done.".
TEST_F(Terminal, TheConsoleIsNoPart) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 device names";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "CON.x", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(20000), 255);
    EXPECT_EQ(session.output(), reportOutput({0}, "CANNOT OPEN FILE: Error creating file 'CON.x_1' (" +
                                                      systemText(SystemError::NotAFile) + ")."));
    EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s"}));
}

// Started in the background of an interactive shell (its own process group, not the
// terminal's foreground one), a forced split must not touch the terminal's settings at its
// end: that would stop it with SIGTTOU, and the keys waiting belong to the foreground job.
TEST_F(Terminal, ABackgroundSplitLeavesTheTerminalAlone) {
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

TEST_F(Terminal, TheTerminalIsLeftAsItWasFound) {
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

// A session that its test ends, when its time is up or the test fails, ends every job the shell
// in it started, each in a process group of its own; this one ignores the hang-up that the end
// of the shell sends it, and would not end by itself.
TEST_F(Terminal, AnEndedSessionLeavesNoJobRunning) {
    if (TestingWin32) GTEST_SKIP() << "the Win32 program runs as Wine's processes";
    if (access("/bin/dash", X_OK) != 0) GTEST_SKIP() << "needs dash for job control";
    pid_t program = -1;
    {
        TerminalSession session;
        program = startAsJob(session, "trap '' HUP; sleep 300 & echo \"[pid $!]\"; wait");
        ASSERT_GT(program, 0);
        ASSERT_TRUE(session.waitFor("[pid "));
    }
    EXPECT_TRUE(processEnds(program, 10000)) << "the job outlived its session";
}

// What a person sees of what reached the terminal: Wine's console draws with escape codes
// (the cursor hidden while it writes, cursor moves for blanks), and its line ends are "\r\n"
// on a terminal that adds its own "\r".
std::string shownText(const std::string& screen) {
    std::string text;
    for (size_t i = 0; i < screen.size(); ++i) {
        if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
            i += 2;
            while (i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~')) ++i;
            continue;
        }
        if (screen[i] != '\r') text += screen[i];
    }
    return text;
}

// Text in one character set, in another (iconv's names).
std::string recoded(const std::string& text, const char* fromSet, const char* toSet) {
    if (std::string(fromSet) == toSet) return text;
    iconv_t convert = iconv_open(toSet, fromSet);
    if (convert == reinterpret_cast<iconv_t>(-1)) return "<no iconv>";
    std::string in = text;
    std::string out(text.size() * 4, '\0');
    char* from = in.data();
    char* to = out.data();
    size_t left = in.size();
    size_t room = out.size();
    size_t done = iconv(convert, &from, &left, &to, &room);
    iconv_close(convert);
    if (done == static_cast<size_t>(-1)) return std::string("<not ") + fromSet + " or not " + toSet + ">";
    out.resize(out.size() - room);
    return out;
}

// Text from outside the program, a path and the system's description, reaches a console as
// the characters it means, and a file or a pipe as the bytes it is. In French, a folder given
// as the source is described with accented letters under Wine as on Windows (the French for
// "Access denied."), in the program's ANSI code page: UTF-8 for kavren.exe, whose manifest asks
// for it, Windows-1252 as older Windows run it; neither is the console's. On POSIX the text and
// the terminal share the locale's character set. The French locale is built for the test.
TEST_F(Terminal, TextFromOutsideShowsItsCharactersOnTheConsole) {
    ScratchFolder locales;
    ProgramSetting localedef;
    localedef.program = "/usr/bin/localedef";
    ProgramResult built = runKavrenProgram({"-i", "fr_FR", "-f", "UTF-8", locales / "fr_FR.UTF-8"}, localedef);
    ASSERT_EQ(built.exitCode, 0) << "localedef (Debian's locales): " << built.out << built.err;
    const std::vector<std::string> french{"LC_ALL=fr_FR.UTF-8", "LOCPATH=" + locales.path()};
    const std::string name = "d\xc3\xa9";  // "dé" in UTF-8, the terminal's character set
    ASSERT_EQ(mkdir((folder / name).c_str(), 0755), 0);

    struct Program {
        std::vector<std::string> command;
        bool systemCodePage;
        const char* characterSet;
    };
    std::vector<Program> programs{{programCommand(), false, "UTF-8"}};
    if (TestingWin32) programs.push_back({systemCodePageCommand(), true, "WINDOWS-1252"});
    for (const Program& program : programs) {
        SCOPED_TRACE(program.characterSet);
        // To a pipe, the bytes, in the program's code page.
        ProgramSetting piped;
        piped.directory = folder.path();
        piped.environment = french;
        piped.systemCodePage = program.systemCodePage;
        ProgramResult result = runKavrenProgram({"/F", name, "/S4"}, piped);
        EXPECT_EQ(result.exitCode, 255);
        const std::string start =
            "\n\n\nCANNOT OPEN FILE: Error opening file '" + recoded(name, "UTF-8", program.characterSet) + "' (";
        ASSERT_EQ(result.out.substr(0, start.size()), start);
        ASSERT_GE(result.out.size(), start.size() + 3);
        std::string description = result.out.substr(start.size(), result.out.size() - start.size() - 3);
        EXPECT_EQ(result.out.substr(result.out.size() - 3), ").\n");
        if (TestingWin32) {
            // The helper that asks the system speaks UTF-8, as kavren.exe does.
            EXPECT_EQ(description,
                      recoded(systemText(SystemError::DirectorySource, french), "UTF-8", program.characterSet));
            EXPECT_TRUE(std::any_of(description.begin(), description.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                << "Wine's French description has no accented letter: " << description;
        }

        // On the console, the characters: the terminal gets them in its own UTF-8.
        TerminalSession session;
        std::vector<std::string> argv = program.command;
        argv.insert(argv.end(), {"/F", name, "/S4"});
        TerminalSetting setting;
        setting.environment = french;
        setting.outputOnTerminal = true;
        ASSERT_TRUE(session.start(argv, folder.path(), setting));
        EXPECT_EQ(session.waitExit(), 255);
        std::string meant = "CANNOT OPEN FILE: Error opening file '" + name + "' (" +
                            recoded(description, program.characterSet, "UTF-8") + ").\n";
        EXPECT_NE(shownText(session.output()).find(meant), std::string::npos)
            << "shown: " << shownText(session.output()) << "\nmeant: " << meant;
    }
}

}  // namespace

// The bytes of every write to standard output in a trace of strace -xx, in order.
std::vector<std::string> writesToStandardOutput(const std::string& trace) {
    std::vector<std::string> writes;
    const std::string call = "write(1, \"";
    for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) {
        std::string bytes;
        for (size_t i = at + call.size(); i + 3 < trace.size() && trace.compare(i, 2, "\\x") == 0; i += 4)
            bytes += static_cast<char>(std::stoi(trace.substr(i + 2, 2), nullptr, 16));
        writes.push_back(bytes);
    }
    return writes;
}

// The report line reaches a terminal in one write, escapes and all: after a stop, each write to
// a terminal that takes no output waits for the output timer, and a line in pieces could lose
// its end. Seen through strace, which shows each write the program makes.
TEST_F(Terminal, TheReportReachesATerminalInOneWrite) {
    if (TestingWin32) GTEST_SKIP() << "strace sees the POSIX program's writes";
    ProgramSetting probe;
    probe.program = "/usr/bin/strace";
    if (access(probe.program.c_str(), X_OK) != 0 ||
        runKavrenProgram({"-o", "/dev/null", "/bin/true"}, probe).exitCode != 0)
        GTEST_SKIP() << "needs strace, allowed to trace";
    const std::string evil = "evil\x1b]0;PWNED\x07";
    writeWholeFile(folder / evil, source);
    writeWholeFile(folder / (evil + "_1"), "");
    std::vector<std::string> argv{probe.program, "-f",  "-qq", "-e",    "trace=write", "-e",
                                  "signal=none", "-xx", "-s",  "65536", "-o",          folder / "trace"};
    for (const std::string& part : programCommand()) argv.push_back(part);
    argv.insert(argv.end(), {"/F", evil, "/S10"});
    // LeakSanitizer, in the sanitizer builds, refuses to run under a tracer.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    TerminalSetting setting;
    setting.environment = {"ASAN_OPTIONS=" + std::string(sanitizer != nullptr ? sanitizer : "") +
                           (sanitizer != nullptr && *sanitizer != '\0' ? ":" : "") + "detect_leaks=0"};
    TerminalSession session;
    ASSERT_TRUE(session.start(argv, folder.path(), setting));
    EXPECT_EQ(session.waitExit(), 255);
    const std::string report = "\n\nCANNOT OPEN FILE: Error creating file 'evil\\033]0;PWNED\\007_1' (" +
                               systemText(SystemError::FileExists) + ").\n";
    std::vector<std::string> writes = writesToStandardOutput(readWholeFile(folder / "trace"));
    ASSERT_FALSE(writes.empty()) << readWholeFile(folder / "trace");
    EXPECT_EQ(writes.back(), report) << "the last of " << writes.size() << " writes";
}

// The texts and lengths of the console writes in a trace of Wine's console (WINEDEBUG=
// trace+console), in order: WriteConsoleW (handle,L"text",length,...), with the text as Wine's
// debug strings write it ("\\r" for a carriage return).
std::vector<std::pair<std::string, long>> consoleWrites(const std::string& trace) {
    std::vector<std::pair<std::string, long>> writes;
    const std::string call = "WriteConsoleW (";
    for (size_t at = trace.find(call); at != std::string::npos; at = trace.find(call, at + 1)) {
        size_t end = trace.find('\n', at);
        std::string line = trace.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t text = line.find("L\"");
        size_t last = line.rfind(',', line.rfind(',', line.rfind(',') - 1) - 1);  // before the length
        size_t close = line.rfind('"', last);
        if (text == std::string::npos || last == std::string::npos || close == std::string::npos || close < text)
            continue;
        writes.emplace_back(line.substr(text + 2, close - text - 2), strtol(line.c_str() + last + 1, nullptr, 10));
    }
    return writes;
}

// On the Win32 console every percentage line and the report line are one console write each, as
// Wine's trace shows them: the C library's printf would write them a character at a time.
TEST_F(Terminal, EachLineReachesTheWin32ConsoleInOneWrite) {
    if (!TestingWin32) GTEST_SKIP() << "the Win32 console's writes, as Wine traces them";
    ASSERT_EQ(mkdir((folder / "d").c_str(), 0755), 0);
    // 50 bytes in parts of 10: a line each fifth of the way, its line breaks as Wine writes them.
    std::vector<std::pair<std::string, long>> splitWrites{{"\\r\\n", 2}};
    for (int percent = 0; percent <= 100; percent += 20) {
        std::string line = progressLine(percent), traced;
        for (char c : line) traced += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
        splitWrites.emplace_back(traced, static_cast<long>(line.size()));
    }
    splitWrites.emplace_back("\\r\\n\\r\\nDone.\\r\\n", 11);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::vector<std::pair<std::string, long>> writes;
    } cases[] = {
        {"a split", {"/F", "s", "/S10"}, splitWrites},
        {"a report",
         {"/F", "d", "/S4"},
         {{"\\r\\n", 2},
          {"\\n\\nCANNOT OPEN FILE: Error opening file 'd' (" + systemText(SystemError::DirectorySource) + ").\\n",
           static_cast<long>(std::string("\n\nCANNOT OPEN FILE: Error opening file 'd' ().\n").size() +
                             systemText(SystemError::DirectorySource).size())}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TerminalSession session;
        TerminalSetting setting;
        setting.environment = {"WINEDEBUG=trace+console"};
        setting.outputOnTerminal = true;
        ASSERT_TRUE(session.start(inShell("exec \"$0\" \"$@\" 2>trace", c.arguments), folder.path(), setting));
        session.waitExit();
        EXPECT_EQ(consoleWrites(readWholeFile(folder / "trace")), c.writes);
        for (const std::string& name : parts()) std::filesystem::remove(folder / name);
    }
}

// A name or an argument that a message quotes cannot drive the terminal: on the console each of
// its control characters shows as a backslash and three octal digits a byte (C0, DEL, the C1
// controls of the locale's character set, and the bytes 0x80 to 0x9F that start no character
// in it), while letters, backslashes and the program's own line ends stay. To a pipe the bytes
// go as they are. Under Wine the argument's controls reach the program too, and its console is
// the terminal.
TEST_F(Terminal, ControlCharactersOfQuotedNamesAreShownAsEscapes) {
    const std::string evil = "evil\x1b]0;PWNED\x07\x1b[2J";
    const std::string longName = "\x1b" + std::string(256, 'a');
    const std::string letters =
        "\xc5\x81\xc3\xb3"
        "d\xc5\xba\xc2\x9b\x9b";  // "Łódź", C1 CSI, a stray byte
    const std::string formats =
        "report\xe2\x80\xaetxt.exe"                                                 // U+202E
        "\xe2\x80\x8a\xe2\x80\x8b\xe2\x80\x8f\xe2\x80\x90"                          // U+200A, U+200B, U+200F, U+2010
        "\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xaf"                                      // U+2027, U+2028, U+202F
        "\xe2\x81\xa0\xe2\x81\xa4\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa"  // U+2060, U+2064 to U+206A
        "\xef\xbb\xbf\xd8\x9c";                                                     // U+FEFF, U+061C
    struct Case {
        const char* what;
        std::string locale;
        std::vector<std::string> arguments;
        std::string piped;  // what a pipe gets
        std::string shown;  // what the console gets
        bool posixOnly;
    } cases[] = {
        {"a third path",
         "C",
         {"s", "d", "x\x1b[2J\ry\x7f\\z"},
         "\nBAD PARAMETER: x\x1b[2J\ry\x7f\\z\n",
         "\nBAD PARAMETER: x\\033[2J\\015y\\177\\z\n",
         false},
        {"a part that exists",
         "C",
         {evil, "/S10"},
         reportOutput({0}, "CANNOT OPEN FILE: Error creating file '" + evil + "_1' (" +
                               systemText(SystemError::FileExists) + ")."),
         reportOutput({0}, "CANNOT OPEN FILE: Error creating file 'evil\\033]0;PWNED\\007\\033[2J_1' (" +
                               systemText(SystemError::FileExists) + ")."),
         true},
        {"a destination too long",
         "C",
         {"s", longName, "/S10"},
         "\n\n\nOUT OF RANGE: File path exceeds 256 characters (file '" + longName + "').\n",
         "\n\n\nOUT OF RANGE: File path exceeds 256 characters (file '\\033" + std::string(256, 'a') + "').\n",
         true},
        {"letters in UTF-8",
         "C.UTF-8",
         {"s", "d", letters},
         "\nBAD PARAMETER: " + letters + "\n",
         "\nBAD PARAMETER: \xc5\x81\xc3\xb3"
         "d\xc5\xba\\302\\233\\233\n",
         true},
        {"the same bytes in ASCII",
         "C",
         {"s", "d", letters},
         "\nBAD PARAMETER: " + letters + "\n",
         "\nBAD PARAMETER: \xc5\\201\xc3\xb3"
         "d\xc5\xba\xc2\\233\\233\n",
         true},
        // U+202E makes "report<U+202E>txt.exe" show as "reportexe.txt". Then each format character
        // at the ends of its range, with the characters just outside it, which stay (Wine's console
        // draws some of those as blanks).
        {"a right-to-left override in UTF-8",
         "C.UTF-8",
         {"s", "d", "report\xe2\x80\xaetxt.exe"},
         "\nBAD PARAMETER: report\xe2\x80\xaetxt.exe\n",
         "\nBAD PARAMETER: report\\342\\200\\256txt.exe\n",
         false},
        {"format characters in UTF-8",
         "C.UTF-8",
         {"s", "d", formats},
         "\nBAD PARAMETER: " + formats + "\n",
         "\nBAD PARAMETER: report\\342\\200\\256txt.exe"
         "\xe2\x80\x8a\\342\\200\\213\\342\\200\\217\xe2\x80\x90"
         "\xe2\x80\xa7\\342\\200\\250\xe2\x80\xaf"
         "\\342\\201\\240\\342\\201\\244\xe2\x81\xa5\\342\\201\\246\\342\\201\\251\xe2\x81\xaa"
         "\\357\\273\\277\\330\\234\n",
         true},
        // The last C1 control, as a character of UTF-8 and as a byte that starts none, in both.
        {"the last C1 control in UTF-8",
         "C.UTF-8",
         {"s", "d", "a\xc2\x9f\x9f"},
         "\nBAD PARAMETER: a\xc2\x9f\x9f\n",
         "\nBAD PARAMETER: a\\302\\237\\237\n",
         true},
        {"the last C1 control in ASCII",
         "C",
         {"s", "d", "a\x9f"},
         "\nBAD PARAMETER: a\x9f\n",
         "\nBAD PARAMETER: a\\237\n",
         true},
        // A name that ends inside a character ends in no control: its bytes show as one broken
        // character. The same bytes before another character start none: the byte that could be a
        // C1 control is one.
        {"a character cut by the end of the name",
         "C.UTF-8",
         {"s", "d", "x\xe2\x82"},
         "\nBAD PARAMETER: x\xe2\x82\n",
         "\nBAD PARAMETER: x\xe2\x82\n",
         true},
        {"a character cut by the next one",
         "C.UTF-8",
         {"s", "d", "x\xe2\x82y"},
         "\nBAD PARAMETER: x\xe2\x82y\n",
         "\nBAD PARAMETER: x\xe2\\202y\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (TestingWin32 && c.posixOnly) continue;
        freshSource();
        writeWholeFile(folder / evil, source);
        writeWholeFile(folder / (evil + "_1"), "");
        std::vector<std::string> arguments{"/F"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

        ProgramSetting piped;
        piped.directory = folder.path();
        piped.environment = {"LC_ALL=" + c.locale};
        ProgramResult result = runKavrenProgram(arguments, piped);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, c.piped);

        TerminalSession session;
        std::vector<std::string> argv = programCommand();
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        TerminalSetting setting;
        setting.environment = {"LC_ALL=" + c.locale};
        setting.outputOnTerminal = true;
        ASSERT_TRUE(session.start(argv, folder.path(), setting));
        EXPECT_EQ(session.waitExit(), 255);
        if (TestingWin32) {
            EXPECT_NE(shownText(session.output()).find(shownText(c.shown)), std::string::npos)
                << "shown: " << shownText(session.output());
        } else {
            EXPECT_EQ(session.output(), c.shown);
        }
    }
}
