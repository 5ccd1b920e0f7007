// How the source is opened: for reading only, by name where /proc cannot give the file that the
// name's look found, and refused as standard output itself only when it is that very file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "expected_text.h"
#include "other_user_folder.h"
#include "split_program.h"
#include "tested_program.h"

extern char** environ;

namespace {

class SourceOpen : public SplitProgram {
protected:
    // Runs the script as root in a mount namespace of its own, in the test's folder, where it
    // runs the program as "$@"; false (the test then skips) where nothing can be mounted, which
    // the script tells with status 99.
    bool runMounting(const std::string& script, ProgramResult* result) {
        ProgramSetting setting;
        setting.directory = folder.path();
        setting.program = "/usr/bin/unshare";
        std::vector<std::string> arguments{"--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh"};
        for (const std::string& part : programCommand()) arguments.push_back(part);
        *result = runKavrenProgram(arguments, setting);
        EXPECT_FALSE(result->timedOut);
        return result->exitCode != 99 && result->err.find("unshare") == std::string::npos;
    }
};

const char* const NeedsMounts = "needs root and unshare, to mount file systems of the test's own";

// The sanitizers' runtimes, built into the program and the tests alike, read /proc as the
// program starts: AddressSanitizer's ends it without, ThreadSanitizer's writes warnings.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SanitizedProgram = true;
#else
constexpr bool SanitizedProgram = false;
#endif

bool canMount() { return geteuid() == 0 && access("/usr/bin/unshare", X_OK) == 0; }

// A program of the test's own that runs until the test ends it.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& path) {
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("300"), nullptr};
        // posix_spawn returns once the program has been executed, or has failed to be.
        if (posix_spawn(&process_, path.c_str(), nullptr, nullptr, argv, environ) != 0) process_ = -1;
    }
    ~RunningProgram() {
        if (process_ <= 0) return;
        kill(process_, SIGKILL);
        waitpid(process_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    bool runs() const { return process_ > 0; }

private:
    pid_t process_ = -1;
};

}  // namespace

// Standard output is refused as the source only when both are one file: the same inode number
// on another file system is another file. Two fresh tmpfs mounts number their files alike, so
// the first file made on each has the same number; the script checks that it does.
TEST_F(SourceOpen, AFileOfTheSameNumberOnAnotherFileSystemIsNoOutput) {
    if (TestingWin32) GTEST_SKIP() << "POSIX devices and inode numbers";
    if (!canMount()) GTEST_SKIP() << NeedsMounts;
    const std::string source = makeSource("data", 50);
    ASSERT_EQ(mkdir((folder / "in").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((folder / "out").c_str(), 0755), 0);
    // The files live only as long as the namespace: the script copies them out before it ends.
    const std::string script =
        "mount -t tmpfs kavren-in in && mount -t tmpfs kavren-out out || exit 99; "
        "cp data in/s && : > out/log || exit 98; "
        "[ \"$(stat -c %i in/s)\" = \"$(stat -c %i out/log)\" ] || exit 97; "
        "[ \"$(stat -c %d in/s)\" != \"$(stat -c %d out/log)\" ] || exit 97; "
        "\"$@\" /F in/s /S10 > out/log; status=$?; cp out/log log; cat in/s_* > joined; exit $status";
    ProgramResult result;
    if (!runMounting(script, &result)) GTEST_SKIP() << "cannot mount here: " << result.err;
    if (result.exitCode == 97) GTEST_SKIP() << "two fresh tmpfs mounts number their files differently here";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readWholeFile(folder / "log"), splitOutput({0, 20, 40, 60, 80, 100, 100}));
    EXPECT_TRUE(readWholeFile(folder / "joined") == source) << "the joined parts differ from the source";
}

// The source is opened for reading only: a program that runs (a file that the system lets
// nobody write while it runs) is a source like any other.
TEST_F(SourceOpen, ARunningProgramCanBeSplit) {
    if (TestingWin32) GTEST_SKIP() << "a POSIX program's file while it runs";
    const std::string path = folder / "s";
    std::filesystem::copy_file("/bin/sleep", path);
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    const std::string source = readWholeFile(path);
    RunningProgram running(path);
    ASSERT_TRUE(running.runs());
    int written = open(path.c_str(), O_WRONLY);
    const int error = errno;
    if (written >= 0) close(written);
    if (written >= 0 || error != ETXTBSY)
        GTEST_SKIP() << "this system lets a running program's file be opened for writing";
    const size_t partSize = source.size() / 3 + 1;
    ProgramResult result = run({"s", "/S" + std::to_string(partSize)});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out.substr(result.out.size() < 7 ? 0 : result.out.size() - 7), "\nDone.\n");
    expectParts("s", numbered("s", 1, 3, 1), source);
}

// A source that its owner may only read (mode 0444) opens for a user who is no superuser. The
// test, as root, splits as another user, with a copy of the program in a folder of that user's
// (OtherUserFolder), since the test's own folder may lie where that user cannot reach it.
TEST_F(SourceOpen, AReadOnlySourceOpensForItsOwner) {
    if (TestingWin32) GTEST_SKIP() << "POSIX modes";
    const uid_t user = 60621;
    const gid_t group = 60622;
    const std::string program = programCommand()[0];
    std::unique_ptr<OtherUserFolder> area;
    ProgramSetting setting;
    setting.directory = folder.path();
    if (geteuid() == 0) {
        area = std::make_unique<OtherUserFolder>(user, group, std::vector<gid_t>{group}, std::vector{program},
                                                 [](const OtherUserFolder&) { return std::vector<std::string>{}; });
        if (!area->ready()) GTEST_SKIP() << area->reason();
        setting = area->setting();
        setting.program = area->copyOf(program);
    }
    const std::string work = setting.directory + "/work";
    ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
    const std::string source = patternBytes(50);
    writeWholeFile(work + "/s", source);
    ASSERT_EQ(chmod((work + "/s").c_str(), 0444), 0);
    if (area != nullptr) {
        ASSERT_EQ(chown(work.c_str(), user, group), 0);
        ASSERT_EQ(chown((work + "/s").c_str(), user, group), 0);
    }
    ProgramResult result = runKavrenProgram({"/F", "work/s", "/S10"}, setting);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, splitOutput({0, 20, 40, 60, 80, 100, 100}));
    EXPECT_EQ(result.err, "");
    std::string joined;
    for (const std::string& name : numbered("s", 1, 5, 1)) joined += readWholeFile(work + "/" + name);
    EXPECT_TRUE(joined == source) << "the joined parts differ from the source";
}

// Where /proc is missing (a chroot, or here a tmpfs mounted over it), the source that the look
// at its name found to be a regular file is opened by its name, and for reading only: it lies
// on a file system mounted read-only, which refuses any other open even to root.
TEST_F(SourceOpen, WithoutProcTheSourceIsOpenedByNameForReading) {
    if (TestingWin32) GTEST_SKIP() << "Wine needs /proc";
    if (SanitizedProgram) GTEST_SKIP() << "a sanitizer's runtime needs /proc";
    if (!canMount()) GTEST_SKIP() << NeedsMounts;
    const std::string source = makeSource("data", 50);
    ASSERT_EQ(mkdir((folder / "ro").c_str(), 0755), 0);
    const std::string script =
        "mount -t tmpfs kavren-ro ro && cp data ro/s && mount -o remount,ro ro || exit 99; "
        "mount -t tmpfs kavren-proc /proc || exit 99; [ -e /proc/self ] && exit 98; "
        "\"$@\" /F ro/s p /S10";
    ProgramResult result;
    if (!runMounting(script, &result)) GTEST_SKIP() << "cannot mount here: " << result.err;
    ASSERT_NE(result.exitCode, 98) << "/proc is still there";
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, splitOutput({0, 20, 40, 60, 80, 100, 100}));
    expectParts("p", numbered("p", 1, 5, 1), source);
}
