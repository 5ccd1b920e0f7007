// The built program, end to end: exact standard output, exit status, and the parts joined
// and compared with the source.
#include "split_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_text.h"
#include "platform/posix/stop_grace.h"
#include "long_source.h"
#include "program_run.h"
#include "test_data.h"
#include "tested_program.h"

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

// The usage screen or the version that --help or --version could not write in full is a failed
// run, as with the GNU tools: on a full disk, or with standard output closed. Nothing goes to
// standard error.
TEST_F(SplitProgram, AHelpOrVersionThatCannotBeWrittenFails) {
    if (TestingWin32) GTEST_SKIP() << "POSIX words";
    for (const char* word : {"--help", "--version"}) {
        for (const char* output : {"/dev/full", "&-", "/dev/null"}) {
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
    if (TestingWin32) GTEST_SKIP() << NoShim;
    makeSource("s", 2000);
    const std::string mark = shimFolder / "mark";
    ProgramSetting setting;
    setting.outputOnTerminal = true;
    setting.everyFewMilliseconds = [&](pid_t program) {
        if (access(mark.c_str(), F_OK) == 0) kill(program, SIGKILL);
    };
    // Ten bytes a read: 200 bytes, 10 %, are written before the read that is held.
    ProgramResult result = runWithShim(
        {"s", "/S10"}, {"FAULT_SHIM_PATH=s", "FAULT_SHIM_CALL=read", "FAULT_SHIM_AT=21", "FAULT_SHIM_HOLD=1",
                        "FAULT_SHIM_MARK=" + mark},
        nullptr, setting, false);
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    EXPECT_NE(result.out.find("\rSplitting...  10%   "), std::string::npos) << "shown: " << result.out;
}

// A file system whose writes take nothing and report no error (a faulty FUSE server): the
// program must not try again for ever, deaf to a stop, but fail the write with an error of its
// own, the system's input/output error.
TEST_F(SplitProgram, AWriteThatTakesNothingFails) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    makeSource("s", 100000);
    ProgramSetting setting;
    setting.timeoutSeconds = 20;
    ProgramResult result = runWithShim(
        {"s", "/S40000"},
        {"FAULT_SHIM_PATH=s_*", "FAULT_SHIM_CALL=write", "FAULT_SHIM_AT=2", "FAULT_SHIM_EVERY=1", "FAULT_SHIM_ERRNO=0"},
        nullptr, setting);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out,
              reportOutput({0, 16}, std::string("CANNOT WRITE FILE: Error writing file 's_1' (") + strerror(EIO) + ")."));
    EXPECT_EQ(readWholeFile(folder / "s_1").size(), 16384u);
}

// The real backend's own failure paths: the shim fails one real read, write or close of the
// source or of a part, and the report carries the system's description of that error. EINTR
// is no failure: a read is tried again, a write continued, and an interrupted close has
// closed the file. The source's close is not examined.
TEST_F(SplitProgram, FailedSystemCallsAreReportedWithTheSystemsDescription) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    const std::vector<int> whole = {0, 16, 32, 40, 49, 65, 80, 81, 98, 100, 100};
    struct Case {
        const char* path;
        const char* call;
        int at;
        int error;
        std::vector<int> percents;
        std::string report;  // before the description; empty for a run that ends with Done.
        size_t bytesInParts;
    } cases[] = {
        {"s", "read", 1, EIO, {0}, "CANNOT READ FILE: Error reading file 's'", 0},
        {"s", "read", 3, EIO, {0, 16, 32}, "CANNOT READ FILE: Error reading file 's'", 32768},
        // The program's own code for a source of another kind takes no errno's place.
        {"s", "read", 2, EPERM, {0, 16}, "CANNOT READ FILE: Error reading file 's'", 16384},
        {"s_*", "write", 2, ENOSPC, {0, 16}, "CANNOT WRITE FILE: Error writing file 's_1'", 16384},
        // The fourth write starts the second part with the rest of the third read.
        {"s_*", "write", 5, EFBIG, {0, 16, 32, 40, 49}, "CANNOT WRITE FILE: Error writing file 's_2'", 49152},
        {"s_*", "close", 1, EDQUOT, {0, 16, 32}, "CANNOT CLOSE FILE: Error closing file 's_1'", 40000},
        // The last part is closed at the end of the data, after the last percentage line.
        {"s_*", "close", 3, EIO, whole, "CANNOT CLOSE FILE: Error closing file 's_3'", 100000},
        {"s", "read", 2, EINTR, whole, "", 100000},
        {"s_*", "write", 4, EINTR, whole, "", 100000},
        {"s_*", "close", 2, EINTR, whole, "", 100000},
        {"s", "close", 1, EIO, whole, "", 100000},
    };
    const std::string source = makeSource("s", 100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.at) + " of " + c.path + ": " + strerror(c.error));
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        std::map<std::string, long> counts;
        ProgramResult result =
            runWithShim({"s", "/S40000"},
                        {std::string("FAULT_SHIM_PATH=") + c.path, std::string("FAULT_SHIM_CALL=") + c.call,
                         "FAULT_SHIM_AT=" + std::to_string(c.at), "FAULT_SHIM_ERRNO=" + std::to_string(c.error)},
                        &counts);
        EXPECT_GE(counts[c.call], c.at) << "the call to fail was never made";
        if (c.report.empty()) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.out, splitOutput(c.percents));
            expectParts("s", numbered("s", 1, 3, 1), source);
            continue;
        }
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput(c.percents, c.report + " (" + strerror(c.error) + ")."));
        std::string joined;
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) joined += readWholeFile(folder / name);
        EXPECT_TRUE(joined == source.substr(0, c.bytesInParts))
            << joined.size() << " bytes in the parts, not the first " << c.bytesInParts << " of the source";
    }
}

// The real backend yields with sched_yield, which the shim counts: once the bytes read since
// the last yield pass 100000, not when they reach it. Parts of 10000 bytes make every read
// 10000 bytes long, the last one shorter.
TEST_F(SplitProgram, YieldsOnceTheReadsPassAHundredThousandBytes) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    struct Case {
        size_t sourceSize;
        long yields;
    } cases[] = {{100000, 0}, {100001, 1}, {220000, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceSize);
        folder.empty();
        makeSource("s", c.sourceSize);
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"s", "/S10000"}, {"FAULT_SHIM_PATH=s"}, &counts);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(counts["sched_yield"], c.yields);
        EXPECT_EQ(counts["read"], static_cast<long>((c.sourceSize + 9999) / 10000 + 1)) << "reads of 10000 bytes";
    }
}

TEST_F(SplitProgram, AnExistingPartIsLeftUntouchedAndStopsTheSplit) {
    std::string source = makeSource("s", 50);
    writeWholeFile(folder / "s_3", "keep me");
    ProgramResult result = run({"s", "/S10"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0, 20, 40}, "CANNOT OPEN FILE: Error creating file 's_3' (" +
                                                        systemText(SystemError::FileExists) + ")."));
    EXPECT_EQ(readWholeFile(folder / "s_3"), "keep me");
    EXPECT_EQ(readWholeFile(folder / "s_1") + readWholeFile(folder / "s_2"), source.substr(0, 20));
    EXPECT_EQ(namesStartingWith(folder.path(), "s_"), (std::vector<std::string>{"s_1", "s_2", "s_3"}));
}

TEST_F(SplitProgram, ADanglingLinkAsPartNameIsNotFollowed) {
    makeSource("s", 5);
    ASSERT_EQ(symlink("nowhere", (folder / "s_1").c_str()), 0);
    ProgramResult result = run({"s", "/S10"});
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT OPEN FILE: Error creating file 's_1' (" +
                                                systemText(SystemError::FileExists) + ")."));
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
}

TEST_F(SplitProgram, FailuresBeforeTheCopyCreateNothing) {
    makeSource("s", 10);
    mkdir((folder / "dir").c_str(), 0755);
    mkfifo((folder / "fifo").c_str(), 0644);
    // A sparse file of 4 GiB takes no room.
    writeWholeFile(folder / "big", "");
    ASSERT_EQ(truncate((folder / "big").c_str(), 4294967296LL), 0);
    const std::string longName(257, 'd');
    struct Case {
        std::vector<std::string> arguments;
        std::string report;
    } cases[] = {
        {{"dir", "/S10"},
         "CANNOT OPEN FILE: Error opening file 'dir' (" + systemText(SystemError::DirectorySource) + ")."},
        {{"big", "/S10"}, "OUT OF RANGE: File 'big' is too big."},
        {{"s", longName, "/S10"}, "OUT OF RANGE: File path exceeds 256 characters (file '" + longName + "')."},
    };
    // What is neither a file nor a directory. A read from a device can wait for ever, and
    // Ctrl+C would not end it: the runs have a time limit. (The console, CON, is tried where
    // there is one, with the terminal tests.)
    const std::string notAFile = " (" + systemText(SystemError::NotAFile) + ").";
    std::vector<Case> devices = {
        {{"fifo", "/S10"}, "CANNOT OPEN FILE: Error opening file 'fifo'" + notAFile},
        {{"/dev/null", "/S10"}, "CANNOT OPEN FILE: Error opening file '/dev/null'" + notAFile},
        {{"/dev/ptmx", "/S10"}, "CANNOT OPEN FILE: Error opening file '/dev/ptmx'" + notAFile},
    };
    if (TestingWin32)
        devices = {
            {{"NUL", "/S10"}, "CANNOT OPEN FILE: Error opening file 'NUL'" + notAFile},
            {{"COM1", "/S10"}, "CANNOT OPEN FILE: Error opening file 'COM1'" + notAFile},
        };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.insert(all.end(), devices.begin(), devices.end());
    for (const Case& c : all) {
        SCOPED_TRACE(c.report);
        ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "\n\n\n" + c.report + "\n");
    }
    EXPECT_EQ(namesStartingWith(folder.path(), "").size(), 4u) << "something was created";
}

// A part named like a device opens the device, and NUL takes the data while the split says
// "Done.": Windows reads these names as NUL whatever follows the dot, and with blanks before it.
TEST_F(SplitProgram, APartNamedLikeADeviceIsRefused) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 device names";
    makeSource("src.bin", 40);
    const std::string names[] = {"NUL.ZIP", "nul.tar.gz", "Nul .bak"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ProgramResult result = run({"src.bin", name, "/N4"});
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput({0}, "CANNOT OPEN FILE: Error creating file '" + name + "_1' (" +
                                                    systemText(SystemError::NotAFile) + ")."));
    }
    EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"src.bin"}));
}

// On NTFS a colon beyond the drive prefix names a stream: "C:\dev\x:s_1" is the stream "s_1" of
// a file "x", which no listing of the folder shows. Win32 refuses such a part before it creates
// anything; the drive prefix, alone or after "\\?\", is no stream. On POSIX a colon is a
// character like another.
TEST_F(SplitProgram, AColonBeyondTheDrivePrefixIsRefused) {
    std::string source = makeSource("s", 20);
    if (!TestingWin32) {
        ProgramResult result = run({"s", "x:s", "/N2"});
        EXPECT_EQ(result.exitCode, 0);
        expectParts("x:s", {"x:s_1", "x:s_2"}, source);
        return;
    }
    // The folder as Wine names it, on the drive Z: that is the root.
    std::string windows = "Z:" + folder.path();
    std::replace(windows.begin(), windows.end(), '/', '\\');
    for (const std::string& base : {windows + "\\x:s", "\\\\?\\" + windows + "\\x:s"}) {
        SCOPED_TRACE(base);
        ProgramResult result = run({"s", base, "/N2"});
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, reportOutput({0}, "CANNOT OPEN FILE: Error creating file '" + base + "_1' (" +
                                                    systemText(SystemError::InvalidName) + ")."));
    }
    EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s"}));
    for (const std::string& base : {windows + "\\ok", "\\\\?\\" + windows + "\\ok2"}) {
        SCOPED_TRACE(base);
        ProgramResult result = run({"s", base, "/N2"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, splitOutput({0, 50, 100, 100}));
    }
    expectParts("ok", {"ok_1", "ok_2"}, source);
    expectParts("ok2", {"ok2_1", "ok2_2"}, source);
}

// A name is the name typed: no letter becomes a look-alike, so "Łódź.txt" is never the file
// "Lódz.txt" beside it, "Ωmega" never "Omega", and the fullwidth "／F" of a name taken from a
// list never the switch /F that skips the confirmation. Where the program's code page spells
// every letter (POSIX; kavren.exe in UTF-8, as on Windows 10 version 1903 and later) they are
// names like any other; where it does not (older Windows) they are bad parameters, shown with
// "?" for each letter lost, and nothing is created.
TEST_F(SplitProgram, ANameIsTheNameTyped) {
    const std::string lodz = "\305\201\303\263d\305\272.txt";  // Łódź.txt
    const std::string lookAlike = "L\303\263dz.txt";           // Lódz.txt
    const std::string omega = "\xce\xa9mega";                  // Ωmega
    const std::string fullwidthSlash = "\xef\xbc\x8f";         // ／
    const std::string source = makeSource(lodz, 16, 1);
    makeSource(lookAlike, 8, 2);
    const std::string other = makeSource("s", 16, 3);
    const std::vector<std::string> files = {lookAlike, "s", lodz};
    const std::string notConfirmed = Question +
                                     "\nERROR: No console to confirm the split; use /F to split without confirmation.\n"
                                     "\nExecution not confirmed.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string out;                // with every letter spelt
        std::string base;               // of the parts then made, from the source's contents
        std::string systemCodePageOut;  // in Windows-1252
    } cases[] = {
        {{"/F", lodz, "/S4"}, splitOutput({0, 25, 50, 75, 100, 100}), lodz, "\nBAD PARAMETER: ?\363d?.txt\n"},
        {{"/F", "s", omega, "/S4"}, splitOutput({0, 25, 50, 75, 100, 100}), omega, "\nBAD PARAMETER: ?mega\n"},
        // Without /F: a destination and a third name, or only the destination.
        {{"s", fullwidthSlash + "S4", fullwidthSlash + "F"},
         "\nBAD PARAMETER: " + fullwidthSlash + "F\n",
         "",
         "\nBAD PARAMETER: ?S4\n"},
        {{"s", "/S4", fullwidthSlash + "F"}, notConfirmed, "", "\nBAD PARAMETER: ?F\n"},
    };
    for (bool systemCodePage : {false, true}) {
        if (systemCodePage && !TestingWin32) break;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments[c.arguments.size() - 2] + (systemCodePage ? " in Windows-1252" : ""));
            ProgramSetting setting;
            setting.directory = folder.path();
            // Wine reads the arguments in the locale's character set.
            setting.environment = {"LC_ALL=C.UTF-8"};
            setting.systemCodePage = systemCodePage;
            ProgramResult result = runKavrenProgram(c.arguments, setting);
            std::vector<std::string> expected = files;
            if (systemCodePage) {
                EXPECT_EQ(result.exitCode, 255);
                EXPECT_EQ(result.out, c.systemCodePageOut);
            } else {
                EXPECT_EQ(result.exitCode, c.base.empty() ? 255 : 0);
                EXPECT_EQ(result.out, c.out);
                if (!c.base.empty()) {
                    std::vector<std::string> parts = numbered(c.base, 1, 4, 1);
                    expectParts(c.base, parts, c.base == lodz ? source : other);
                    expected.insert(expected.end(), parts.begin(), parts.end());
                    std::sort(expected.begin(), expected.end());
                }
            }
            EXPECT_EQ(namesStartingWith(folder.path(), ""), expected);
            if (!c.base.empty())
                for (const std::string& name : namesStartingWith(folder.path(), c.base + "_"))
                    std::filesystem::remove(folder / name);
        }
    }
}

// The program's own name is not examined: a kavren.exe in a folder whose name the code page
// cannot spell still runs.
TEST_F(SplitProgram, TheProgramsOwnNameIsNotExamined) {
    if (!TestingWin32) GTEST_SKIP() << "the Win32 conversion of the arguments";
    const std::string omega = folder / "\xce\xa9";
    std::filesystem::create_directory(omega);
    std::filesystem::copy_file(systemCodePageCommand()[1], omega + "/kavren.exe");
    std::string source = makeSource("s", 10);
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = systemCodePageCommand()[0];
    setting.environment = {"LC_ALL=C.UTF-8"};
    ProgramResult result = runKavrenProgram({omega + "/kavren.exe", "/F", "s", "/S4"}, setting);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(comparableOutput(result.out), splitOutput({0, 40, 80, 100, 100}));
    expectParts("s", numbered("s", 1, 3, 1), source);
}

// A symbolic link as the source stands for its target: the size that sets the parts and the
// percentages is the target's, not the link's own, and so is what is copied. A link that leads
// nowhere is a source that does not exist.
TEST_F(SplitProgram, ASymbolicLinkAsSourceIsSplitByItsTarget) {
    if (TestingWin32) GTEST_SKIP() << "POSIX only: Windows' links are reparse points of their own";
    std::string target = makeSource("target", 25);
    ASSERT_EQ(symlink("target", (folder / "s").c_str()), 0);
    ProgramResult result = run({"s", "/N3"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, splitOutput({0, 36, 72, 100, 100}));
    expectParts("s", numbered("s", 1, 3, 1), target);
    EXPECT_EQ(readWholeFile(folder / "s_3").size(), 7u);

    ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
    result = run({"dangling", "/N3"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "\nERROR: Source file not found.\n");
    EXPECT_TRUE(namesStartingWith(folder.path(), "dangling_").empty());
}

// The percentages of the progress lines in out, which holds nothing else before "\n\nDone.\n".
std::vector<int> progressFigures(const std::string& out) {
    std::vector<int> figures;
    const std::string start = "\rSplitting... ";
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1))
        figures.push_back(atoi(out.c_str() + at + start.size()));
    return figures;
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

TEST_F(SplitProgram, AMissingDestinationFolder) {
    makeSource("s", 10);
    ProgramResult result = run({"s", "nodir/x", "/S4"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT OPEN FILE: Error creating file 'nodir/x_1' (" +
                                                systemText(SystemError::MissingFolder) + ")."));
}

// The file size limit makes the one write of this part come back short; the rest of it
// must be written too, and that fails: a short write is never taken as the whole chunk. The
// program is started with SIGXFSZ at its default, which would end it: it must ignore the
// signal itself and report the failed write.
TEST_F(SplitProgram, AWriteThatCannotFinishFails) {
    if (TestingWin32)
        GTEST_SKIP() << "POSIX only: Windows has no file size limit (Wine reports it as a general failure)";
    std::string source = makeSource("s", 10000);
    ProgramResult result = run({"s", "/S10000"}, 6000);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT WRITE FILE: Error writing file 's_1' (" +
                                                systemText(SystemError::FileTooLarge) + ")."));
    EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 6000));

    // With parts under the limit, the earlier ones are whole and the last holds what fitted.
    std::filesystem::remove(folder / "s_1");
    result = run({"s", "/S7000"}, 6000);
    EXPECT_EQ(result.out, reportOutput({0}, "CANNOT WRITE FILE: Error writing file 's_1' (" +
                                                systemText(SystemError::FileTooLarge) + ")."));
}

// Started without standard descriptors, the program must not let a source or a part take
// their numbers: its percentage lines would then be written into a part.
TEST_F(SplitProgram, ClosedStandardDescriptorsAreNotTakenByFiles) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    // Enough percentage lines to fill the output buffer while a part is open.
    std::string source = makeSource("s", 5000000);
    const std::vector<int> closings[] = {{1}, {0, 1}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        SCOPED_TRACE(closed.size());
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.closedDescriptors = closed;
        ProgramResult result = runKavrenProgram({"/F", "s", "/S1000000"}, setting);
        EXPECT_EQ(result.exitCode, 0);
        expectParts("s", numbered("s", 1, 5, 1), source);
    }
}

// The same where /dev/null cannot be had: a /dev of a private mount namespace that is empty, or
// mounted nodev, so that its null device cannot be opened. Needs the right to mount (root, as
// in CI). Standard output is closed, so only the exit status and the parts tell.
TEST_F(SplitProgram, ClosedStandardDescriptorsAreNotTakenByFilesWithoutDevNull) {
    if (TestingWin32) GTEST_SKIP() << "POSIX descriptors";
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    // More percentage lines than a pipe holds, so that output that went into a pipe nobody
    // reads would stop the program; the sparse tail reads as zeros.
    makeSource("s", 5000000);
    ASSERT_EQ(truncate((folder / "s").c_str(), 64 << 20), 0);
    std::string source = readWholeFile(folder / "s");
    struct Case {
        const char* what;
        const char* devices;  // made in the empty /dev
        const char* closings;
    } cases[] = {
        {"no /dev/null, output closed", "", ">&-"},
        {"no /dev/null, input and output closed", "", "<&- >&-"},
        {"no /dev/null, all three closed", "", "<&- >&- 2>&-"},
        {"a /dev/null on nodev, all three closed", "mknod /dev/null c 1 3 && chmod 666 /dev/null && ", "<&- >&- 2>&-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        std::string script = std::string("mount -t tmpfs -o nodev kavren-dev /dev || exit 99; ") + c.devices +
                             "(: </dev/null) 2>&- && exit 98; \"$@\" /F s /S16000000 " + c.closings;
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.program = "/usr/bin/unshare";
        setting.timeoutSeconds = 30;
        // In a process namespace of its own, which ends with unshare: a program that hangs is
        // killed with it when the run's time is up.
        std::vector<std::string> arguments{"--mount",      "--propagation", "private", "--pid", "--fork",
                                           "--kill-child", "/bin/sh",       "-c",      script,  "sh"};
        for (const std::string& part : programCommand()) arguments.push_back(part);
        ProgramResult result = runKavrenProgram(arguments, setting);
        if (result.exitCode == 99 || result.err.find("unshare") != std::string::npos)
            GTEST_SKIP() << "cannot mount here: " << result.err;
        ASSERT_NE(result.exitCode, 98) << "/dev/null could still be opened";
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        expectParts("s", numbered("s", 1, 5, 1), source);
    }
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

// Nobody reads standard output, so the program waits in a write of its percentage line; each
// stopping signal must still end it soon, with every part an exact slice of the source.
TEST_F(SplitProgram, StopSignalsEndTheSplitWhileTheOutputIsBlocked) {
    if (TestingWin32) GTEST_SKIP() << "POSIX signals; Wine ends on most of them by itself";
    // The long source that the build makes once (long_source.h), linked in.
    const std::string here = folder / "s";
    if (link(LONG_SOURCE, here.c_str()) != 0) {
        ASSERT_EQ(symlink(LONG_SOURCE, here.c_str()), 0) << strerror(errno);
    }
    const std::string data = patternBytes(LongSourceDataBytes, LongSourceSeed);
    const uint32_t partSize = 3000000;
    struct Case {
        int signal;
        std::string report;
    } cases[] = {
        {SIGINT, "USER EXIT: Process cancelled by user."},
        {SIGQUIT, "USER EXIT: Process cancelled by user."},
        {SIGHUP, "USER EXIT: Process cancelled by user."},
        {SIGTERM, "USER EXIT: Process cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        for (const std::string& name : namesStartingWith(folder.path(), "s_")) std::filesystem::remove(folder / name);
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.timeoutSeconds = 20;
        ProgramResult result = runKavrenWithOutputHeld({"/F", "s", "/S" + std::to_string(partSize)}, setting, c.signal);
        ASSERT_TRUE(result.signalSent);
        EXPECT_FALSE(result.timedOut) << "the program did not end";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out.find("Done."), std::string::npos);
        EXPECT_EQ(stoppedSplitProblem(folder.path(), namesStartingWith(folder.path(), "s_"), data, partSize,
                                      LongSourceSize),
                  "");
    }
}

// A stop ends the run whatever the read of the source does. Reads that return EINTR for ever
// (from the third on) are not made again once a stop is requested: the run ends as the
// cancellation, never as the end of the data. A read that the kernel holds runs no handler and
// returns for no signal: the program ends with -1 within the grace time after the stop, exited
// and not killed, so that no core file is written, and the report line is lost. Either way the
// parts are what the first two reads brought.
TEST_F(SplitProgram, AStopEndsTheRunWhenTheReadIsInterruptedOrHeld) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    const std::string source = makeSource("s", 100000);
    const std::string byUser = "USER EXIT: Process cancelled by user.";
    struct Case {
        int signal;
        bool held;
        std::string report;  // empty: the report is lost
    } cases[] = {
        {SIGINT, false, byUser}, {SIGQUIT, false, byUser},
        {SIGHUP, false, byUser}, {SIGTERM, false, "USER EXIT: Process cancelled."},
        {SIGINT, true, ""},      {SIGQUIT, true, ""},
        {SIGHUP, true, ""},      {SIGTERM, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.held ? ", read held" : ", reads interrupted"));
        folder.empty();
        makeSource("s", 100000);
        const std::string mark = shimFolder / "mark";
        std::filesystem::remove(mark);
        bool sent = false;
        ProgramSetting setting;
        setting.timeoutSeconds = StopGraceSeconds + 3;
        setting.coreDumps = true;
        setting.everyFewMilliseconds = [&](pid_t program) {
            if (!sent && access(mark.c_str(), F_OK) == 0) sent = kill(program, c.signal) == 0;
        };
        std::vector<std::string> shim = {"FAULT_SHIM_PATH=s",
                                         "FAULT_SHIM_CALL=read",
                                         "FAULT_SHIM_AT=3",
                                         "FAULT_SHIM_MARK=" + mark,
                                         c.held ? "FAULT_SHIM_HOLD=1" : "FAULT_SHIM_EVERY=1",
                                         "FAULT_SHIM_ERRNO=" + std::to_string(EINTR)};
        // Ended by the grace time, the program leaves no report of the shim.
        ProgramResult result = runWithShim({"s", "/S40000"}, shim, nullptr, setting, !c.held);
        EXPECT_TRUE(sent) << "the read was never interrupted or held";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, c.report.empty() ? "" : reportOutput({0, 16, 32}, c.report));
        EXPECT_EQ(readWholeFile(folder / "s_1"), source.substr(0, 32768));
        EXPECT_EQ(namesStartingWith(folder.path(), ""), (std::vector<std::string>{"s", "s_1"}))
            << "a second part or a core file";
    }
}

// A FIFO with a writer waiting must be refused without being opened: an open would let the
// writer in, and the close would then break its pipe.
TEST_F(SplitProgram, AFifoIsRefusedWithoutOpeningIt) {
    if (TestingWin32) GTEST_SKIP() << "POSIX FIFOs";
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open((folder / "fifo").c_str(), O_WRONLY);
        if (fd < 0) _exit(2);
        signal(SIGPIPE, SIG_DFL);
        _exit(write(fd, "data", 4) == 4 ? 0 : 3);
    }
    ProgramResult result = run({"fifo", "/S10"});
    EXPECT_EQ(result.out, "\n\n\nCANNOT OPEN FILE: Error opening file 'fifo' (Not a regular file).\n");
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer's open was completed";
    // Still waiting, the writer gets in now and hands its data over.
    int reader = open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    fcntl(reader, F_SETFL, 0);
    char data[8] = {};
    EXPECT_EQ(read(reader, data, sizeof data), 4);
    close(reader);
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(std::string(data), "data");
}

// A name that changed between the program's look at it and its open is looked at again on what
// was opened: a FIFO put in place of the source is refused without waiting for a writer, and so
// is a folder.
TEST_F(SplitProgram, ASourceChangedBeforeItsOpenIsCheckedAgain) {
    if (TestingWin32) GTEST_SKIP() << NoShim;
    struct Case {
        const char* what;
        SystemError error;
    } cases[] = {{"a FIFO", SystemError::NotAFile}, {"a folder", SystemError::DirectorySource}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.empty();
        makeSource("s", 50);
        if (c.error == SystemError::NotAFile) {
            ASSERT_EQ(mkfifo((folder / "other").c_str(), 0644), 0);
        } else {
            std::filesystem::create_directory(folder / "other");
        }
        ProgramResult result =
            runWithShim({"s", "/S10"}, {"FAULT_SHIM_PATH=s", "FAULT_SHIM_SWAP=" + (folder / "other")});
        EXPECT_FALSE(result.timedOut) << "the open waited for a writer";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "\n\n\nCANNOT OPEN FILE: Error opening file 's' (" + systemText(c.error) + ").\n");
        EXPECT_TRUE(namesStartingWith(folder.path(), "s_").empty());
    }
}

// The system's descriptions come in the user's language and character set: with an Italian
// catalogue in a UTF-8 locale, their accented letters stay.
TEST_F(SplitProgram, SystemDescriptionsKeepTheUsersCharacterSet) {
    if (TestingWin32) GTEST_SKIP() << "POSIX locales";
    if (access("/usr/share/locale/it/LC_MESSAGES/libc.mo", R_OK) != 0) GTEST_SKIP() << "no Italian catalogue";
    setenv("LANGUAGE", "it", 1);
    const char* chosen = setlocale(LC_ALL, "C.UTF-8");
    std::string expected = strerror(EISDIR);
    setlocale(LC_ALL, "C");
    unsetenv("LANGUAGE");
    if (chosen == nullptr || expected == strerror(EISDIR)) GTEST_SKIP() << "no C.UTF-8 locale";
    ASSERT_NE(expected.find("\xc3"), std::string::npos) << "no accented letter to show: " << expected;
    mkdir((folder / "dir").c_str(), 0755);
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.environment = {"LC_ALL=", "LANG=C.UTF-8", "LANGUAGE=it"};
    ProgramResult result = runKavrenProgram({"/F", "dir", "/S10"}, setting);
    EXPECT_EQ(result.out, "\n\n\nCANNOT OPEN FILE: Error opening file 'dir' (" + expected + ").\n");
}

// A file system with too little room: a tmpfs of 256 KiB, mounted in a mount namespace of the
// test's own so that nothing outside sees it. Needs the right to mount (root, as in CI).
TEST_F(SplitProgram, AFullDiskEndsWithTheSystemsWords) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    std::string source = makeSource("s", 1000000);
    mkdir((folder / "small").c_str(), 0755);
    // The parts live only as long as the namespace, so the script reports their sizes and
    // joins them into the test's folder before it ends.
    std::string script =
        "mount -t tmpfs -o size=256k kavren-full small || exit 99; "
        "\"$@\" /F s small/p /S100000; status=$?; "
        "for part in small/p_*; do wc -c < \"$part\"; done > sizes; cat small/p_* > joined; exit $status";
    // Under Wine the files are opened by Wine's server. Hiding the shared server's socket
    // folders behind empty ones makes Wine start a server inside the namespace, which sees
    // the small file system.
    if (TestingWin32)
        script =
            "for d in /tmp/wine-* /tmp/.wine-*; do "
            "[ -d \"$d\" ] || continue; mount -t tmpfs -o mode=700 kavren-wine \"$d\" || exit 99; done; " +
            script;
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = "/usr/bin/unshare";
    std::vector<std::string> arguments{"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh"};
    for (const std::string& part : programCommand()) arguments.push_back(part);
    ProgramResult result = runKavrenProgram(arguments, setting);
    result.out = comparableOutput(result.out);
    if (result.exitCode == 99 || result.err.find("unshare") != std::string::npos)
        GTEST_SKIP() << "cannot mount here: " << result.err;
    EXPECT_EQ(result.exitCode, 255);
    std::string report =
        "CANNOT WRITE FILE: Error writing file 'small/p_03' (" + systemText(SystemError::DiskFull) + ").";
    ASSERT_GE(result.out.size(), report.size() + 3);
    EXPECT_EQ(result.out.substr(result.out.size() - report.size() - 3), "\n\n" + report + "\n");
    std::string sizes = readWholeFile(folder / "sizes");
    EXPECT_EQ(sizes.substr(0, 14), "100000\n100000\n") << "the earlier parts are whole";
    std::string joined = readWholeFile(folder / "joined");
    EXPECT_GT(joined.size(), 200000u);
    EXPECT_LT(joined.size(), 300000u);
    EXPECT_TRUE(joined == source.substr(0, joined.size())) << "the parts are no prefix of the source";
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

}  // namespace
