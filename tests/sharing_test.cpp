// The built program where it meets other users and other programs: the parts are never more
// open than their source, and a source that another process holds a lease on is waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "expected_text.h"
#include "other_user_folder.h"
#include "platform/posix/system_facilities.h"
#include "program_run.h"
#include "split_program.h"
#include "test_data.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

mode_t permissionsOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// Each part takes the source's read and write bits for its group and the others, limited by the
// umask, and none of its other bits; its owner, who could read the source, may always read and
// write it. The mode comes from the source that was opened, not from the name looked at before
// (the swapped row puts a private file in place of an open one between the two). The shim
// reports the modes that the creating calls asked for, so that a part that was more open for a
// moment and tightened afterwards fails too. The parts' group here is the source's: only the
// first part, which shows what group the folder gives, is created with its owner's bits and
// given its group's afterwards; no part is given a group. A program that cannot see access
// lists gives the group nothing. A source that its owner may not read (the 0040 and 0000 rows)
// is split only by a user whom the system lets read anything (root); any other user gets the
// refused open with the system's words, and nothing is created.
TEST_F(SplitProgram, PartsAreNeverMoreOpenThanTheirSource) {
    if (TestingWin32) GTEST_SKIP() << "POSIX permissions; on Windows a new file takes its folder's";
    if (const char* missing = probeMissing({Probe::FaultShim})) GTEST_SKIP() << missing;
    struct Case {
        mode_t source;
        int umask;
        mode_t part;
        bool swapped;  // a 0600 file replaces the source between its look-up and its open
    } cases[] = {
        {0600, 022, 0600, false},  {0640, 022, 0640, false}, {0755, 022, 0644, false}, {0666, 002, 0664, false},
        {0666, 000, 0666, false},  {0644, 077, 0600, false}, {0444, 022, 0644, false}, {06755, 000, 0644, false},
        {01777, 000, 0666, false}, {0040, 022, 0640, false}, {0000, 000, 0600, false}, {0644, 022, 0600, true},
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
        const bool readable = access((folder / "s").c_str(), R_OK) == 0;
        ProgramResult result = runWithShim({"s", "/S10"}, shim, &counts, setting);
        if (!readable) {
            EXPECT_EQ(result.exitCode, 255);
            EXPECT_EQ(result.out,
                      "\n\n\nCANNOT OPEN FILE: Error opening file 's' (" + std::string(strerror(EACCES)) + ").\n");
            EXPECT_EQ(namesStartingWith(folder.path(), "s_"), std::vector<std::string>{});
            EXPECT_EQ(counts["create_mode"], -1) << "a part was created";
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << result.out;
        expectParts("s", numbered("s", 1, 3, 1), source);
        const mode_t part = KAVREN_HAVE_ACL_XATTR ? c.part : (c.part & ~mode_t{0070});
        for (const std::string& name : numbered("s", 1, 3, 1)) EXPECT_EQ(permissionsOf(folder / name), part) << name;
        if (!c.swapped) {
            EXPECT_EQ(counts["create_mode"], static_cast<long>(part)) << "the modes the creating calls asked for";
            EXPECT_EQ(counts["fchmod"], (part & 0070) != 0 ? 1 : 0);
            EXPECT_EQ(counts["fchown"], 0);
        }
    }
}

// A member of the source's group splits it: the parts take the source's group, which the user
// may give them, whatever group the folder gives a new file (the user's own, or a set-group-ID
// folder's), so that no other group can read them; a user who is no member of the source's
// group cannot give it, and the parts' group gets no bits. Where the folder gives the source's
// group anyway, no part is given a group. The shim counts every moment at which a part's group
// bits were open to a group other than the one expected. A file system that keeps no such bits
// (FAT) refuses the mode's change, and the parts stay as private as they were created. The
// test, as root, splits as another user, with copies of the program and the shim in a folder
// that user may enter and write in (the test's own folder may lie where the user cannot reach).
TEST_F(SplitProgram, PartsTakeTheSourcesGroup) {
    if (TestingWin32) GTEST_SKIP() << "POSIX groups";
    if (const char* missing = probeMissing({Probe::FaultShim})) GTEST_SKIP() << missing;
    if (!KAVREN_HAVE_ACL_XATTR) GTEST_SKIP() << "the parts' group gets no bits where access lists cannot be seen";
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to split as another user";
    const uid_t user = 60601;
    const gid_t own = 60602, member = 60603, folderGroup = 60604, stranger = 60605;
    const std::string program = programCommand()[0];
    OtherUserFolder area(user, own, {own, member}, {program, faultShimPath()},
                         [](const OtherUserFolder& made) { return withFaultShim({}, made.copyOf(faultShimPath())); });
    if (!area.ready()) GTEST_SKIP() << area.reason();
    struct Case {
        const char* what;
        gid_t source;
        bool setGroupFolder;
        gid_t part;
        mode_t mode;
        long groupChanges;
        bool modeRefused = false;
    } cases[] = {
        {"a group of the user's, plain folder", member, false, member, 0640, 3},
        {"a group of the user's, set-group-ID folder", member, true, member, 0640, 3},
        {"the user's own group", own, false, own, 0640, 0},
        {"the set-group-ID folder's group", folderGroup, true, folderGroup, 0640, 0},
        {"no group of the user's, plain folder", stranger, false, own, 0600, 3},
        {"no group of the user's, set-group-ID folder", stranger, true, folderGroup, 0600, 3},
        {"a group of the user's, the mode's change refused", member, false, member, 0600, 3, true},
    };
    const std::string work = area / "work";
    const std::string report = area / "report";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(work);
        ASSERT_EQ(mkdir(work.c_str(), 0755), 0);
        ASSERT_EQ(chown(work.c_str(), user, folderGroup), 0);
        ASSERT_EQ(chmod(work.c_str(), c.setGroupFolder ? 02775 : 0755), 0);
        std::string source = patternBytes(25);
        writeWholeFile(work + "/s", source);
        ASSERT_EQ(chown((work + "/s").c_str(), user, c.source), 0);
        ASSERT_EQ(chmod((work + "/s").c_str(), 0640), 0);
        std::filesystem::remove(report);
        ProgramSetting setting = area.setting();
        setting.program = area.copyOf(program);
        setting.umask = 022;
        std::vector<std::string> shim{"FAULT_SHIM_PATH=*s_*", "FAULT_SHIM_GROUP=" + std::to_string(c.part),
                                      "FAULT_SHIM_REPORT=" + report};
        if (c.modeRefused)
            shim.insert(shim.end(), {"FAULT_SHIM_CALL=fchmod", "FAULT_SHIM_AT=1", "FAULT_SHIM_EVERY=1",
                                     "FAULT_SHIM_ERRNO=" + std::to_string(EPERM)});
        setting.environment = withFaultShim(shim, area.copyOf(faultShimPath()));
        ProgramResult result = runKavrenProgram({"/F", "work/s", "/S10"}, setting);
        std::map<std::string, long> counts = shimReport(report);
        EXPECT_EQ(counts.count("sched_yield"), 1u) << "the shim made no report";
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(result.err, "");
        std::string joined;
        for (const std::string& name : numbered("s", 1, 3, 1)) {
            struct stat status {};
            ASSERT_EQ(stat((work + "/" + name).c_str(), &status), 0) << name;
            EXPECT_EQ(status.st_gid, c.part) << name;
            EXPECT_EQ(status.st_mode & 07777, c.mode) << name;
            EXPECT_EQ(status.st_uid, user) << name;
            joined += readWholeFile(work + "/" + name);
        }
        EXPECT_TRUE(joined == source) << "the joined parts differ from the source";
        EXPECT_EQ(counts["exposed"], 0) << "a part was open to another group";
        EXPECT_EQ(counts["fchown"], c.groupChanges);
    }
}

// A source with an access control list: its group bits are the list's mask, the most that a
// named user or group may have, here a named user's read. The owning group has nothing, so the
// parts' group must have nothing either.
TEST_F(SplitProgram, APartOfASourceWithAnAccessListKeepsItsGroupOut) {
    if (TestingWin32) GTEST_SKIP() << "POSIX access control lists";
    std::string source = makeSource("s", 25);
    ASSERT_EQ(chmod((folder / "s").c_str(), 0600), 0);
    // The list as the kernel keeps it: a version, then tag, permissions and id for each entry.
    struct Entry {
        uint16_t tag, permissions;
        uint32_t id;
    };
    const Entry entries[] = {{0x01, 6, UINT32_MAX},   // the owner: read and write
                             {0x02, 4, 65534},        // the user nobody: read
                             {0x04, 0, UINT32_MAX},   // the owning group: nothing
                             {0x10, 4, UINT32_MAX},   // the mask: read
                             {0x20, 0, UINT32_MAX}};  // the others: nothing
    std::string list("\x02\0\0\0", 4);
    for (const Entry& entry : entries) list.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    if (setxattr((folder / "s").c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "no access control lists here: " << strerror(errno);
    ASSERT_EQ(permissionsOf(folder / "s"), 0640u) << "the group bits show the mask";
    ProgramSetting setting;
    setting.umask = 022;
    ProgramResult result = run({"s", "/S10"}, setting);
    EXPECT_EQ(result.exitCode, 0);
    expectParts("s", numbered("s", 1, 3, 1), source);
    for (const std::string& name : numbered("s", 1, 3, 1)) EXPECT_EQ(permissionsOf(folder / name), 0600u) << name;
}

// A tmpfs, where leases work wherever the machine runs; /tmp may be on a file system without
// them (an overlay), where the tests would only be skipped.
std::string tmpfsFolder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : ""; }

class LeasedSource : public SplitProgram {
protected:
    LeasedSource() : SplitProgram(tmpfsFolder()) {}
};

// Another process holds a write lease on the source (as Samba's oplocks and NFS delegations do
// on local files): the program waits as a reader does, and its open asks the holder to give the
// lease up. This test is the holder.
class Lease {
public:
    explicit Lease(const std::string& path) {
        // The system tells the holder of a lease that somebody wants the file by SIGIO, which
        // would end the test.
        previous_ = signal(SIGIO, SIG_IGN);
        fd_ = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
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
        return waitUntil([this] { return fcntl(fd_, F_GETLEASE) != F_WRLCK; }, timeoutMs);
    }
    void giveUp() { fcntl(fd_, F_SETLEASE, F_UNLCK); }
    // Writes back what the holder kept, as a client of a file server does when its lease is
    // broken.
    bool append(const std::string& data) const {
        return write(fd_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    }

private:
    int fd_ = -1;
    bool held_ = false;
    sighandler_t previous_;
};

// Waits until the process has been found waiting in an open twice, a moment apart: an open that
// is tried again and again between pauses is seldom seen in the open, never twice in a row. The
// moment between the two looks is part of what is looked for, not a wait for it.
bool waitsInItsOpen(pid_t process, int timeoutMs = 30000) {
    return waitUntil(
        [process] {
            if (!waitsInOpen(process)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return waitsInOpen(process);
        },
        timeoutMs);
}

// The program waits in its open, as a reader does, so that it has the file the moment the lease
// is given up: a holder that takes the lease again at once cannot keep it out.
TEST_F(LeasedSource, ASourceUnderALeaseIsWaitedFor) {
    if (TestingWin32) GTEST_SKIP() << "POSIX leases";
    if (!KAVREN_HAVE_O_PATH || !KAVREN_HAVE_PROC_SELF_FD)
        GTEST_SKIP() << "only an open through /proc waits; an open by name is tried again";
    if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
    std::string source = makeSource("s", 50);
    Lease lease(folder / "s");
    if (!lease.held()) GTEST_SKIP() << "no leases here: " << strerror(errno);
    ProgramSetting setting;
    bool broken = false;
    bool stillWaiting = false;
    setting.whileRunning = [&](pid_t program) {
        broken = lease.waitForBreak();
        // It has asked for the file and waits in its open: no part yet.
        stillWaiting = waitsInItsOpen(program) && namesStartingWith(folder.path(), "s_").empty();
        lease.giveUp();
    };
    ProgramResult result = run({"s", "/S10"}, setting);
    EXPECT_TRUE(broken) << "the program never asked for the file";
    EXPECT_TRUE(stillWaiting);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, splitOutput({0, 20, 40, 60, 80, 100, 100}));
    expectParts("s", numbered("s", 1, 5, 1), source);
}

// The holder writes to the file before it gives the lease up: the parts are cut to the file as
// it is opened, not as it was looked up before the wait.
TEST_F(LeasedSource, ASourceWrittenByItsLeaseHolderIsSplitAsItIsOpened) {
    if (TestingWin32) GTEST_SKIP() << "POSIX leases";
    const std::string written = patternBytes(6000, 7);
    struct Case {
        const char* what;
        std::string before;
        const char* count;
        std::vector<std::string> parts;
    } cases[] = {
        {"empty before", "", "/N3", numbered("s", 1, 3, 1)},
        {"shorter before", patternBytes(900, 7), "/N12", numbered("s", 1, 12, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.empty();
        writeWholeFile(folder / "s", c.before);
        Lease lease(folder / "s");
        if (!lease.held()) GTEST_SKIP() << "no leases here: " << strerror(errno);
        ProgramSetting setting;
        bool broken = false;
        setting.whileRunning = [&](pid_t) {
            broken = lease.waitForBreak();
            EXPECT_TRUE(lease.append(written.substr(c.before.size())));
            lease.giveUp();
        };
        ProgramResult result = run({"s", c.count}, setting);
        EXPECT_TRUE(broken) << "the program never asked for the file";
        EXPECT_EQ(result.exitCode, 0) << result.out;
        expectParts("s", c.parts, written);
    }
}

// A stop while the program waits for the lease ends the run as the cancellation it is.
class LeasedSourceStop : public LeasedSource {};

TEST_F(LeasedSourceStop, AStopWhileASourceIsUnderALeaseIsACancellation) {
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
            signalProgram(program, c.signal);
        };
        ProgramResult result = run({"s", "/S10"}, setting);
        EXPECT_TRUE(broken) << "the program never asked for the file";
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, std::string("\n\n\n") + c.report + "\n");
        EXPECT_TRUE(namesStartingWith(folder.path(), "s_").empty());
    }
}

}  // namespace
