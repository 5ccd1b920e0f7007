// A split long enough to be stopped, in a pseudo-terminal: the keys and signals that stop it, the
// drain of the keys typed meanwhile, a terminal paused with Ctrl+S, and the percentage line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "long_source.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "test_data.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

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
        if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
        const std::string here = folder / "s";
        ASSERT_TRUE(placeLongSource(here)) << strerror(errno);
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
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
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
    if (const char* missing = probeMissing({Probe::OpenFiles})) GTEST_SKIP() << missing;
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

}  // namespace
