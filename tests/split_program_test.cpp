// The built program, end to end: the command line, the parts it cuts and the text it prints,
// with the exact standard output, the exit status, and the parts joined and compared with the
// source.
#include "split_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "long_source.h"
#include "platform/posix/stop_grace.h"
#include "program_run.h"
#include "test_data.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {
const std::string UsageText =
    "\nKAVREN 1.1    Splits files.\n"
    "October 2005    KAVREN developers    kavren.example.org\n"
    "\nFor Win32 platforms.\n"
    "\nKAVREN sourcefile [destfile] /Snnnn /Nnnnn\n"
    "/Snnnn       maximum files size (nnnn = max size in bytes)\n"
    "/SCD700      700mb cd capacity\n"
    "/SCD650      650mb cd capacity\n"
    "/SZIP250     250mb zip capacity\n"
    "/SZIP100     100mb zip capacity\n"
    "/SFLOPPY144  1.44mb floppy capacity\n"
    "/Nnnnn       number of files\n"
    "/F           force (no confirmation requests)\n"
    "\nIt splits one file into more files.\n"
    "/S and /N parameters cannot be specified together.\n"
    "Splitted files will have the \"_number\" suffix.\n"
    "You can rebuild file from parts using COPY command with /B option.\n"
    "Rebuild example: COPY /B FILE_1+FILE_2+FILE_3 FILE\n"
    "More help in KAVRN_XX.TXT.\n";

TEST_F(SplitProgram, UsageScreen) {
    ProgramResult result = run({});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, UsageText);
}

// The POSIX build answers --help and --version as whole arguments and ends with 0: the usage
// screen, and the version with the copyright line and the licence as LICENSE words them. The
// Win32 grammar has no such words.
TEST_F(SplitProgram, HelpAndVersion) {
    std::string license = readWholeFile(KAVREN_LICENSE);
    ASSERT_EQ(license.substr(0, 13), "MIT License\n\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"--help"}, UsageText},
        {{"s", "/S10", "--help"}, UsageText},
        {{"--version"}, "KAVREN 1.1\n" + license.substr(13)},
        {{"--version", "s", "/N3"}, "KAVREN 1.1\n" + license.substr(13)},
    };
    makeSource("s", 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        ProgramSetting setting;
        setting.directory = folder.path();
        ProgramResult result = runKavrenProgram(c.arguments, setting);
        if (TestingWin32) {
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_EQ(result.out,
                      "\nBAD PARAMETER: " + (c.arguments[0] == "s" ? c.arguments[2] : c.arguments[0]) + "\n");
        } else {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, c.out);
        }
    }
    EXPECT_EQ(namesStartingWith(folder.path(), "").size(), 1u) << "something was split";
}

// A pseudo-terminal that takes nothing: its output stopped, as Ctrl+S stops it, and
// non-blocking, so that every write to it fails at once (EAGAIN), as to a full one. Its terminal
// side is left open without close-on-exec, for a child to take as its standard output; its
// number is returned, or -1.
int terminalThatTakesNothing(int* master) {
    int terminal = -1;
    if (!openPseudoTerminal(master, &terminal)) return -1;
    fcntl(*master, F_SETFD, FD_CLOEXEC);
    fcntl(terminal, F_SETFL, fcntl(terminal, F_GETFL) | O_NONBLOCK);
    if (tcflow(terminal, TCOOFF) != 0 || write(terminal, "x", 1) >= 0 || errno != EAGAIN) {
        close(terminal);
        close(*master);
        return -1;
    }
    return terminal;
}

// The usage screen or the version that --help or --version could not write in full is a failed
// run, as with the GNU tools: on a full disk, with standard output closed, or on a terminal that
// takes nothing (its writes fail one by one, with nothing left in a buffer). Nothing goes to
// standard error.
TEST_F(SplitProgram, AHelpOrVersionThatCannotBeWrittenFails) {
    if (TestingWin32) GTEST_SKIP() << "POSIX words";
    if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
    int master = -1;
    int terminal = terminalThatTakesNothing(&master);
    ASSERT_GE(terminal, 0);
    const std::string onTerminal = "&" + std::to_string(terminal);
    for (const char* word : {"--help", "--version"}) {
        for (const char* output : {"/dev/full", "&-", "/dev/null", onTerminal.c_str()}) {
            SCOPED_TRACE(std::string(word) + " >" + output);
            ProgramSetting setting;
            setting.directory = folder.path();
            setting.program = "/bin/sh";
            std::vector<std::string> arguments{"-c", std::string("exec \"$@\" ") + word + " >" + output, "sh"};
            for (const std::string& part : programCommand()) arguments.push_back(part);
            ProgramResult result = runKavrenProgram(arguments, setting);
            EXPECT_EQ(result.exitCode, std::string(output) == "/dev/null" ? 0 : 255);
            EXPECT_EQ(result.err, "");
        }
    }
    close(terminal);
    close(master);
}

TEST_F(SplitProgram, SplitsAroundTheReadChunk) {
    struct Case {
        const char* what;
        size_t sourceSize;
        std::vector<std::string> switches;
        std::vector<std::string> parts;
        std::string out;
    } cases[] = {
        {"parts below the chunk", 50, {"/S10"}, numbered("s", 1, 5, 1), splitOutput({0, 20, 40, 60, 80, 100, 100})},
        {"parts of one chunk",
         2 * 16384 + 100,
         {"/S16384"},
         numbered("s", 1, 3, 1),
         splitOutput({0, 49, 99, 100, 100})},
        // The second read goes 3616 bytes to the first part, 12768 to the second.
        {"parts between one and two chunks",
         40000,
         {"/S20000"},
         numbered("s", 1, 2, 1),
         splitOutput({0, 40, 50, 81, 100, 100})},
        {"parts of many chunks",
         100000,
         {"/S40000"},
         numbered("s", 1, 3, 1),
         splitOutput({0, 16, 32, 40, 49, 65, 80, 81, 98, 100, 100})},
        {"exactly three parts", 30, {"/S10"}, numbered("s", 1, 3, 1), splitOutput({0, 33, 66, 100, 100})},
        {"count 3 of 10 bytes", 10, {"/N3"}, numbered("s", 1, 3, 1), splitOutput({0, 40, 80, 100, 100})},
        {"count 6 of 10 bytes", 10, {"/N6"}, numbered("s", 1, 5, 1), splitOutput({0, 20, 40, 60, 80, 100, 100})},
        {"count 12 of 5 bytes", 5, {"/N12"}, numbered("s", 1, 5, 2), splitOutput({0, 20, 40, 60, 80, 100, 100})},
        {"empty by size", 0, {"/S10"}, {}, splitOutput({0, 100})},
        {"empty by count", 0, {"/N3"}, {}, splitOutput({0, 100})},
        {"one part", 1000, {"/SFLOPPY144"}, numbered("s", 1, 1, 1), splitOutput({0, 100, 100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.empty();
        std::string source = makeSource("s", c.sourceSize);
        std::vector<std::string> arguments{"s"};
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        ProgramResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out);
        expectParts("s", c.parts, source);
    }
}

TEST_F(SplitProgram, DigitWidthFollowsThePartsExpected) {
    struct Case {
        size_t parts;
        int width;
    } cases[] = {{9, 1}, {10, 2}, {99, 2}, {100, 3}, {999, 3}, {1000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts);
        std::string base = std::string("w").append(std::to_string(c.parts));
        std::string source = makeSource(base, c.parts * 3);
        ProgramResult result = run({base, "/S3"});
        EXPECT_EQ(result.exitCode, 0);
        expectParts(base, numbered(base, 1, static_cast<int>(c.parts), c.width), source);
    }
}

// A source that grows while it is split (the shim holds its second read while the test appends
// to it): the copy goes on to the end of the data, the percentage staying at 100 past the size
// taken at the start, as long as the part numbers keep to the digit width set then. A number of
// more digits would sort before the earlier ones (s_10 before s_2), and the parts joined in name
// order would lose data: the split stops before that part, saying that the source grew past the
// parts its names can number, with the parts so far whole, and joined in name order the start of
// the source.
TEST_F(SplitProgram, ASourceThatGrowsDuringTheSplit) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    struct Case {
        size_t before, after;
        int exitCode;
        std::vector<int> percents;
        std::string report;
        std::vector<std::string> parts;
    } cases[] = {
        {50, 80, 0, {0, 20, 40, 60, 80, 100, 100, 100, 100, 100}, "Done.", numbered("s", 1, 8, 1)},
        {90,
         110,
         255,
         {0, 11, 22, 33, 44, 55, 66, 77, 88, 100},
         "OUT OF RANGE: File 's' grew during the split beyond 9 parts.",
         numbered("s", 1, 9, 1)},
    };
    const std::string mark = shimFolder / "held";
    const std::string release = shimFolder / "release";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " growing to " + std::to_string(c.after));
        folder.empty();
        std::filesystem::remove(mark);
        std::filesystem::remove(release);
        const std::string grown = patternBytes(c.after, 3);
        writeWholeFile(folder / "s", grown.substr(0, c.before));
        ProgramSetting setting;
        bool held = false;
        setting.whileRunning = [&](pid_t) {
            held = waitUntil([&] { return access(mark.c_str(), F_OK) == 0; }, 30000);
            std::ofstream(folder / "s", std::ios::binary | std::ios::app) << grown.substr(c.before);
            writeWholeFile(release, "");
        };
        ProgramResult result =
            runWithShim({"s", "/S10"},
                        {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=2", "FAULT_SHIM_HOLD=1",
                         "FAULT_SHIM_MARK=" + mark, "FAULT_SHIM_RELEASE=" + release},
                        nullptr, setting);
        EXPECT_TRUE(held) << "the second read was never made";
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, reportOutput(c.percents, c.report));
        expectParts("s", c.parts, grown.substr(0, c.parts.size() * 10));
    }
}

TEST_F(SplitProgram, DestinationAbsolutePathsAndTheEndOfSwitches) {
    if (TestingWin32) GTEST_SKIP() << "POSIX only: the Win32 grammar reads \"--\" and \"/...\" as switches";
    std::string source = makeSource("-dash", 25);
    mkdir((folder / "out").c_str(), 0755);
    ProgramResult result = run({"/N3", "--", "-dash", folder / "out/piece"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(namesStartingWith(folder / "out", "piece_"), (std::vector<std::string>{"piece_1", "piece_2", "piece_3"}));
    EXPECT_EQ(readWholeFile(folder / "out/piece_1") + readWholeFile(folder / "out/piece_2") +
                  readWholeFile(folder / "out/piece_3"),
              source);

    std::string absolute = makeSource("abs", 12);
    result = run({folder / "abs", "/S5"});
    EXPECT_EQ(result.exitCode, 0);
    expectParts("abs", numbered("abs", 1, 3, 1), absolute);
}

TEST_F(SplitProgram, CommandLineErrorsEndWithMinusOne) {
    makeSource("s", 10);
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"missing", "/S10"}, "\nERROR: Source file not found.\n"},
        {{"/F"}, "\nERROR: Source file parameter missing.\n"},
        {{"s"}, "\nERROR: Max size or files number not specified.\n"},
        {{"s", "/S100", "/N3"}, "\nERROR: Max size and files number cannot be specified together.\n"},
        {{"s", "/S-1"}, "\nBAD PARAMETER: /S-1\n"},
        {{"s", "/tmp"}, "\nBAD PARAMETER: /tmp\n"},
    };
    // The Win32 grammar has no "--" and no "/..." paths; on POSIX these are paths.
    std::vector<Case> win32Cases = {
        {{"s", "/S5", "--"}, "\nBAD PARAMETER: --\n"},
        {{"s", "/tmp/x", "/S5"}, "\nBAD PARAMETER: /tmp/x\n"},
    };
    // On POSIX a folder below the root is no switch /F: nothing may be written beside the source.
    std::vector<Case> posixCases = {
        {{"s", "/fastdisk", "/N3"}, "\nBAD PARAMETER: /fastdisk\n"},
        {{"s", "/Fx", "/N3"}, "\nBAD PARAMETER: /Fx\n"},
        // A second "/" right after the first makes a path too.
        {{"//no-such-file", "/S10"}, "\nERROR: Source file not found.\n"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (TestingWin32)
        all.insert(all.end(), win32Cases.begin(), win32Cases.end());
    else
        all.insert(all.end(), posixCases.begin(), posixCases.end());
    for (const Case& c : all) {
        ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 255) << c.out;
        EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(namesStartingWith(folder.path(), "").size(), 1u);
}

// A sparse source between 2 GiB and 4 GiB - 1: within the sizes the program takes, beyond the
// reach of 32-bit file offsets (a 32-bit build without the large-file interface cannot look
// it up, open it or read past 2 GiB). It holds a marker of its own offset every 128 MiB, the
// one at 2 GiB across that line, and one across the boundary of the two parts and at the end;
// the parts take 2 GiB of disk, and a few reads of them show whether every byte landed where
// it belongs.
TEST_F(SplitProgram, ASourceBetweenTwoAndFourGiBSplitsIntoExactParts) {
    const uint64_t size = (uint64_t{1} << 31) + (uint64_t{1} << 20) + 7;
    const uint64_t partSize = (size + 1) / 2;
    struct statvfs disk;
    if (statvfs(folder.path().c_str(), &disk) == 0 &&
        static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < size + (uint64_t{1} << 30))
        GTEST_SKIP() << "needs " << size << " bytes of free disk for the parts";

    auto marker = [](uint64_t offset) {
        char text[17];
        snprintf(text, sizeof text, "<%013llx>\n", static_cast<unsigned long long>(offset));
        return std::string(text, 16);
    };
    std::vector<uint64_t> markers{0, partSize - 5, size - 16};
    for (uint64_t at = uint64_t{1} << 27; at < size - 16; at += uint64_t{1} << 27) markers.push_back(at - 3);
    int fd = open((folder / "big").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    for (uint64_t at : markers) ASSERT_EQ(pwrite(fd, marker(at).data(), 16, static_cast<off_t>(at)), 16) << at;
    ASSERT_EQ(close(fd), 0);

    ProgramResult result = run({"big", "/N2"}, -1, {}, 900);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(result.out.size(), 8u);
    EXPECT_EQ(result.out.substr(result.out.size() - 8), "\n\nDone.\n");
    // One line before the copy, one per read (the last one 7 bytes), one more for the read
    // whose bytes the part boundary divides, and the last one at the end of the source.
    std::vector<int> figures = progressFigures(result.out);
    EXPECT_EQ(figures.size(), (size + 16383) / 16384 + 3);
    ASSERT_GE(figures.size(), 2u);
    EXPECT_EQ(figures.front(), 0);
    EXPECT_EQ(figures[figures.size() - 2], 100);
    EXPECT_EQ(figures.back(), 100);
    EXPECT_TRUE(std::is_sorted(figures.begin(), figures.end())) << "the percentage went back";

    ASSERT_EQ(namesStartingWith(folder.path(), "big_"), (std::vector<std::string>{"big_1", "big_2"}));
    struct stat first, second;
    ASSERT_EQ(stat((folder / "big_1").c_str(), &first), 0);
    ASSERT_EQ(stat((folder / "big_2").c_str(), &second), 0);
    EXPECT_EQ(static_cast<uint64_t>(first.st_size), partSize);
    EXPECT_EQ(static_cast<uint64_t>(second.st_size), size - partSize);
    // Each marker with 8 bytes of zeros on either side, read from the parts as joined.
    int parts[2] = {open((folder / "big_1").c_str(), O_RDONLY), open((folder / "big_2").c_str(), O_RDONLY)};
    ASSERT_GE(parts[0], 0);
    ASSERT_GE(parts[1], 0);
    for (uint64_t at : markers) {
        uint64_t from = at < 8 ? 0 : at - 8;
        uint64_t to = std::min(size, at + 24);
        std::string expected = std::string(static_cast<size_t>(at - from), '\0') + marker(at) +
                               std::string(static_cast<size_t>(to - at - 16), '\0');
        std::string joined;
        for (uint64_t offset = from; offset < to; ++offset) {
            char byte = 'X';
            int part = offset < partSize ? 0 : 1;
            uint64_t within = offset - (part == 0 ? 0 : partSize);
            EXPECT_EQ(pread(parts[part], &byte, 1, static_cast<off_t>(within)), 1);
            joined += byte;
        }
        EXPECT_EQ(joined, expected) << "at " << at;
    }
    close(parts[0]);
    close(parts[1]);
}

// Not on a terminal, the output goes out in blocks of 4096 bytes and the rest at the exit.
// The Win32 C library, which adds a "\r" before each line feed as it writes, hands a full
// buffer to the system in several pieces, so there a read may end inside a block; what shows
// the buffering is how few reads there are, where a write for each of the thousands of
// percentage lines would give thousands.
TEST_F(SplitProgram, OutputToAPipeIsWrittenInBlocks) {
    // Two thousand parts of 100 bytes, a percentage line for each: some ten blocks of output.
    std::string source = makeSource("s", 200000);
    if (TestingWin32) {
        ProgramResult result = run({"s", "/S100"});
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_GT(result.out.size(), 8 * 4096u);
        EXPECT_LE(result.outReads.size(), 4 * (result.out.size() / 4096 + 1));
        EXPECT_EQ(result.out.substr(result.out.size() - 7), "\nDone.\n");
        return;
    }
    if (const char* missing = probeMissing({Probe::FaultShim, Probe::PseudoTerminals})) GTEST_SKIP() << missing;
    // A pipe hands a reader all that waits in it, several writes at once when the reader is
    // slow. The shim holds each read of the source until the pipe has been read empty, so
    // that each read of the pipe holds what one write put in: every one but the last is one
    // whole block, the first included. Only the end of the run, which reads no more, may
    // write twice in a row, so the last read may hold a block and the rest.
    // It is standard output that is asked about, not standard input, which may be a terminal.
    for (bool inputOnTerminal : {false, true}) {
        SCOPED_TRACE(inputOnTerminal ? "input on a terminal" : "no terminal");
        folder.empty();
        makeSource("s", 200000);
        ProgramSetting setting;
        setting.inputOnTerminal = inputOnTerminal;
        ProgramResult result =
            runWithShim({"s", "/S100"}, {"FAULT_SHIM_PATH=s", "FAULT_SHIM_DRAIN=1"}, nullptr, setting);
        EXPECT_EQ(result.exitCode, 0);
        ASSERT_GT(result.out.size(), 8 * 4096u);
        ASSERT_GE(result.outReads.size(), 2u);
        EXPECT_EQ(result.outReads[0], 4096u) << "the first write";
        for (size_t i = 0; i + 1 < result.outReads.size(); ++i) EXPECT_EQ(result.outReads[i], 4096u) << i;
        EXPECT_EQ(result.out.substr(result.out.size() - 7), "\nDone.\n");
    }
}

// On a terminal every message goes out at once: while the program waits in a read, the terminal
// shows the percentage of the pass before, never lines held back for a line feed or a full
// buffer. The shim holds the 21st read of the source as the kernel would; the test then ends
// the program and reads what had reached the terminal.
TEST_F(SplitProgram, OnATerminalThePercentageIsShownAtOnce) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
    makeSource("s", 2000);
    const std::string mark = shimFolder / "mark";
    ProgramSetting setting;
    setting.outputOnTerminal = true;
    setting.everyFewMilliseconds = [&](pid_t program) {
        if (access(mark.c_str(), F_OK) == 0) kill(program, SIGKILL);
    };
    // Ten bytes a read: 200 bytes, 10 %, are written before the read that is held.
    ProgramResult result = runWithShim({"s", "/S10"},
                                       {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=21",
                                        "FAULT_SHIM_HOLD=1", "FAULT_SHIM_MARK=" + mark},
                                       nullptr, setting, false);
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    EXPECT_NE(result.out.find(progressLine(10)), std::string::npos) << "shown: " << result.out;
}

// Console text is information only: when the reader of standard output goes away, the split
// goes on to its end, and the exit status says how the split ended.
TEST_F(SplitProgram, AClosedOutputPipeDoesNotStopTheSplit) {
    std::string source = makeSource("s", 1000000);
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.closeOutputAfter = 1;
    ProgramResult result = runKavrenProgram({"/F", "s", "/S1000"}, setting);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0);
    expectParts("s", numbered("s", 1, 1000, 4), source);
}

}  // namespace
