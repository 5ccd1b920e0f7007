// A pseudo-terminal standing in for the person at the console: the program runs with the
// terminal as its controlling terminal and standard streams, and the test types keys and
// reads what it prints. Output is read only inside waitFor and waitExit, so a test can hold
// a long split still by not reading.
//
// Under Wine the terminal is the program's console, but its standard output is a pipe: Wine
// would otherwise redraw the console on the terminal with escape codes of its own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

#include "system_probes.h"

struct TerminalSetting {
    // "NAME=value" entries set after LC_ALL=C.
    std::vector<std::string> environment;
    // Under Wine: standard output on the terminal too, where Wine's console draws it with
    // escape codes of its own.
    bool outputOnTerminal = false;
    // Signals that the program starts with blocked, and of them those it starts with pending, as
    // a launcher that blocks them and sends itself one leaves them (blockForTheProgram).
    std::vector<int> blockedSignals;
    std::vector<int> pendingSignals;
};

class TerminalSession {
public:
    TerminalSession() = default;
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Starts the program (argv[0] is the path) in directory, in the C locale.
    bool start(const std::vector<std::string>& argv, const std::string& directory, const TerminalSetting& setting = {});
    void type(const std::string& keys);
    // Types what the terminal takes at once, and drops the rest: its input fills when nobody
    // reads it, and what it holds before it reaches the reader cannot be counted.
    void typeWithoutWaiting(const std::string& keys);
    // Types the keys one byte at a time, gapMs apart, as they arrive over a slow link.
    void typeSlowly(const std::string& keys, int gapMs);
    void signal(int number);
    // Closes the person's side of the terminal: the program's reads then fail.
    void hangUp();
    // Gives the terminal the settings it had before the program started.
    void restoreInitialSettings();

    // Reads until the output holds text; false after the timeout. The limits of these waits
    // fit a loaded machine: a wait ends as soon as its condition holds.
    bool waitFor(const std::string& text, int timeoutMs = 30000);
    // Reads until the program has ended and its output is read; the exit code or 128 + signal,
    // -1 after the timeout (the program is then killed).
    int waitExit(int timeoutMs = 60000);
    // Whether the program has ended, without waiting and without reading its output; waitExit
    // then gives its status.
    bool hasEnded();
    // Waits until the terminal leaves canonical mode (a key read is waiting).
    bool waitForRawMode(int timeoutMs = 20000);
    // The bytes that the program started directly (not through a shell) has read so far from
    // all its files, the terminal included (Probe::BytesRead); -1 when unknown.
    long long bytesRead() const;
    // Waits until the program has read at least count bytes in all and waits in a read or a
    // poll of its own (Probe::BytesRead, Probe::WaitingCalls): at the prompt, it has taken every
    // key typed and waits for the next one, or for the rest of a sequence.
    bool waitForKeyRead(long long count, int timeoutMs = 20000);
    // The same, in a wait that has no time limit: what was read before is no longer the start
    // of a sequence whose next byte the program waits for, and the next byte is a new key.
    bool waitForNewKeyRead(long long count, int timeoutMs = 20000);
    // Waits until the program waits in a write (Probe::WaitingCalls): its output is held, as by
    // a terminal paused with Ctrl+S.
    bool waitForHeldWrite(int timeoutMs = 20000);
    // Waits until a signal sent to the program is no longer pending (Probe::PendingSignals): it
    // was delivered, and a handler of its own ran, or the system discarded it.
    bool waitForSignalTaken(int number, int timeoutMs = 20000);
    // Waits until the terminal's input holds at least count bytes for the program to read; in
    // canonical mode only whole lines count. What is typed reaches the input a little later
    // than the write that types it.
    bool waitForInput(int count, int timeoutMs = 20000);
    // The program's descriptors above the standard three that are open on the terminal, by its
    // name or as /dev/tty (Probe::OpenFiles).
    std::vector<int> terminalDescriptors() const;
    // The bytes that wait in the terminal's input for the program to read.
    int inputWaiting() const;
    // Reads what the program prints within waitMs.
    void readOutput(int waitMs) { readAvailable(waitMs); }

    // What the program printed so far, with the terminal's "\r\n" turned back into "\n".
    std::string output() const;
    struct termios settings() const;
    // The settings the terminal had before the program started.
    const struct termios& initialSettings() const { return initial_; }

private:
    void readAvailable(int waitMs);
    bool waitForKeyWait(long long count, bool noTimeLimit, int timeoutMs);

    int master_ = -1;
    int slave_ = -1;  // kept open here, so the terminal outlives the program and can be examined
    int outPipe_ = -1;
    pid_t child_ = -1;
    bool ended_ = false;
    int status_ = 0;  // once ended_, as waitpid gave it
    std::string output_;
    struct termios initial_ {};
};

bool sameSettings(const struct termios& a, const struct termios& b);
