// A library that the end-to-end tests preload into the POSIX program (LD_PRELOAD), so that
// the real backend meets the failures that real files seldom give: it stands between the
// program and the C library's open, read, write, close, tcsetattr, sched_yield, pipe and
// pthread_create, and, with a clock of the test's, clock_gettime and pselect. Its environment
// variables, which this file reads:
//
//   FAULT_SHIM_PATH    a pattern (fnmatch) of the paths whose descriptors it watches
//   FAULT_SHIM_CALL    read, write, close, fchmod, restore or tcsetattr: the call to fail on a
//                      watched descriptor (restore is a tcsetattr that gives a watched terminal
//                      that is out of canonical mode its canonical mode back: settings put
//                      back; tcsetattr is any change of a watched terminal's settings);
//                      pipe or pthread_create: the call to fail, whatever it is for (a
//                      pthread_create that fails returns the error and starts no thread)
//   FAULT_SHIM_AT      which call of that kind fails, 1 for the first
//   FAULT_SHIM_ERRNO   the error it fails with (a close still closes, as Linux does); 0 for
//                      a write makes it take nothing and report no error, as a faulty file
//                      system's may
//   FAULT_SHIM_EVERY   when set, every later call of that kind fails too
//   FAULT_SHIM_HOLD    when set, the call does not fail but waits for ever, as one that the
//                      kernel holds (a hard NFS mount, a FUSE server that ignores interrupts):
//                      it blocks every signal and waits in sigwaitinfo for none, so that no
//                      handler runs inside it and only a signal that ends the process ends it
//   FAULT_SHIM_WAIT    when set, the call first waits until a signal handler has run (as one
//                      waiting for a device that the signal interrupts), or with
//                      FAULT_SHIM_RELEASE until that file exists (as one that a signal the
//                      program blocks nowhere interrupts, at a moment the test chooses), then
//                      fails as set
//   FAULT_SHIM_FAULT   when set, the call faults instead, as a fault of the program's own
//                      would inside it: with SIGFPE's number a division by zero, with SIGBUS's
//                      a read of a mapped page beyond its file's end, with SIGILL's an illegal
//                      instruction (x86's ud2), and otherwise a write to a page that nothing
//                      may write (SIGSEGV)
//   FAULT_SHIM_RELEASE with FAULT_SHIM_HOLD, a file whose creation ends the hold: the call is
//                      then made, late, as it would have been; with FAULT_SHIM_WAIT, one whose
//                      creation ends the wait
//   FAULT_SHIM_MARK    a file created when the first call fails, waits or holds
//   FAULT_SHIM_DRAIN   when set, every watched read waits until whoever reads standard
//                      output, when that is a pipe, has read all that was written to it:
//                      each read of the pipe then holds what one write put in
//   FAULT_SHIM_REPORT  a file that receives, at the exit, the calls counted on watched
//                      descriptors (read, write, close, fchmod, fchown), the opens of watched
//                      paths, the calls of sched_yield, pipe and pthread_create, one "name
//                      count" per line, "write_calls" with the write system calls that the
//                      process made before its exit handlers ran, its C library's own
//                      included (Linux's /proc/self/io; -1 when unknown),
//                      "create_mode" with every permission bit that a call creating a
//                      watched file asked for (-1 when none was created), and "exposed": how
//                      often a watched file's group bits were open to a group other than
//                      FAULT_SHIM_GROUP (at its creation, or after an fchmod or fchown)
//   FAULT_SHIM_GROUP   the one group that may have a watched file's group bits
//   FAULT_SHIM_SWAP    a file (a FIFO, a folder) put in place of the first watched path that
//                      is opened, just before the open: the name changed after the program
//                      looked at it
//   FAULT_SHIM_SWAP_AFTER  when set, the swap is made just after that open instead: the name
//                      changed after the program opened it for a look
//   FAULT_SHIM_CLOCK   a file that holds the program's monotonic clock (CLOCK_MONOTONIC), in
//                      milliseconds as decimal text, which stands still until the test writes
//                      another time there (best by renaming a new file over it); a pselect
//                      with a time limit waits until that clock has passed it, or a signal
//                      handler has run, and looks at the clock every few milliseconds
//   FAULT_SHIM_ADJUST  when set, a watched terminal given settings out of canonical mode takes
//                      them with the flag of two stop bits (CSTOPB) turned over, as a driver
//                      that cannot take all that is asked adjusts them (a pseudo-terminal
//                      takes everything)
//   FAULT_SHIM_REFUSE  system calls that a seccomp filter (refused_calls.h), set up before the
//                      program starts, refuses with EPERM, separated by commas: rt_sigtimedwait,
//                      pselect, tgkill, and alarm (setitimer with it); where no filter can be set
//                      up, the process ends at once with ShimCannotRefuse
//
// A variable that starts with FAULT_SHIM_ and is none of these, a FAULT_SHIM_CALL that is no
// call the shim can fail, or a FAULT_SHIM_REFUSE name that the filter does not know, ends the
// process as the shim is loaded, before the program's main, with ShimRefusesSetting and a line
// on standard error that names it: a test that misspells one would otherwise inject nothing,
// and could pass.
//
// Only descriptors opened on a matching path are watched, so standard output and anything else
// the program writes are left alone. A file opened again through /proc/self/fd/N is watched
// when N is.
//
// This file holds the settings and their check; the calls the shim stands in front of, the
// descriptors it watches and its report are in fault_shim.cpp, the program's clock in
// fault_shim_clock.cpp, the faults it makes in fault_shim_faults.cpp, and the C library's own
// calls that it passes on to in fault_shim_real_calls.cpp.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fault_shim_internal.h"
#include "fault_shim_status.h"
#include "support/refused_calls.h"

namespace faultShim {

const char* const callNames[] = {"read", "write", "close", "fchmod", "restore", "tcsetattr", "pipe", "pthread_create"};
static_assert(sizeof callNames / sizeof *callNames == CallCount);

namespace {

// Every variable the shim reads, in one table: settings() reads them by these names, and the
// check at load refuses any other that starts with the prefix.
enum Variable {
    PathVariable,
    CallVariable,
    AtVariable,
    ErrnoVariable,
    EveryVariable,
    HoldVariable,
    WaitVariable,
    FaultVariable,
    ReleaseVariable,
    MarkVariable,
    DrainVariable,
    ReportVariable,
    GroupVariable,
    SwapVariable,
    SwapAfterVariable,
    RefuseVariable,
    ClockVariable,
    AdjustVariable,
    VariableCount
};
const char* const variableNames[] = {
    "FAULT_SHIM_PATH",   "FAULT_SHIM_CALL",   "FAULT_SHIM_AT",     "FAULT_SHIM_ERRNO",   "FAULT_SHIM_EVERY",
    "FAULT_SHIM_HOLD",   "FAULT_SHIM_WAIT",   "FAULT_SHIM_FAULT",  "FAULT_SHIM_RELEASE", "FAULT_SHIM_MARK",
    "FAULT_SHIM_DRAIN",  "FAULT_SHIM_REPORT", "FAULT_SHIM_GROUP",  "FAULT_SHIM_SWAP",    "FAULT_SHIM_SWAP_AFTER",
    "FAULT_SHIM_REFUSE", "FAULT_SHIM_CLOCK",  "FAULT_SHIM_ADJUST",
};
static_assert(sizeof variableNames / sizeof *variableNames == VariableCount);
const char VariablePrefix[] = "FAULT_SHIM_";

const char* variable(Variable which) { return getenv(variableNames[which]); }

// The call of that name, or CallCount.
int callNamed(const char* name) {
    for (int i = 0; i < CallCount; ++i)
        if (strcmp(name, callNames[i]) == 0) return i;
    return CallCount;
}

// Ends the process with the setting that the shim cannot act on (a whole entry of the
// environment, or a variable and its value), and why.
[[noreturn]] void refuseSetting(const char* entry, const char* value, const char* why) {
    char text[512];
    int length = snprintf(text, sizeof text, "fault_shim: %s%s%s: %s\n", entry, value != nullptr ? "=" : "",
                          value != nullptr ? value : "", why);
    if (length > 0) realWrite()(STDERR_FILENO, text, strlen(text));
    _exit(ShimRefusesSetting);
}

bool isShimVariable(const char* entry) {
    size_t length = strcspn(entry, "=");
    for (const char* name : variableNames)
        if (strlen(name) == length && strncmp(entry, name, length) == 0) return true;
    return false;
}

// Before anything else: a setting the shim cannot act on ends the process, and then the filter
// is set up, which ends it where it cannot be.
__attribute__((constructor)) void checkSettingsAndRefuseNamedCalls() {
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (strncmp(*entry, VariablePrefix, sizeof VariablePrefix - 1) == 0 && !isShimVariable(*entry))
            refuseSetting(*entry, nullptr, "no variable of the fault shim");
    const char* call = variable(CallVariable);
    if (call != nullptr && callNamed(call) == CallCount)
        refuseSetting(variableNames[CallVariable], call, "no call that the fault shim can fail");
    const char* names = variable(RefuseVariable);
    if (names != nullptr && !knowsRefusableCalls(names))
        refuseSetting(variableNames[RefuseVariable], names, "a call that the filter does not know");
    if (names != nullptr && *names != '\0' && !refuseCallsWithSeccomp(names)) _exit(ShimCannotRefuse);
}

}  // namespace

const Settings& settings() {
    static Settings loaded;
    static bool done = false;
    if (!done) {
        done = true;
        loaded.pattern = variable(PathVariable);
        const char* call = variable(CallVariable);
        if (call != nullptr) loaded.failCall = callNamed(call);
        const char* at = variable(AtVariable);
        loaded.failAt = at != nullptr ? strtol(at, nullptr, 10) : 0;
        const char* error = variable(ErrnoVariable);
        loaded.failError = error != nullptr ? static_cast<int>(strtol(error, nullptr, 10)) : 0;
        loaded.drain = variable(DrainVariable) != nullptr;
        loaded.report = variable(ReportVariable);
        loaded.swap = variable(SwapVariable);
        loaded.swapAfter = variable(SwapAfterVariable) != nullptr;
        loaded.every = variable(EveryVariable) != nullptr;
        loaded.hold = variable(HoldVariable) != nullptr;
        loaded.wait = variable(WaitVariable) != nullptr;
        loaded.adjust = variable(AdjustVariable) != nullptr;
        const char* fault = variable(FaultVariable);
        if (fault != nullptr) {
            int named = static_cast<int>(strtol(fault, nullptr, 10));
            loaded.fault = named == SIGFPE || named == SIGBUS || named == SIGILL ? named : SIGSEGV;
        }
        loaded.mark = variable(MarkVariable);
        loaded.release = variable(ReleaseVariable);
        const char* group = variable(GroupVariable);
        loaded.group = group != nullptr ? strtol(group, nullptr, 10) : -1;
        loaded.clock = variable(ClockVariable);
    }
    return loaded;
}

}  // namespace faultShim
