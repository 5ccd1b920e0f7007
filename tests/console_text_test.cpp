// The program's text around a quoted argument, as the console and a pipe get it: composed in
// pieces of a fixed size, each handed over in one write, with the argument's control
// characters shown as escapes on a terminal.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "split_program.h"
#include "tested_program.h"

namespace {

class ConsoleText : public SplitProgram {};

// What the program writes as a terminal shows it: the terminal's output processing sends each
// line feed as a carriage return and a line feed.
std::string onTerminal(const std::string& text) {
    std::string shown;
    for (char c : text) shown += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return shown;
}

const char* const BadParameterHead = "\nBAD PARAMETER: ";

// A switch that does not exist, of length bytes in all.
std::string refusedSwitch(size_t length) { return "/Q" + std::string(length - 2, 'x'); }

}  // namespace

// An argument longer than the piece in which the text is composed is refused in exactly one
// line, whatever the piece boundaries fall on: the argument that fills the piece to the byte
// keeps the line feed after it, and a longer one is not repeated. A fault in the piece's
// reset after a write would repeat it for ever: the reader stops after a few pieces and the
// run's time is short, so that such a program cannot fill a disk.
TEST_F(ConsoleText, ALongRefusedArgumentIsOneLine) {
    for (bool terminal : {false, true}) {
        if (terminal && TestingWin32) continue;  // Wine's console draws the terminal itself
        for (size_t length : {4079u, 4080u, 4081u, 4095u, 4096u, 5000u, 8192u, 12300u}) {
            SCOPED_TRACE((terminal ? "terminal, " : "pipe, ") + std::to_string(length) + " bytes");
            const std::string argument = refusedSwitch(length);
            const std::string expected = BadParameterHead + argument + "\n";
            ProgramSetting setting;
            setting.outputOnTerminal = terminal;
            setting.closeOutputAfter = 4 * expected.size();
            setting.timeoutSeconds = 20;
            ProgramResult result = run({"s", argument}, setting);
            ASSERT_FALSE(result.timedOut) << "the program wrote on after the line";
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_TRUE(result.out == (terminal ? onTerminal(expected) : expected))
                << result.out.size() << " bytes, not " << expected.size()
                << "; the end: " << result.out.substr(result.out.size() < 40 ? 0 : result.out.size() - 40);
        }
    }
}

// On a terminal a line goes out in one write up to the size of the piece, 4096 bytes with the
// empty line before it, so that the terminal draws it once. The terminal itself hands what it
// got to its reader in pieces of its own (its buffer holds 4095 bytes, and it passes on a
// long write in parts), so the reads cannot tell; the shim counts the program's writes.
TEST_F(ConsoleText, ALineOfAPieceReachesATerminalInOneWrite) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    const size_t head = std::string(BadParameterHead).size();
    for (size_t text : {size_t{4095}, size_t{4096}}) {
        SCOPED_TRACE(std::to_string(text) + " bytes of text");
        const std::string argument = refusedSwitch(text - head - 1);
        ProgramSetting setting;
        setting.outputOnTerminal = true;
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"s", argument}, {"FAULT_SHIM_PATH=s"}, &counts, setting);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, onTerminal(BadParameterHead + argument + "\n"));
        EXPECT_EQ(counts["write_calls"], 1);
    }
}

// A byte that starts no character, or a character that is a C1 control, is shown as its octal
// escape on a terminal, from the first of them (0x80, U+0080) on; the first byte and the first
// character beyond them (0xA0, U+00A0) stay. A pipe gets every byte as it is.
TEST_F(ConsoleText, TheFirstC1ByteReachesATerminalAsAnEscape) {
    if (TestingWin32) GTEST_SKIP() << "the bytes of a POSIX terminal";
    struct Case {
        const char* locale;
        std::string argument;
        std::string shown;
    } cases[] = {
        {"C", "a\x80z", "a\\200z"}, {"C.UTF-8", "a\x80z", "a\\200z"},        {"C.UTF-8", "a\xc2\x80z", "a\\302\\200z"},
        {"C", "a\xa0z", "a\xa0z"},  {"C.UTF-8", "a\xc2\xa0z", "a\xc2\xa0z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ", " + c.shown);
        for (bool terminal : {false, true}) {
            ProgramSetting setting;
            setting.outputOnTerminal = terminal;
            setting.environment = {std::string("LC_ALL=") + c.locale};
            ProgramResult result = run({"s", "d", c.argument}, setting);
            EXPECT_EQ(result.exitCode, 255);
            if (terminal)
                EXPECT_EQ(result.out, onTerminal(BadParameterHead + c.shown + "\n"));
            else
                EXPECT_EQ(result.out, BadParameterHead + c.argument + "\n");
        }
    }
}
