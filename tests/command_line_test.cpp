// The command line as a table of argument vectors with the outcome and the exact text.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "platform/platform.h"
#include "stdout_capture.h"

namespace {

// What one parse leaves behind. The options are compared only when the outcome is Ready.
struct Parsed {
    ParseOutcome outcome;
    std::string printed;
    SplitOptions options;
};

// Runs one parse and gathers its outcome, its text and its options. It asserts nothing itself, so
// each test decides what to compare.
Parsed parse(CommandGrammar grammar, std::vector<std::string> arguments) {
    // Index 0 holds the program name, so the arguments count from 1 and an empty list gives a
    // count of 1. No null pointer follows the last argument; the count alone bounds the array.
    std::vector<const char*> argv{"kavren"};
    // The pointers lead into the strings of the arguments parameter, which stays unchanged until
    // the parse is over.
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    Parsed parsed{};
    // The capture stands before the parse and is finished before the caller's assertions, since
    // GoogleTest writes its failures to standard output as well.
    StdoutCapture capture;
    parsed.outcome = parseCommandLineIn(grammar, &parsed.options, static_cast<int>(argv.size()), argv.data());
    parsed.printed = capture.finish();
    return parsed;
}

// Every table below runs in both grammars, whichever system the tests are built for.
const CommandGrammar BothGrammars[] = {Win32Grammar, PosixGrammar};

// Labels the trace of a failure, as the same row runs once in each grammar.
const char* grammarName(CommandGrammar grammar) { return grammar == PosixGrammar ? "POSIX grammar" : "Win32 grammar"; }

// The whole text of a bad parameter, with its line break before and after: bad("/X") is "\nBAD
// PARAMETER: /X\n". The argument is repeated exactly as it was given.
std::string bad(const std::string& argument) { return "\nBAD PARAMETER: " + argument + "\n"; }
std::string error(const std::string& message) { return "\nERROR: " + message + "\n"; }

// Gives each test a fresh fake platform with a few known files. The tables rely on these names: a
// path that is not added here, such as "missing", is a source that is not found.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        resetFakePlatform();
        fakePlatform().addFile("src", "0123456789");
        // Starts with a slash, so it is a source in the POSIX grammar and a bad switch in the
        // Win32 one.
        fakePlatform().addFile("/data/disk.img", "x");
        // Starts with a dash, so only "--" in the POSIX grammar lets it through as a path.
        fakePlatform().addFile("-dash", "x");
        // Exactly as long as a path may be, so that the limit itself is shown to pass.
        fakePlatform().addFile(std::string(260, 'p'), "x");
        // A directory is accepted as a source by the parser: the row with "dir" expects Ready.
        fakePlatform().files["dir"].directory = true;
    }
};

// One character past the limit and, below it, the limit itself: the pair pins the boundary from
// both sides.
const std::string path261(261, 'p');
const std::string path260(260, 'p');

// Each row must give Rejected and exactly the text beside it, in both grammars. Rows with two
// faults fix which one is reported: "/Sabc" comes before "/X" because the scan stops at the first,
// and "missing" with both /S10 and /N3 is reported as not found, because the source is looked up
// before the switches are compared. A third path is a bad parameter whatever its length, so
// path261 there gets no message about length.
TEST_F(CommandLine, RejectsWithTheExactMessage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string printed;
    } cases[] = {
        // Bad parameters found during the scan, reported for the first offending argument.
        {{"src", "dst", "third", "/S10"}, bad("third")},
        {{"src", "dst", path261}, bad(path261)},
        {{"src", "dst", ""}, bad("")},
        {{"src", "-"}, bad("-")},
        {{"src", "/"}, bad("/")},
        {{"src", "/X10"}, bad("/X10")},
        {{"src", "/S"}, bad("/S")},
        {{"src", "/N"}, bad("/N")},
        {{"src", "/N0"}, bad("/N0")},
        {{"src", "/Sabc"}, bad("/Sabc")},
        {{"src", "/Scd700x"}, bad("/Scd700x")},
        {{"src", "/S-1"}, bad("/S-1")},
        {{"src",
          "/S\xa0"
          "42"},
         bad("/S\xa0"
             "42")},
        {{"src", "/N-3"}, bad("/N-3")},
        {{"src", "/S4294967296"}, bad("/S4294967296")},
        {{"src", "/N99999999999999999999"}, bad("/N99999999999999999999")},
        {{"/S0", "src"}, bad("/S0")},
        {{"src", "/Sabc", "/X"}, bad("/Sabc")},
        {{"src", "/S10", "/N3", "/Q"}, bad("/Q")},
        // Path lengths.
        {{path261, "/S10"}, error("Source file path exceeds 260 characters.")},
        {{"src", path261, "/S10"}, error("Destination file path exceeds 260 characters.")},
        // The checks after the scan, in their order.
        {{"/F"}, error("Source file parameter missing.")},
        {{"", "/S10"}, error("Source file parameter missing.")},
        {{"missing", "/S10", "/N3"}, error("Source file not found.")},
        {{"missing"}, error("Source file not found.")},
        {{"src"}, error("Max size or files number not specified.")},
        {{"src", "/F"}, error("Max size or files number not specified.")},
        {{"src", "/S100", "/N3"}, error("Max size and files number cannot be specified together.")},
    };
    for (CommandGrammar grammar : BothGrammars) {
        SCOPED_TRACE(grammarName(grammar));
        for (const Case& c : cases) {
            Parsed parsed = parse(grammar, c.arguments);
            // Cut to 20 characters, so that a path of 261 does not flood the failure text. The
            // test for an empty list guards the index 0.
            std::string shown = c.arguments.empty() ? "" : c.arguments[0].substr(0, 20);
            EXPECT_EQ(parsed.outcome, Rejected) << shown;
            EXPECT_EQ(parsed.printed, c.printed) << shown;
        }
    }
}

// Each row must give Ready, print nothing and fill every field. Without a second path the
// destination equals the source, and of two equal switches the last one wins: /S10 /S20 gives 20.
// Empty arguments are passed over while a path is still to come, unlike the empty third one in the
// table of rejections. A media name gives a byte count of its own, not its digits: /SCD700 is
// 730000000.
TEST_F(CommandLine, AcceptsAndFillsTheRecord) {
    struct Case {
        std::vector<std::string> arguments;
        std::string source, destination;
        uint32_t size, count;
        int force;
    } cases[] = {
        {{"src", "/S1000"}, "src", "src", 1000, 0, 0},
        {{"src", "/s1000"}, "src", "src", 1000, 0, 0},
        {{"src", "-S1000"}, "src", "src", 1000, 0, 0},
        {{"src", "/S1000kb"}, "src", "src", 1000, 0, 0},
        {{"src", "/S+7"}, "src", "src", 7, 0, 0},
        {{"src", "/S  42"}, "src", "src", 42, 0, 0},
        // The six white-space characters of ASCII, and no other, may come before the digits.
        {{"src", "/S \t\n\v\f\r42"}, "src", "src", 42, 0, 0},
        {{"src", "/S4294967295"}, "src", "src", 4294967295u, 0, 0},
        {{"src", "/N4294967295"}, "src", "src", 0, 4294967295u, 0},
        {{"src", "/SCD700"}, "src", "src", 730000000, 0, 0},
        {{"src", "/scd700"}, "src", "src", 730000000, 0, 0},
        {{"src", "/SCd650"}, "src", "src", 680000000, 0, 0},
        {{"src", "/SZIP250"}, "src", "src", 250331136, 0, 0},
        {{"src", "/szip100"}, "src", "src", 100431872, 0, 0},
        {{"src", "/SFloppy144"}, "src", "src", 1457664, 0, 0},
        {{"src", "/n3"}, "src", "src", 0, 3, 0},
        {{"src", "out", "/N3", "/F"}, "src", "out", 0, 3, 1},
        {{"-Fxyz", "src", "/N3"}, "src", "src", 0, 3, 1},
        {{"-fastdisk", "src", "/N3"}, "src", "src", 0, 3, 1},
        {{"src", "/S10", "/S20"}, "src", "src", 20, 0, 0},
        {{"src", "/N2", "/N5"}, "src", "src", 0, 5, 0},
        {{"", "src", "", "out", "/S1"}, "src", "out", 1, 0, 0},
        {{"dir", "/S1"}, "dir", "dir", 1, 0, 0},
        {{path260, "/S1"}, path260, path260, 1, 0, 0},
        {{"src", path260, "/S1"}, "src", path260, 1, 0, 0},
    };
    for (CommandGrammar grammar : BothGrammars) {
        SCOPED_TRACE(grammarName(grammar));
        for (const Case& c : cases) {
            Parsed parsed = parse(grammar, c.arguments);
            // Many rows begin with "src", so the last argument is added to tell them apart.
            std::string shown = c.arguments[0].substr(0, 20) + " " + c.arguments.back();
            // An assertion that ends the test, as the options mean nothing without Ready; the text
            // that was printed then shows why the row was refused.
            ASSERT_EQ(parsed.outcome, Ready) << shown << parsed.printed;
            EXPECT_EQ(parsed.printed, "") << shown;
            EXPECT_EQ(std::string(parsed.options.sourcePath), c.source) << shown;
            EXPECT_EQ(std::string(parsed.options.destinationPath), c.destination) << shown;
            EXPECT_EQ(parsed.options.maxPartSize, c.size) << shown;
            EXPECT_EQ(parsed.options.partCount, c.count) << shown;
            EXPECT_EQ(parsed.options.force, c.force) << shown;
        }
    }
}

// Where the grammars part: what POSIX takes for paths (an absolute path, what follows "--") the
// Win32 grammar reads as switches, and a folder below the root never passes for /F on POSIX.
// Each row says what each grammar makes of the same arguments.
TEST_F(CommandLine, TheGrammarsPartOverSlashesAndDashes) {
    // What one grammar makes of a row. The text is compared for both outcomes and is empty for
    // Ready; the fields after it are compared for Ready only.
    struct Outcome {
        ParseOutcome outcome;
        std::string printed;  // on Rejected
        std::string source, destination;
        uint32_t size, count;
        int force;
    };
    // The empty paths and zeros only fill the record: the loop below leaves a rejected row before
    // it reaches them.
    auto rejected = [](const std::string& printed) { return Outcome{Rejected, printed, "", "", 0, 0, 0}; };
    auto ready = [](const std::string& source, const std::string& destination, uint32_t size, uint32_t count,
                    int force) { return Outcome{Ready, "", source, destination, size, count, force}; };
    // One row of arguments with an expectation for each grammar. In the POSIX column only the
    // first "--" ends the switches: in "src /S5 -- --" the second is the destination. A lone /f
    // sets force in both grammars, but /Fx is refused on POSIX instead of being taken for a path.
    struct Case {
        std::vector<std::string> arguments;
        Outcome win32, posix;
    } cases[] = {
        {{"/data/disk.img", "/SCD700"},
         rejected(bad("/data/disk.img")),
         ready("/data/disk.img", "/data/disk.img", 730000000, 0, 0)},
        {{"src", "/mnt/usb/part", "/N2"}, rejected(bad("/mnt/usb/part")), ready("src", "/mnt/usb/part", 0, 2, 0)},
        {{"/S5", "--", "-dash", "/out"}, rejected(bad("--")), ready("-dash", "/out", 5, 0, 0)},
        {{"src", "/S5", "--", "--"}, rejected(bad("--")), ready("src", "--", 5, 0, 0)},
        {{"src", "/N3", "/f"}, ready("src", "src", 0, 3, 1), ready("src", "src", 0, 3, 1)},
        {{"/Fxyz", "src", "/N3"}, ready("src", "src", 0, 3, 1), rejected(bad("/Fxyz"))},
        {{"src", "/fastdisk", "/N3"}, ready("src", "src", 0, 3, 1), rejected(bad("/fastdisk"))},
        {{"/Fx", "src", "/N3"}, ready("src", "src", 0, 3, 1), rejected(bad("/Fx"))},
    };
    for (const Case& c : cases) {
        for (CommandGrammar grammar : BothGrammars) {
            // Reads the first two arguments, so every row needs at least two.
            SCOPED_TRACE(std::string(grammarName(grammar)) + ": " + c.arguments[0] + " " + c.arguments[1]);
            // Picks the column for the grammar at hand; a row thus checks both readings of the
            // same arguments.
            const Outcome& expected = grammar == PosixGrammar ? c.posix : c.win32;
            Parsed parsed = parse(grammar, c.arguments);
            ASSERT_EQ(parsed.outcome, expected.outcome) << parsed.printed;
            EXPECT_EQ(parsed.printed, expected.printed);
            // Goes on to the next grammar, not the next row: a row may be rejected in one and
            // ready in the other.
            if (expected.outcome != Ready) continue;
            EXPECT_EQ(std::string(parsed.options.sourcePath), expected.source);
            EXPECT_EQ(std::string(parsed.options.destinationPath), expected.destination);
            EXPECT_EQ(parsed.options.maxPartSize, expected.size);
            EXPECT_EQ(parsed.options.partCount, expected.count);
            EXPECT_EQ(parsed.options.force, expected.force);
        }
    }
}

// The program parses in its system's grammar: there an absolute path is a path or a switch.
TEST_F(CommandLine, TheProgramParsesInItsSystemsGrammar) {
    // The path is one of the files of the fixture, so the POSIX reading ends in Ready and cannot
    // fail on a missing source.
    std::vector<const char*> argv{"kavren", "/data/disk.img", "/S1"};
    SplitOptions options{};
    StdoutCapture capture;
    // The entry point without a grammar argument: what is tested is the choice it makes, so the
    // expectations below follow SlashMayStartPath instead of naming a system.
    ParseOutcome outcome = parseCommandLine(&options, static_cast<int>(argv.size()), argv.data());
    // The capture is finished in the first comparison, before either one can report a failure.
    EXPECT_EQ(capture.finish(), SlashMayStartPath ? "" : bad("/data/disk.img"));
    EXPECT_EQ(outcome, SlashMayStartPath ? Ready : Rejected);
}

TEST_F(CommandLine, NoArgumentShowsUsageAndExaminesNothing) {
    for (CommandGrammar grammar : BothGrammars) {
        SCOPED_TRACE(grammarName(grammar));
        // An empty list leaves only the program name, a count of 1.
        Parsed parsed = parse(grammar, {});
        EXPECT_EQ(parsed.outcome, ShowUsage);
        EXPECT_EQ(parsed.printed, "");
        // The calls are not reset between the grammars, so a zero after the second covers both.
        EXPECT_EQ(fakePlatform().callsOf(FakeOperation::Exists), 0);
    }
}

// In the POSIX grammar "--help" and "--version" are answered wherever they stand, but only as
// whole words, before "--" and after no bad argument; nothing is looked up. The Win32 grammar
// knows neither: each is a bad switch there, as "--" is.
TEST_F(CommandLine, HelpAndVersionAreWholeWordsOfPosix) {
    // The outcome and the first text are those of the POSIX grammar. The first whole word decides:
    // "--version --help" shows the version, and "--help /X" never gets as far as the bad switch,
    // while "/X --help" stops at it.
    struct Case {
        std::vector<std::string> arguments;
        ParseOutcome outcome;
        std::string printed;
        std::string win32Printed;  // always Rejected
    } cases[] = {
        {{"--help"}, ShowHelp, "", bad("--help")},
        {{"--version"}, ShowVersion, "", bad("--version")},
        {{"missing", "/S10", "--help"}, ShowHelp, "", bad("--help")},
        {{"--version", "--help"}, ShowVersion, "", bad("--version")},
        {{"--help", "/X"}, ShowHelp, "", bad("--help")},
        {{"/X", "--help"}, Rejected, bad("/X"), bad("/X")},
        {{"--HELP"}, Rejected, bad("--HELP"), bad("--HELP")},
        {{"--helpme"}, Rejected, bad("--helpme"), bad("--helpme")},
        {{"--he"}, Rejected, bad("--he"), bad("--he")},
        {{"--version=1"}, Rejected, bad("--version=1"), bad("--version=1")},
        {{"-help"}, Rejected, bad("-help"), bad("-help")},
        {{"/S5", "--", "--help"}, Rejected, error("Source file not found."), bad("--")},
        {{"/S5", "--", "--version"}, Rejected, error("Source file not found."), bad("--")},
    };
    for (const Case& c : cases) {
        for (CommandGrammar grammar : BothGrammars) {
            // Drops the files of the fixture too. After "--" the word "--help" is then a path to a
            // file that does not exist, hence "Source file not found."; the count of lookups also
            // starts afresh for each parse.
            resetFakePlatform();
            Parsed parsed = parse(grammar, c.arguments);
            SCOPED_TRACE(std::string(grammarName(grammar)) + ": " + c.arguments.back());
            bool posix = grammar == PosixGrammar;
            EXPECT_EQ(parsed.outcome, posix ? c.outcome : Rejected);
            EXPECT_EQ(parsed.printed, posix ? c.printed : c.win32Printed);
            // Rejected rows are left out because those with a word after "--" do look up their
            // source.
            if (posix && c.outcome != Rejected) {
                EXPECT_EQ(fakePlatform().callsOf(FakeOperation::Exists), 0);
            }
        }
    }
}

// An argument that the platform could not take as typed (on Win32, one the ANSI code page
// cannot spell, shown with "?" where a letter was lost) is a bad parameter whatever it looks
// like, in its place in the scan: an earlier bad argument is reported first, and nothing is
// looked up.
TEST_F(CommandLine, AnInexactArgumentIsABadParameterInItsPlace) {
    struct Case {
        std::vector<std::string> arguments;
        // The position in argv, where 0 is the program name, so 1 is the first argument of the
        // row.
        int inexact;
        std::string printed;
    } cases[] = {
        {{"?\363d?.txt", "/S4"}, 1, bad("?\363d?.txt")},
        {{"src", "?S4", "?F"}, 2, bad("?S4")},
        {{"src", "/S4", "/F"}, 3, bad("/F")},  // a switch that was "／F" before its conversion
        {{"src", "src"}, 2, bad("src")},       // even the name of a file that exists
        {{"src", "/X", "?mega"}, 3, bad("/X")},
        {{"src", "?mega", "third"}, 2, bad("?mega")},
    };
    for (CommandGrammar grammar : BothGrammars) {
        for (const Case& c : cases) {
            resetFakePlatform();
            // The reset removed it. It must exist for the row "src src", which shows that an
            // inexact argument is refused even when its spelling names a real file.
            fakePlatform().addFile("src", "0123456789");
            // Set after the reset and before the parse, so that it holds for this row alone. In
            // the row with "/X" it marks the third argument, and the scan has already stopped at
            // the second.
            fakePlatform().inexactArgument = c.inexact;
            Parsed parsed = parse(grammar, c.arguments);
            // Shows the marked argument; the list lacks the program name, so its index is one
            // lower.
            SCOPED_TRACE(std::string(grammarName(grammar)) + ": " + c.arguments[static_cast<size_t>(c.inexact - 1)]);
            EXPECT_EQ(parsed.outcome, Rejected);
            EXPECT_EQ(parsed.printed, c.printed);
            // The source is looked up only after a scan without a bad argument, so no lookup may
            // have happened, even for "src".
            EXPECT_EQ(fakePlatform().callsOf(FakeOperation::Exists), 0);
        }
    }
}

// The message alone would not show the order of the checks, since the source exists. The lookup
// count does: it would stay the same if the two switches were refused first.
TEST_F(CommandLine, BothGivenIsRefusedOnlyAfterTheSourceWasFound) {
    for (CommandGrammar grammar : BothGrammars) {
        SCOPED_TRACE(grammarName(grammar));
        // The count runs on from one grammar to the next, so the difference is compared, not the
        // total.
        int looksBefore = fakePlatform().callsOf(FakeOperation::Exists);
        Parsed parsed = parse(grammar, {"src", "/S100", "/N3"});
        EXPECT_EQ(fakePlatform().callsOf(FakeOperation::Exists) - looksBefore, 1);
        EXPECT_EQ(parsed.printed, error("Max size and files number cannot be specified together."));
    }
}

// Uses no fixture, as the conversion needs no files. White space and one sign may come first, and
// the digits end at the first other character: "12abc" is 12 and "+-1" is 0. Text without digits
// is a valid 0, so refusing "/Sabc" and "/N0" is left to the parser. Of the negative texts only
// "-0" and "-" pass, both as 0. The text 18446744073709551617 is 2^64 + 1, which would wrap to 1
// in a 64-bit sum, so an overflow check made only at the end would miss it.
TEST(DecimalConversion, FollowsTheNumberRules) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t value;
    } cases[] = {
        {"0", true, 0},
        {"", true, 0},
        {"abc", true, 0},
        {"12abc", true, 12},
        {" \t\n\v\f\r9", true, 9},
        {"+8", true, 8},
        {"-0", true, 0},
        {"-", true, 0},
        {"4294967295", true, 4294967295u},
        {"0004294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"18446744073709551617", false, 0},
        {"-1", false, 0},
        {"+-1", true, 0},
    };
    for (const Case& c : cases) {
        // A value that no row expects, so a conversion that succeeds without storing its result is
        // noticed.
        uint32_t value = 12345;
        EXPECT_EQ(convertDecimal(c.text, &value), c.valid) << c.text;
        // After a failed conversion the stored value is left open: the test makes no demand on it.
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
