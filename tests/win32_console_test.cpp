// The Win32 console as Wine gives it to kavren.exe: the input mode of the key windows, Ctrl+C as
// an event and as a key, the console as no part, and one console write for each line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

class Win32Console : public Terminal {};

// The Win32 key window, as Wine shows it: Wine's console keeps the terminal's signal key, so
// there Ctrl+C at the prompt ends Wine whatever the program does, but its trace shows the modes
// set on the console's input. Each window (the prompt, the drain) turns processed, line and echo
// input off once and puts the mode it found back once at its end; the key reads in between
// (_getch, which turns the mode off for its read and puts back the one it found) keep the
// window's mode, so that processed input is never on while the prompt waits.
TEST_F(Win32Console, TheWin32ConsoleModeIsSetOncePerWindow) {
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
TEST_F(Win32Console, CtrlCAtTheWin32PromptIsIgnored) {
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
TEST_F(Win32Console, KeysInTheWin32ConsoleInput) {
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

// A Ctrl+C that comes as an event while the prompt's window is open, as Wine's terminal console
// gives the one typed right after the answer: once the last key read has returned it may have been
// typed during the split, and stops it; while a read waits, or before the read that follows a key
// that is no answer, it was typed at the question, and is ignored. A helper beside kavren.exe
// debugs the program, holds it where the Ctrl+C must come and sends it there, whatever the timing:
// after y, at the program's look at the console input that it makes before its window ends; after
// a key that is no answer, at its test of the console before the next read (under Wine's C
// library _getch makes no such call after its read).
TEST_F(Win32Console, ACtrlCEventAfterTheLastKeyReadStopsTheSplit) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 console events";
    const std::string helper =
        (std::filesystem::path(programCommand().back()).parent_path() / "ctrl_c_at_call.exe").string();
    struct Case {
        const char* what;
        const char* first;
        const char* call;
        const char* then;
        std::string ending;
    } cases[] = {
        {"once y's read has returned", "y", "GetNumberOfConsoleInputEvents", "-",
         "Y\n" + reportOutput({0}, "USER EXIT: Process cancelled by user.") + "exit status: -1\n"},
        {"while the read waits, then y", "-", "-", "y", "Y\n" + smallSplitOutput() + "exit status: 0\n"},
        {"after a key that is no answer, then y", "a", "GetConsoleMode", "y",
         "Y\n" + smallSplitOutput() + "exit status: 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshSource();
        TerminalSession session;
        ASSERT_TRUE(session.start(
            {programCommand().front(), helper, c.first, c.call, c.then, programCommand().back(), "s", "/S10"},
            folder.path()));
        EXPECT_EQ(session.waitExit(), 0);
        EXPECT_EQ(session.output(), Question + c.ending);
    }
}

// A Ctrl+C outside the prompt's window and the split ends the program as Windows ends one without a
// handler, with STATUS_CONTROL_C_EXIT, which Wine gives a Win32 parent in full; with no handler Wine
// would end it with 0, the status of a split that succeeded. A helper beside kavren.exe holds the
// program in a write to its standard output, a pipe it has filled, sends Ctrl+C to its console
// and prints the status as GetExitCodeProcess gives it. To a pipe the output is held in a buffer
// of OutputBufferSize bytes, written when it is full: the question is written at once, before the
// prompt's window; a failed split's report fills the buffer when the percentage lines before it
// leave it less room than the report takes, after the split's handler and the drain.
TEST_F(Win32Console, ACtrlCOutsideThePromptAndTheSplitEndsAsOnWindows) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 console events and exit statuses";
    const std::string sender =
        (std::filesystem::path(programCommand().back()).parent_path() / "ctrl_c_sender.exe").string();
    constexpr size_t OutputBufferSize = 4096;
    // Parts of one byte of 300, each a percentage line; the part that already exists ends the split
    // where less than the report is left of the buffer, with room for the CR that each line feed
    // gets: the report, "CANNOT OPEN FILE: Error creating file 's_...' (...)", takes more than 40.
    constexpr int SourceSize = 300;
    auto failingPart = [&](const std::string& before) {
        std::vector<int> percents{0};
        for (int part = 1; part <= SourceSize; ++part) {
            std::string printed = before + "\n" + progress(percents);
            if (printed.size() > OutputBufferSize - 40 && printed.size() <= OutputBufferSize - 15)
                return partName("s", part, 3);
            percents.push_back(part * 100 / SourceSize);
        }
        return std::string();
    };
    struct Case {
        const char* what;
        const char* keys;
        std::vector<std::string> arguments;
        std::string existingPart;
    } cases[] = {
        {"at the question, before the prompt's window", "-", {"s", "/S10"}, ""},
        {"after y, as a failed split's report goes out", "y", {"s", "/S1"}, failingPart("Y\n")},
        {"with /F, as a failed split's report goes out", "-", {"s", "/S1", "/F"}, failingPart("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.empty();
        writeWholeFile(folder / "s", c.existingPart.empty() ? source : patternBytes(SourceSize));
        if (!c.existingPart.empty()) writeWholeFile(folder / c.existingPart, "x");
        std::vector<std::string> argv{programCommand().front(), sender, c.keys, programCommand().back()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        TerminalSession session;
        ASSERT_TRUE(session.start(argv, folder.path()));
        EXPECT_EQ(session.waitExit(), 0);
        const std::string output = session.output();
        const std::string ending = "exit status: -1073741510\n";
        EXPECT_TRUE(output.size() >= ending.size() &&
                    output.compare(output.size() - ending.size(), ending.size(), ending) == 0)
            << output;
        EXPECT_EQ(output.find("Done."), std::string::npos) << output;
    }
}

// Nor is it a part: on Windows "CON.x_1" names the console, which would show the source's bytes
// while the split says "Done.".
TEST_F(Win32Console, TheConsoleIsNoPart) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 device names";
    TerminalSession session;
    ASSERT_TRUE(start(session, {"s", "CON.x", "/S10", "/F"}));
    EXPECT_EQ(session.waitExit(20000), 255);
    EXPECT_EQ(session.output(), reportOutput({0}, "CANNOT OPEN FILE: Error creating file 'CON.x_1' (" +
                                                      systemText(SystemError::NotAFile) + ")."));
    EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s"}));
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
TEST_F(Win32Console, EachLineReachesTheWin32ConsoleInOneWrite) {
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

}  // namespace
