// What the tests see of a process from outside, and the facilities they make their situations
// with, where POSIX gives no way: Linux's ways, all of them here. A port of the tests provides
// each probe below, or answers that it has none; a test that needs a probe that is missing skips,
// with the reason:
//
//     if (const char* missing = probeMissing({Probe::WaitingCalls})) GTEST_SKIP() << missing;
//
// The probes, and what Linux reads or calls for each:
//   WaitingCalls     the system call a process waits in, with its arguments (/proc/<pid>/syscall)
//   PendingSignals   whether a signal sent to a process is still pending, and the signals a
//                    thread blocks (/proc/<pid>/status)
//   BytesRead        the bytes a process has read from all its files, and its write calls
//                    (/proc/<pid>/io)
//   ProcessStates    whether a process runs, is stopped or has ended unwaited (/proc/<pid>/stat)
//   OpenFiles        what a process's descriptors are open on (/proc/<pid>/fd)
//   Threads          the threads of a process (/proc/<pid>/task)
//   Sessions         every process of a session, wherever it is in the tree (/proc/<pid>/stat)
//   PipeCapacity     how many bytes a pipe holds (fcntl F_GETPIPE_SZ)
//   RefusedCalls     system calls refused with EPERM, for a process and all it starts (a seccomp
//                    filter, refused_calls.h)
//   FaultShim        a library preloaded into the program that fails its file calls (LD_PRELOAD,
//                    standing in front of open and open64: tests/fault_shim.cpp, built on Linux)
//   PseudoTerminals  a pseudo-terminal (posix_openpt), made the controlling terminal of a new
//                    session (TIOCSCTTY)
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

enum class Probe {
    WaitingCalls,
    PendingSignals,
    BytesRead,
    ProcessStates,
    OpenFiles,
    Threads,
    Sessions,
    PipeCapacity,
    RefusedCalls,
    FaultShim,
    PseudoTerminals,
};

// Why the first of the probes that this system lacks is missing, or nullptr when it has them all.
const char* probeMissing(std::initializer_list<Probe> probes);

// The system call that a process waits in.
struct WaitingCall {
    long number = -1;  // -1: the process runs, waits in no call, or is unknown
    unsigned long long arguments[6] = {};
};
WaitingCall waitingCall(pid_t process);
// Whether the process waits in an open of the system (a FIFO's, for its other end).
bool waitsInOpen(pid_t process);
// Whether the process waits in a write to its descriptor fd, or to any when fd is -1.
bool waitsInWrite(pid_t process, int fd);
// Whether the process waits for a key: in a read, or in a wait for the terminal (ppoll, or
// pselect in the portable build); with noTimeLimit, only in a wait that input or a signal alone
// ends (one without a timeout, or a read).
bool waitsForAKey(pid_t process, bool noTimeLimit);
// The same, in any wait for a key: as at the prompt.
bool waitsInKeyRead(pid_t process);
// Whether the thread waits in a call that waits for signals (as the split's signal thread does:
// pselect, ppoll, sigtimedwait, sigsuspend).
bool waitsForSignals(pid_t thread);
// Whether a thread of the process other than its first waits for signals.
bool aThreadWaitsForSignals(pid_t process);

// Whether a signal sent to the process is still pending: neither delivered nor discarded.
bool signalPending(pid_t process, int signal);
// The signals that a thread blocks, bit n - 1 for signal n; inside a wait such as pselect's, the
// mask of the wait. 0 when unknown.
unsigned long long blockedSignals(pid_t thread);

// The bytes that the process has read so far from all its files; -1 when unknown.
long long bytesReadBy(pid_t process);
// The write calls that the process has made and that have returned, whatever they returned; -1
// when unknown.
long long writeCallsBy(pid_t process);

// The process's state letter ("T" stopped, "Z" ended and not yet waited for), or "" when there
// is no such process.
std::string processState(pid_t process);

// What the process's descriptor fd is open on (a path), or "" when it is not open or unknown.
std::string descriptorTarget(pid_t process, int fd);

// The threads of this process, or -1.
int threadCount();
// The threads of the process but its first, where its work runs.
std::vector<pid_t> threadsOf(pid_t process);

// The processes of the session that leader started with setsid, other than those that have
// ended and wait for their parent.
std::vector<pid_t> sessionMembers(pid_t leader);

// How many bytes the pipe that fd is an end of holds, or -1.
int pipeCapacity(int fd);

// Refuses the calls named, separated by commas (rt_sigtimedwait, pselect, tgkill, and alarm with
// setitimer), in this process and all it starts, for good. False where that cannot be done.
bool refuseCalls(const char* names);

// The fault shim's path, for LD_PRELOAD; "" where it is not built.
const char* faultShimPath();

// A new pseudo-terminal: its person's side in *master, its terminal side in *terminal, both
// read and write, neither the controlling terminal of this process. False and nothing open when
// there is none.
bool openPseudoTerminal(int* master, int* terminal);
// Makes terminal the controlling terminal of this process, which has just made a session of its
// own with setsid.
bool takeControllingTerminal(int terminal);
