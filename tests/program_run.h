// Runs the built program as a user would, in a folder of its own, and collects what it did.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "system_probes.h"

struct ProgramResult {
    int exitCode = -1;  // the process exit code, or 128 + signal
    std::string out;
    std::vector<size_t> outReads;  // the size of each read of standard output, in order
    std::string err;
    bool timedOut = false;
    bool signalSent = false;  // runKavrenWithOutputHeld: the output filled up and was signalled
};

struct ProgramSetting {
    std::string program;  // empty: the program under test
    std::string directory = ".";
    long fileSizeLimit = -1;  // RLIMIT_FSIZE in bytes; -1 = none
    // RLIMIT_NOFILE, soft and hard; -1 = none. The program then has the standard descriptors alone.
    long descriptorLimit = -1;
    int timeoutSeconds = 60;
    // Standard descriptors (0, 1, 2) that the program is started without.
    std::vector<int> closedDescriptors;
    // Standard output is closed by the reader once this many bytes have arrived.
    size_t closeOutputAfter = std::string::npos;
    // "NAME=value" entries set after LC_ALL=C; "NAME=" removes NAME.
    std::vector<std::string> environment;
    // Standard input, or standard output, on a pseudo-terminal of the run's own (not the
    // program's controlling terminal); output on it is read as the pipe's would be.
    bool inputOnTerminal = false;
    bool outputOnTerminal = false;
    // Core dumps allowed up to the hard limit, so that a crash would leave its core file.
    bool coreDumps = false;
    // The file mode creation mask the program starts with; -1 = the test's own.
    int umask = -1;
    // Signals that the program starts with blocked, as a parent that blocked them leaves them.
    std::vector<int> blockedSignals;
    // Run as another user (userId >= 0, the test being root): the supplementary groups, the
    // group and the user are set in that order, so that none of root's groups stays.
    long userId = -1;
    long groupId = -1;
    std::vector<gid_t> groups;
    // Called with the program's process id once it has started, before its output is read:
    // for what the test does while the program runs. The program's output must not fill its
    // pipe meanwhile.
    std::function<void(pid_t)> whileRunning;
    // Called with the program's process id every few milliseconds while its output is read
    // (runKavrenWithOutputHeld: while it runs, before its output is looked at).
    std::function<void(pid_t)> everyFewMilliseconds;
    // Under Wine: the program under test as older Windows run it (systemCodePageCommand).
    bool systemCodePage = false;
    // runKavrenWithOutputHeld: once the signal is sent and this holds, the output is read again.
    std::function<bool()> outputReleased;
};

// Runs the program under test (or setting.program) with the arguments, without a controlling
// terminal, in the C locale, and with standard input closed. The output of the program under
// test is given in comparable form (tested_program.h).
ProgramResult runKavrenProgram(const std::vector<std::string>& arguments, const ProgramSetting& setting = {});

// Runs the program with nobody reading its standard output: once the pipe is full, so that
// the program waits in a write, it gets signal (0: none, for a test that sends its own); then
// the test waits for its end without reading (setting.timeoutSeconds) until
// setting.outputReleased holds, and collects the output.
ProgramResult runKavrenWithOutputHeld(const std::vector<std::string>& arguments, const ProgramSetting& setting,
                                      int signal);

// Sends the program (or a shell around it) a signal that stops, suspends or continues it, or
// that it takes as a console event, as a person or another program would. The tests that do
// are the tests of signals and cancellation, which carry a label ending in ":stops" (given to
// each test by CTest in StopTestLabelVariable, from its label): such a test without the label
// fails here, so that a run chosen by that label (ThreadSanitizer's) misses none of them. Run by
// hand, without CTest, the label is not known and not checked. SIGKILL, which no program can
// take, needs no label: it only ends what a test started.
bool signalProgram(pid_t process, int signal);
inline const char* const StopTestLabelVariable = "KAVREN_TEST_LABEL";
// Fails the test unless it carries a ":stops" label (or none is known): for every way of
// stopping the program, what is done named in what.
void expectStopsLabel(const char* what);

// In a child about to start the program, as a launcher that blocks signals does: blocks blocked,
// then sends itself pending (of those blocked), which then wait for the program.
void blockForTheProgram(const std::vector<int>& blocked, const std::vector<int>& pending);

// Ends, with SIGKILL, every process of the session that leader started with setsid, wherever
// it is in the tree (a shell's background job, a program a shell started, one in a process
// group of its own), so that nothing a test started outlives it. Without Probe::Sessions only
// the leader's process group is ended.
void endSession(pid_t leader);

// What is wrong with the parts named, in folder, as the consecutive slices of a source that
// starts with data and reads as zeros after it, up to sourceSize bytes: each part but the last
// of partSize bytes, all of them joined the start of the source but not the whole of it (the
// split was stopped). "" when nothing is.
std::string stoppedSplitProblem(const std::string& folder, const std::vector<std::string>& names,
                                const std::string& data, size_t partSize, long long sourceSize);

// True once the process is gone, ended and reaped by whoever adopted it, within timeoutMs.
bool processEnds(pid_t process, int timeoutMs);

// A fresh folder under the temporary directory, removed with everything in it at the end.
class ScratchFolder {
public:
    // Below parent, or below the temporary directory when parent is empty.
    explicit ScratchFolder(const std::string& parent = "");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }
    // Removes everything in the folder, for the next case of a table.
    void empty() const;
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& contents);

// The names in a folder that start with prefix, sorted.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix);
