// What the files of the fault shim share: its settings (fault_shim_settings.cpp, where its
// variables are described), the C library's own calls that it passes on to
// (fault_shim_real_calls.cpp), the faults it makes (fault_shim_faults.cpp) and the counts it
// reports (fault_shim.cpp). Nothing here is exported: the library, preloaded into the
// program, must give the dynamic linker the names of the calls it stands in front of alone.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/types.h>
#include <termios.h>
#include <time.h>

#pragma GCC visibility push(hidden)

namespace faultShim {

// The calls the shim can fail, named in FAULT_SHIM_CALL by callNames.
enum Call { Read, Write, Close, ModeChange, Restore, SettingsChange, PipeCreation, ThreadStart, CallCount };
extern const char* const callNames[];

struct Settings {
    const char* pattern = nullptr;
    int failCall = CallCount;  // CallCount: fail nothing
    long failAt = 0;
    int failError = 0;
    bool drain = false;
    const char* report = nullptr;
    const char* swap = nullptr;
    bool swapAfter = false;
    bool every = false;
    bool hold = false;
    bool wait = false;
    bool adjust = false;
    int fault = 0;  // the signal of the fault to make; 0: none
    const char* release = nullptr;
    const char* mark = nullptr;
    long group = -1;
    const char* clock = nullptr;
};

// The settings of the environment, read at the first call.
const Settings& settings();

// The calls of each kind counted, on watched descriptors or, for pipe and pthread_create, all.
extern long counts[CallCount];

// Counts a call and tells whether it is the one to fail; errno is then set. A call to hold
// returns only once released, and is then made.
bool strikes(Call call);

using OpenFunction = int (*)(const char*, int, ...);
using OpenAtFunction = int (*)(int, const char*, int, ...);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using WriteFunction = ssize_t (*)(int, const void*, size_t);
using CloseFunction = int (*)(int);
using ModeFunction = int (*)(int, mode_t);
using OwnerFunction = int (*)(int, uid_t, gid_t);
using YieldFunction = int (*)();
using PipeFunction = int (*)(int*);
using ThreadFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using TerminalSetFunction = int (*)(int, int, const struct termios*);
using ClockFunction = int (*)(clockid_t, struct timespec*);
using SelectFunction = int (*)(int, fd_set*, fd_set*, fd_set*, const struct timespec*, const sigset_t*);

// The C library's own functions, the ones this library stands in front of; open and openat by
// the name they were called by ("open" or "open64", "openat" or "openat64").
OpenFunction realOpen(const char* name);
OpenAtFunction realOpenAt(const char* name);
ReadFunction realRead();
WriteFunction realWrite();
CloseFunction realClose();
ModeFunction realFchmod();
OwnerFunction realFchown();
YieldFunction realYield();
PipeFunction realPipe();
ThreadFunction realPthreadCreate();
TerminalSetFunction realTcsetattr();
ClockFunction realClockGettime();
SelectFunction realPselect();

// Reads what the file at path begins with, through the C library's own calls, into text as a
// string of fewer than size bytes; false when nothing can be read.
bool readFileStart(const char* path, char* text, size_t size);

}  // namespace faultShim

#pragma GCC visibility pop
