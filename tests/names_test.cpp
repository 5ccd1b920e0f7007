// The built program and the names it is given: parts that exist, links, FIFOs and devices, a
// name that changes before its open, and on Win32 device names, streams and letters outside the
// code page.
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
#include "long_source.h"
#include "platform/posix/stop_grace.h"
#include "platform/posix/system_facilities.h"
#include "program_run.h"
#include "split_program.h"
#include "test_data.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {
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

// A path of this machine as Wine names it, on the drive Z: that is the root.
std::string wineName(const std::string& path) {
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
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
    const std::string windows = wineName(folder.path());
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

// A process that opens the FIFO for writing and then writes "data" to whoever lets it in,
// returned once it is seen waiting in that open; -1, and no process left, when it never is.
// Should nobody let it in, its alarm ends it.
pid_t startWaitingFifoWriter(const std::string& fifo) {
    pid_t writer = fork();
    if (writer == 0) {
        alarm(120);
        int fd = open(fifo.c_str(), O_WRONLY);
        if (fd < 0) _exit(2);
        signal(SIGPIPE, SIG_DFL);
        _exit(write(fd, "data", 4) == 4 ? 0 : 3);
    }
    if (writer < 0) return -1;
    if (waitUntil([writer] { return waitsInOpen(writer); }, 30000)) return writer;
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    return -1;
}

// A FIFO with a writer waiting must be refused without being opened: an open would let the
// writer in, and the close would then break its pipe. The writer is seen waiting in its open
// before the program runs; should it be let in by nobody, its alarm ends it.
TEST_F(SplitProgram, AFifoIsRefusedWithoutOpeningIt) {
    if (TestingWin32) GTEST_SKIP() << "POSIX FIFOs";
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
    pid_t writer = startWaitingFifoWriter(folder / "fifo");
    ASSERT_GT(writer, 0) << "the writer never waited in its open";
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

// Standard output into the source itself (kavren log ... >> log): the program would read its own
// text back and make parts until the disk is full. It is refused before anything is read, as a
// failed open with a description of the program's own; the report goes into the file, and no
// part is made.
TEST_F(SplitProgram, ASourceThatIsStandardOutputIsRefused) {
    if (TestingWin32) GTEST_SKIP() << "POSIX redirections";
    const std::string report = "\n\n\nCANNOT OPEN FILE: Error opening file 'log' (Input file is output file).\n";
    struct Case {
        const char* redirection;
        std::string after;  // the file's contents afterwards, from its original ones
    } cases[] = {{">>", "before"}, {"1<>", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirection);
        folder.empty();
        makeSource("log", 100);
        const std::string before = readWholeFile(folder / "log");
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.program = "/bin/sh";
        std::vector<std::string> arguments{"-c", std::string("exec \"$@\" /F log /S10 ") + c.redirection + " log",
                                           "sh"};
        for (const std::string& part : programCommand()) arguments.push_back(part);
        ProgramResult result = runKavrenProgram(arguments, setting);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.err, "");
        // Appended, after the original contents; written over them from the start otherwise.
        const std::string expected = c.after.empty() ? report + before.substr(report.size()) : before + report;
        EXPECT_TRUE(readWholeFile(folder / "log") == expected) << "the file: " << readWholeFile(folder / "log");
        EXPECT_TRUE(namesStartingWith(folder.path(), "log_").empty()) << "a part was made";
    }
}

// On Win32 nothing looks at the file behind standard output: cmd's "kavren log /S1 /F >> log" is
// refused by the source's share mode, which lets no writer in, as cmd has the file open for
// writing. The report goes into the file after its contents, and no part is made. The redirection
// is cmd's, inside Wine: a Unix shell's would hand Wine a descriptor that is no Windows handle
// open for writing, which nothing refuses.
TEST_F(SplitProgram, ASourceThatIsStandardOutputIsRefusedByItsShareMode) {
    if (!TestingWin32) GTEST_SKIP() << "Win32 share modes; POSIX looks at standard output itself";
    makeSource("log", 100);
    const std::string before = readWholeFile(folder / "log");
    const std::vector<std::string> kavren = programCommand();
    ProgramSetting setting;
    setting.directory = folder.path();
    setting.program = kavren.front();
    ProgramResult result =
        runKavrenProgram({"cmd", "/c", wineName(kavren.back()), "log", "/S1", "/F", ">>", "log"}, setting);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "");
    const std::string after = readWholeFile(folder / "log");
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0) << "the file's contents changed";
    EXPECT_EQ(
        comparableOutput(after.substr(std::min(before.size(), after.size()))),
        "\n\n\nCANNOT OPEN FILE: Error opening file 'log' (" + systemText(SystemError::SharingViolation) + ").\n");
    EXPECT_TRUE(namesStartingWith(folder.path(), "log_").empty()) << "a part was made";
}

// A name that changed between the program's look at it and its open is looked at again on what
// was opened: a FIFO put in place of the source is refused without waiting for a writer, and so
// is a folder.
TEST_F(SplitProgram, ASourceChangedBeforeItsOpenIsCheckedAgain) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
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

// A FIFO with a writer waiting in its open is the source from the start, or is put in place of
// the source before the program looks at the name, or after it has opened the name for that
// look: the program must never open the FIFO, which would let the writer in to meet a closed
// pipe. There from the start or put there before the look, it is refused; after it, the program
// reads the file it looked at. The writer still waits afterwards, and hands its data to the
// reader that comes next. Only a look that holds the file it looked at keeps out the FIFO put
// there before the look: one by name opens it, before refusing it.
TEST_F(SplitProgram, AFifoPutInPlaceOfTheSourceNeverLetsItsWriterIn) {
    if (const char* missing = shimMissing()) GTEST_SKIP() << missing;
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    const std::string refused = "\n\n\nCANNOT OPEN FILE: Error opening file 's' (Not a regular file).\n";
    const bool nameHeld = KAVREN_HAVE_O_PATH && KAVREN_HAVE_PROC_SELF_FD;
    enum When { FromTheStart, BeforeTheLook, AfterTheLook };
    struct Case {
        const char* what;
        When when;
        int exitCode;
        std::string out;
    } cases[] = {
        {"from the start", FromTheStart, 255, refused},
        {"before the look", BeforeTheLook, 255, refused},
        {"after the look", AfterTheLook, 0, splitOutput({0, 20, 40, 60, 80, 100, 100})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.when == BeforeTheLook && !nameHeld) continue;
        folder.empty();
        const std::string source = makeSource("s", 50);
        ASSERT_EQ(mkfifo((folder / "other").c_str(), 0644), 0);
        pid_t writer = startWaitingFifoWriter(folder / "other");
        ASSERT_GT(writer, 0) << "the writer never waited in its open";
        std::vector<std::string> shim;
        if (c.when == FromTheStart) {
            ASSERT_EQ(rename((folder / "other").c_str(), (folder / "s").c_str()), 0);
        } else {
            shim = {"FAULT_SHIM_PATH=s", "FAULT_SHIM_SWAP=" + (folder / "other")};
            if (c.when == AfterTheLook) shim.push_back("FAULT_SHIM_SWAP_AFTER=1");
        }
        ProgramResult result = runWithShim({"s", "/S10"}, shim);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        int reader = open((folder / "s").c_str(), O_RDONLY | O_NONBLOCK);
        fcntl(reader, F_SETFL, 0);
        char data[8] = {};
        EXPECT_EQ(read(reader, data, sizeof data), 4) << "the writer was let in before";
        close(reader);
        // The open of this reader has let the writer in, if nothing had before: it ends.
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer met a closed pipe";
        if (c.exitCode == 0) {
            expectParts("s", numbered("s", 1, 5, 1), source);
        } else {
            EXPECT_TRUE(namesStartingWith(folder.path(), "s_").empty());
        }
    }
}

}  // namespace
