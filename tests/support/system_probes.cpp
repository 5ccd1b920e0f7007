/*
 * Answers questions about a process by reading the text entries and links the kernel keeps for it
 * under /proc, and wraps the few system calls for pipes, refused calls and pseudo-terminals. Most
 * readers build a path with procEntry, take the whole entry with readText and pick one field from
 * it. An entry that cannot be read turns into a neutral answer such as -1, 0, false or an empty
 * result, so a caller can keep polling a process that is just ending. The predicates about waiting
 * compare the number from waitingCall with system call constants. Nothing is kept between calls:
 * each answer is a new snapshot.
 */
#include "system_probes.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "refused_calls.h"
#endif

#ifndef FAULT_SHIM
#define FAULT_SHIM ""
#endif

namespace {

#if defined(__linux__)
// A constant instead of a conditional block lets the /proc readers compile on every platform and
// return their neutral answer early.
constexpr bool OnLinux = true;
#else
constexpr bool OnLinux = false;
#endif

std::string procEntry(pid_t process, const std::string& entry) {
    return "/proc/" + std::to_string(process) + "/" + entry;
}

// Reads until nothing more comes, because entries of /proc report a size of 0 and their length
// cannot be asked first. A file that cannot be opened and an empty one give the same result.
std::string readText(const std::string& path) {
    std::string text;
    FILE* file = fopen(path.c_str(), "r");
    if (file == nullptr) return text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    fclose(file);
    return text;
}

// The text of the process's entry of /proc; "" where there is none.
std::string procText(pid_t process, const char* entry) { return OnLinux ? readText(procEntry(process, entry)) : ""; }

// The number after key at the start of a line of text (an entry of /proc), read in base, into
// *value; false when there is no such line.
bool fieldOf(const std::string& text, const char* key, int base, unsigned long long* value) {
    // The key is compared only at line starts, so the same word inside another line never matches.
    // When false is returned *value is untouched, so callers set it beforehand. For "ShdPnd:", a
    // tab and "0000000000004000" read in base 16, strtoull skips the tab and gives 0x4000.
    const size_t keyLength = strlen(key);
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, keyLength, key) == 0) {
            *value = strtoull(text.c_str() + at + keyLength, nullptr, base);
            return true;
        }
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// Whether this process's own entry of /proc holds text: the probe of another process reads the
// same entry of that process.
bool ownEntryHolds(const char* entry, const char* text) {
    return OnLinux && readText(procEntry(getpid(), entry)).find(text) != std::string::npos;
}

// Opens a real pair and closes it again, since the system may have the calls but no terminal left
// to give. Taking control is not tried: that would need a new session.
bool canOpenPseudoTerminal() {
#if defined(TIOCSCTTY)
    int master = -1, terminal = -1;
    if (!openPseudoTerminal(&master, &terminal)) return false;
    close(master);
    close(terminal);
    return true;
#else
    return false;
#endif
}

// Mostly tries the very reader the tests will use, on the calling process, whose entries should be
// readable if the system has them at all. nullptr means the probe is there.
const char* missingOne(Probe probe) {
    switch (probe) {
    case Probe::WaitingCalls:
        // A process that reads its own entry shows the read it makes.
        return waitingCall(getpid()).number >= 0 || ownEntryHolds("syscall", "running")
                   ? nullptr
                   : "the system call a process waits in cannot be seen (Linux's /proc/<pid>/syscall)";
    case Probe::PendingSignals:
        return ownEntryHolds("status", "ShdPnd:")
                   ? nullptr
                   : "a process's pending signals cannot be seen (Linux's /proc/<pid>/status)";
    case Probe::BytesRead:
        return ownEntryHolds("io", "rchar:")
                   ? nullptr
                   : "the bytes a process has read cannot be counted (Linux's /proc/<pid>/io)";
    // A process reading its own entry from its first thread is running at that moment, so "R" is
    // the expected letter.
    case Probe::ProcessStates:
        return processState(getpid()) == "R" ? nullptr : "a process's state cannot be seen (Linux's /proc/<pid>/stat)";
    // Standard error serves as the sample descriptor, so it must be open for this probe to be
    // found.
    case Probe::OpenFiles:
        return OnLinux && !descriptorTarget(getpid(), STDERR_FILENO).empty()
                   ? nullptr
                   : "what a process's descriptors are open on cannot be seen (Linux's /proc/<pid>/fd)";
    case Probe::Threads:
        return threadCount() > 0 ? nullptr : "the threads of a process cannot be counted (Linux's /proc/<pid>/task)";
    // sessionMembers parses the same stat entry as processState, so the same check covers both.
    case Probe::Sessions:
        return processState(getpid()) == "R" ? nullptr
                                             : "the processes of a session cannot be listed (Linux's /proc/<pid>/stat)";
    case Probe::PipeCapacity:
#if defined(F_GETPIPE_SZ)
        return nullptr;
#else
        return "the capacity of a pipe cannot be asked (Linux's F_GETPIPE_SZ)";
#endif
    case Probe::RefusedCalls:
#if defined(__linux__)
        // PR_GET_SECCOMP changes nothing: it returns the current mode, 0 for none, and fails where
        // the kernel lacks seccomp.
        if (FilterArch != 0 && prctl(PR_GET_SECCOMP, 0, 0, 0, 0) >= 0) return nullptr;
#endif
        return "no system call can be refused here (Linux's seccomp filters, for this architecture)";
    case Probe::FaultShim:
        return *faultShimPath() != '\0' && access(faultShimPath(), R_OK) == 0
                   ? nullptr
                   : "no fault shim to preload into the program (LD_PRELOAD, built on Linux)";
    case Probe::PseudoTerminals:
        return canOpenPseudoTerminal() ? nullptr : "no pseudo-terminal can be opened and made a controlling terminal";
    }
    // Reached only with a value outside the enumeration; a reason rather than nullptr makes the
    // test skip.
    return "an unknown probe";
}

}  // namespace

const char* probeMissing(std::initializer_list<Probe> probes) {
    // Stops at the first missing probe, so the order of the list decides which reason is shown. An
    // empty list misses nothing.
    for (Probe probe : probes)
        if (const char* missing = missingOne(probe)) return missing;
    return nullptr;
}

WaitingCall waitingCall(pid_t process) {
    WaitingCall waiting;
    if (!OnLinux) return waiting;
    FILE* state = fopen(procEntry(process, "syscall").c_str(), "r");
    if (state == nullptr) return waiting;
    // "number 0xarg1 ... 0xarg6 0xstack 0xpc", or "running".
    unsigned long long* a = waiting.arguments;
    // All seven conversions must succeed. "running" converts none, and a process blocked outside
    // any call shows -1 with only two addresses, which converts three. The reset then drops the
    // half-filled fields, so arguments are never stale when number is -1.
    if (fscanf(state, "%ld %llx %llx %llx %llx %llx %llx", &waiting.number, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]) !=
        7)
        waiting = WaitingCall{};
    fclose(state);
    return waiting;
}

bool waitsInOpen(pid_t process) {
#if defined(__linux__)
    long call = waitingCall(process).number;
#if defined(SYS_open)
    if (call == SYS_open) return true;
#endif
    // The C library may open files through either call, and some architectures have only openat.
    return call == SYS_openat;
#else
    (void)process;
    return false;
#endif
}

bool waitsInWrite(pid_t process, int fd) {
#if defined(__linux__)
    WaitingCall waiting = waitingCall(process);
    // The first argument of write is its descriptor. Only write itself counts, not writev or other
    // calls that send data.
    return waiting.number == SYS_write && (fd < 0 || waiting.arguments[0] == static_cast<unsigned long long>(fd));
#else
    (void)process;
    (void)fd;
    return false;
#endif
}

bool waitsForAKey(pid_t process, bool noTimeLimit) {
#if defined(__linux__)
    WaitingCall waiting = waitingCall(process);
    // A read takes no timeout, so it satisfies noTimeLimit as well. Its descriptor is not looked
    // at.
    if (waiting.number == SYS_read) return true;
    // The third argument of ppoll, like the fifth of pselect6 below, is the pointer to the
    // timeout; a null pointer means waiting without limit.
    if (waiting.number == SYS_ppoll) return !noTimeLimit || waiting.arguments[2] == 0;
    return waiting.number == SYS_pselect6 && (!noTimeLimit || waiting.arguments[4] == 0);
#else
    (void)process;
    (void)noTimeLimit;
    return false;
#endif
}

bool waitsInKeyRead(pid_t process) { return waitsForAKey(process, false); }

bool waitsForSignals(pid_t thread) {
#if defined(__linux__)
    const long waits[] = {
        SYS_pselect6,
        SYS_ppoll,
        SYS_rt_sigtimedwait,
        SYS_rt_sigsuspend,
#if defined(SYS_pselect6_time64)
        SYS_pselect6_time64,
        SYS_ppoll_time64,
        SYS_rt_sigtimedwait_time64,
#endif
    };
    // Read once before the loop, so that every comparison is made against the same snapshot.
    long call = waitingCall(thread).number;
    for (long wait : waits)
        if (call == wait) return true;
#else
    (void)thread;
#endif
    return false;
}

bool aThreadWaitsForSignals(pid_t process) {
    // A thread's id works in /proc like a process's, which is why waitsForSignals can take it
    // directly.
    for (pid_t thread : threadsOf(process))
        if (waitsForSignals(thread)) return true;
    return false;
}

bool signalPending(pid_t process, int signal) {
    // The main thread's own pending signals and the process's shared ones, as hexadecimal masks.
    const std::string status = procText(process, "status");
    unsigned long long own = 0, shared = 0;
    fieldOf(status, "SigPnd:", 16, &own);
    fieldOf(status, "ShdPnd:", 16, &shared);
    // Signal n is bit n - 1, so signal must be at least 1: for 15 the mask 0x4000 shifted right by
    // 14 leaves 1. A process that is gone leaves both masks 0 and counts as having nothing
    // pending.
    return ((own | shared) >> (signal - 1) & 1) != 0;
}

// The result 0 stands both for no blocked signal and for an entry that could not be read.
unsigned long long blockedSignals(pid_t thread) {
    unsigned long long mask = 0;
    fieldOf(procText(thread, "status"), "SigBlk:", 16, &mask);
    return mask;
}

// A count of the process's entry io, or -1.
static long long ioCount(pid_t process, const char* key) {
    unsigned long long count = 0;
    return fieldOf(procText(process, "io"), key, 10, &count) ? static_cast<long long>(count) : -1;
}

long long writeCallsBy(pid_t process) { return ioCount(process, "syscw:"); }

// rchar counts what read calls returned, from terminals and pipes too, not just what came from a
// disk.
long long bytesReadBy(pid_t process) { return ioCount(process, "rchar:"); }

std::string processState(pid_t process) {
    if (!OnLinux) return "";
    // "pid (command) state ...": the command may hold anything.
    std::string stat = readText(procEntry(process, "stat"));
    // The last parenthesis is the one that ends the command, even if the command holds others: in
    // "7 (a) b) S 1" it is at 7, and the state is two further on, at 9.
    size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat.substr(end + 2, 1) : "";
}

std::string descriptorTarget(pid_t process, int fd) {
    if (!OnLinux) return "";
    char target[4096];
    // readlink writes no terminating zero, so the string is built from the returned length. A pipe
    // or socket gives a label such as "pipe:[123]" instead of a path.
    ssize_t length = readlink(procEntry(process, "fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

// Every thread of the process, its first included, into *threads; false where they cannot be
// listed.
static bool listThreads(pid_t process, std::vector<pid_t>* threads) {
    DIR* tasks = OnLinux ? opendir(procEntry(process, "task").c_str()) : nullptr;
    if (tasks == nullptr) return false;
    while (struct dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') threads->push_back(static_cast<pid_t>(strtol(entry->d_name, nullptr, 10)));
    closedir(tasks);
    return true;
}

int threadCount() {
    std::vector<pid_t> threads;
    return listThreads(getpid(), &threads) ? static_cast<int>(threads.size()) : -1;
}

std::vector<pid_t> threadsOf(pid_t process) {
    std::vector<pid_t> threads;
    listThreads(process, &threads);
    // The first thread has the process's own id. A process with no other thread and one that
    // cannot be listed both give an empty vector.
    std::erase(threads, process);
    return threads;
}

std::vector<pid_t> sessionMembers(pid_t leader) {
    std::vector<pid_t> members;
    DIR* processes = OnLinux ? opendir("/proc") : nullptr;
    if (processes == nullptr) return members;
    while (struct dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        // /proc also holds entries such as "self" and "meminfo"; only names made of digits are
        // processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = readText("/proc/" + name + "/stat");
        // "pid (command) state ppid pgrp session ...": the command may hold anything.
        size_t end = stat.rfind(')');
        // A process can end between the listing and this read; its text is then empty and it is
        // passed over.
        if (end == std::string::npos) continue;
        char state = 0;
        int parent = 0, group = 0, session = 0;
        if (sscanf(stat.c_str() + end + 1, " %c %d %d %d", &state, &parent, &group, &session) != 4) continue;
        // The leader is listed too while it lives, as its session number is its own id.
        if (session == leader && state != 'Z') members.push_back(static_cast<pid_t>(std::stol(name)));
    }
    closedir(processes);
    return members;
}

int pipeCapacity(int fd) {
#if defined(F_GETPIPE_SZ)
    return fcntl(fd, F_GETPIPE_SZ);
#else
    (void)fd;
    return -1;
#endif
}

bool refuseCalls(const char* names) {
#if defined(__linux__)
    return refuseCallsWithSeccomp(names);
#else
    (void)names;
    return false;
#endif
}

const char* faultShimPath() { return FAULT_SHIM; }

bool openPseudoTerminal(int* master, int* terminal) {
    // O_NOCTTY, here and on the other side, keeps a session leader without a terminal from
    // acquiring this one by merely opening it.
    int person = posix_openpt(O_RDWR | O_NOCTTY);
    if (person < 0) return false;
    int side = -1;
    const char* name = nullptr;
    // The terminal side can be opened only after grantpt and unlockpt. The name lies in storage
    // that ptsname may reuse, so it is used at once.
    if (grantpt(person) == 0 && unlockpt(person) == 0 && (name = ptsname(person)) != nullptr)
        side = open(name, O_RDWR | O_NOCTTY);
    // Whichever step failed, side is still -1 here. The caller's variables are written only on
    // success and keep their old values otherwise.
    if (side < 0) {
        close(person);
        return false;
    }
    *master = person;
    *terminal = side;
    return true;
}

bool takeControllingTerminal(int terminal) {
#if defined(TIOCSCTTY)
    // The caller must lead its session and have no controlling terminal yet. The argument 0 asks
    // not to take the terminal away from another session.
    return ioctl(terminal, TIOCSCTTY, 0) == 0;
#else
    (void)terminal;
    return false;
#endif
}
