// The built program where it meets other users and other programs: the parts are never more
// open than their source, and a source that another process holds a lease on is waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "program_run.h"
#include "split_program.h"
#include "tested_program.h"

namespace {

mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Each part takes the source's read and write bits, limited by the umask, and none of its
// others; the mode comes from the source that was opened, not from the name looked at before
// (the last row puts a private file in place of an open one between the two). The shim reports
// the mode that the creating call asked for, so that a part that was more open for a moment
// and tightened afterwards fails too.
TEST_F(SplitProgram, PartsAreNeverMoreOpenThanTheirSource) {
    if (TestingWin32) GTEST_SKIP() << "POSIX permissions; on Windows a new file takes its folder's";
    struct Case {
        mode_t source;
        int umask;
        mode_t part;
        bool swapped;  // a 0600 file replaces the source between its look-up and its open
    } cases[] = {
        {0600, 022, 0600, false},  {0640, 022, 0640, false}, {0755, 022, 0644, false}, {0666, 002, 0664, false},
        {0666, 000, 0666, false},  {0644, 077, 0600, false}, {0444, 022, 0444, false}, {06755, 000, 0644, false},
        {01777, 000, 0666, false}, {0644, 022, 0600, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + " under " + std::to_string(c.umask) + (c.swapped ? ", swapped" : ""));
        folder.empty();
        std::string source = makeSource("s", 25);
        ASSERT_EQ(chmod((folder / "s").c_str(), c.source), 0);
        std::vector<std::string> shim{"FAULT_SHIM_PATH=*s_*"};
        if (c.swapped) {
            writeWholeFile(folder / "private", source);
            ASSERT_EQ(chmod((folder / "private").c_str(), 0600), 0);
            shim = {"FAULT_SHIM_PATH=*s*", "FAULT_SHIM_SWAP=" + (folder / "private")};
        }
        ProgramSetting setting;
        setting.umask = c.umask;
        std::map<std::string, long> counts;
        ProgramResult result = runWithShim({"s", "/S10"}, shim, &counts, setting);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        expectParts("s", numbered("s", 1, 3, 1), source);
        for (const std::string& name : numbered("s", 1, 3, 1)) EXPECT_EQ(permissionsOf(folder / name), c.part) << name;
        if (!c.swapped) {
            EXPECT_EQ(counts["create_mode"], static_cast<long>(c.source & 0666))
                << "the mode the creating call asked for";
        }
    }
}

// Another process holds a write lease on the source (as Samba's oplocks and NFS delegations do
// on local files): the program waits as a reader does, and its open asks the holder to give the
// lease up. This test is the holder.
class Lease {
public:
    explicit Lease(const std::string& path) {
        // The system tells the holder of a lease that somebody wants the file by SIGIO, which
        // would end the test.
        previous_ = signal(SIGIO, SIG_IGN);
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        held_ = fd_ >= 0 && fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
    }
    ~Lease() {
        if (fd_ >= 0) close(fd_);
        signal(SIGIO, previous_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    bool held() const { return held_; }
    // Waits until somebody has asked for the file: the lease is then being broken.
    bool waitForBreak(int timeoutMs = 30000) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (fcntl(fd_, F_GETLEASE) == F_WRLCK) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    void giveUp() { fcntl(fd_, F_SETLEASE, F_UNLCK); }

private:
    int fd_ = -1;
    bool held_ = false;
    sighandler_t previous_;
};

TEST_F(SplitProgram, ASourceUnderALeaseIsWaitedFor) {
    if (TestingWin32) GTEST_SKIP() << "POSIX leases";
    std::string source = makeSource("s", 50);
    Lease lease(folder / "s");
    if (!lease.held()) GTEST_SKIP() << "no leases here: " << strerror(errno);
    ProgramSetting setting;
    bool broken = false;
    bool stillWaiting = false;
    setting.whileRunning = [&](pid_t program) {
        broken = lease.waitForBreak();
        // It has asked for the file and waits: no part yet, and it has not ended.
        stillWaiting = namesStartingWith(folder.path(), "s_").empty() && kill(program, 0) == 0;
        lease.giveUp();
    };
    ProgramResult result = run({"s", "/S10"}, setting);
    EXPECT_TRUE(broken) << "the program never asked for the file";
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, splitOutput({0, 20, 40, 60, 80, 100, 100}));
    expectParts("s", numbered("s", 1, 5, 1), source);
}

// A stop while the program waits for the lease ends the run as the cancellation it is.
TEST_F(SplitProgram, AStopWhileASourceIsUnderALeaseIsACancellation) {
    if (TestingWin32) GTEST_SKIP() << "POSIX leases and signals";
    makeSource("s", 50);
    struct Case {
        int signal;
        const char* report;
    } cases[] = {{SIGINT, "USER EXIT: Process cancelled by user."}, {SIGTERM, "USER EXIT: Process cancelled."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        Lease lease(folder / "s");
        if (!lease.held()) GTEST_SKIP() << "no leases here: " << strerror(errno);
        ProgramSetting setting;
        bool broken = false;
        setting.whileRunning = [&](pid_t program) {
            broken = lease.waitForBreak();
            kill(program, c.signal);
        };
        ProgramResult result = run({"s", "/S10"}, setting);
        EXPECT_TRUE(broken) << "the program never asked for the file";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, std::string("\n\n\n") + c.report + "\n");
        EXPECT_TRUE(namesStartingWith(folder.path(), "s_").empty());
    }
}

}  // namespace
