// The keys at the question in a pseudo-terminal: y and n answer it, every other key, sequence
// and terminal report is one key that answers nothing, however and whenever it arrives, and
// the signals that do not end the program leave the prompt waiting raw.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"

namespace {

class QuestionKeys : public Terminal {};

TEST_F(QuestionKeys, YesProceedsAndNoStops) {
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
TEST_F(QuestionKeys, OtherKeysAreIgnoredAtThePrompt) {
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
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
TEST_F(QuestionKeys, KeysAndCtrlCTypedFastAreAllKeysOfOnePrompt) {
    if (TestingWin32) GTEST_SKIP() << "Wine's console keeps the terminal's signal keys: there Ctrl+C ends Wine";
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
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
TEST_F(QuestionKeys, TerminalStringsAndReportsAreOneKeyEach) {
    if (TestingWin32) GTEST_SKIP() << "Wine's console reads the terminal's sequences its own way";
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls})) GTEST_SKIP() << missing;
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
TEST_F(QuestionKeys, SignalsThatDoNotEndTheProgramLeaveThePromptAsItWas) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals";
    if (const char* missing = probeMissing({Probe::BytesRead, Probe::WaitingCalls, Probe::PendingSignals}))
        GTEST_SKIP() << missing;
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

}  // namespace
