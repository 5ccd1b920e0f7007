// What the program prints as it reaches a terminal: text from outside shown as its characters,
// control characters of quoted names shown as escapes, and the report line in one write.
#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expected_text.h"
#include "program_run.h"
#include "terminal_fixture.h"
#include "terminal_session.h"
#include "tested_program.h"

namespace {

class TerminalText : public Terminal {};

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
TEST_F(TerminalText, TextFromOutsideShowsItsCharactersOnTheConsole) {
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
TEST_F(TerminalText, TheReportReachesATerminalInOneWrite) {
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

// A name or an argument that a message quotes cannot drive the terminal: on the console each of
// its control characters shows as a backslash and three octal digits a byte (C0, DEL, the C1
// controls of the locale's character set, and the bytes 0x80 to 0x9F that start no character
// in it), while letters, backslashes and the program's own line ends stay. To a pipe the bytes
// go as they are. Under Wine the argument's controls reach the program too, and its console is
// the terminal.
TEST_F(TerminalText, ControlCharactersOfQuotedNamesAreShownAsEscapes) {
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

}  // namespace
