/*
 * Runs a program on a pseudo-terminal and plays the person in front of it: keys are written to
 * master_, and what the program prints is gathered in output_. start comes first and sets the
 * descriptors and child_ that the other methods share. The waiting methods poll through waitUntil;
 * some read output meanwhile, others only observe the process or the terminal. The test keeps
 * slave_ open as well, so it can ask for the terminal's settings whatever the program does. Once
 * hasEnded has collected the exit status, child_ is -1 and no signal goes to that id again.
 */
#include "terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "program_run.h"
#include "tested_program.h"
#include "wait_until.h"

namespace {

// Ctrl+C, Ctrl+\ and Ctrl+Z stop the program as signals on a terminal that is not raw, and as
// keys at its prompt: typing them is stopping it.
void expectStopKeysLabelled(const std::string& keys) {
    if (keys.find_first_of("\x03\x1c\x1a") != std::string::npos) expectStopsLabel("types a key that stops the program");
}

}  // namespace

TerminalSession::~TerminalSession() {
    // A positive child_ has not been waited for yet. The waitpid below blocks until it is gone, so
    // the session is ended first.
    if (child_ > 0) {
        endSession(child_);
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (outPipe_ >= 0) close(outPipe_);
}

bool TerminalSession::start(const std::vector<std::string>& argv, const std::string& directory,
                            const TerminalSetting& setting) {
    if (!setting.pendingSignals.empty()) expectStopsLabel("starts the program with a signal pending");
    if (!openPseudoTerminal(&master_, &slave_)) return false;
    // The program should get the terminal only as descriptors 0, 1 and 2; dup2 leaves this flag
    // off its copies. A master side inherited by the program would also keep hangUp from hanging
    // up the terminal.
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    // Taken before the fork, while the program cannot have changed anything yet;
    // restoreInitialSettings puts these back.
    tcgetattr(slave_, &initial_);
    int outWrite = -1;
    if (TestingWin32 && !setting.outputOnTerminal) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return false;
        outPipe_ = ends[0];
        outWrite = ends[1];
    }
    child_ = fork();
    if (child_ < 0) return false;
    if (child_ == 0) {
        // A new session has no controlling terminal, which takeControllingTerminal needs, so this
        // comes first.
        setsid();
        if (!takeControllingTerminal(slave_)) _exit(126);
        dup2(slave_, 0);
        dup2(outWrite >= 0 ? outWrite : slave_, 1);
        dup2(slave_, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        // Set before the setting's own entries, so that one of them can still replace it.
        setenv("LC_ALL", "C", 1);
        for (const std::string& entry : setting.environment) {
            // Splits at the first equals sign: "A=b=c" sets A to "b=c". Each entry must contain
            // one.
            size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
        }
        // Blocked and pending signals survive execv, so the program starts with them. Coming last,
        // they do not affect the steps above.
        blockForTheProgram(setting.blockedSignals, setting.pendingSignals);
        std::vector<char*> arguments;
        for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        // No search of PATH is made, so the first argument must be a path, and a relative one is
        // resolved after the chdir.
        execv(arguments[0], arguments.data());
        // _exit skips the exit handlers and the buffered output that the child copied from the
        // test process.
        _exit(127);
    }
    // As long as the test held this end too, the pipe would never report its end.
    if (outWrite >= 0) close(outWrite);
    return true;
}

void TerminalSession::type(const std::string& keys) {
    expectStopKeysLabelled(keys);
    size_t done = 0;
    while (done < keys.size()) {
        // May take only part of the keys, hence the loop, and blocks while the terminal's input is
        // full.
        ssize_t put = write(master_, keys.data() + done, keys.size() - done);
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

void TerminalSession::typeWithoutWaiting(const std::string& keys) {
    expectStopKeysLabelled(keys);
    int flags = fcntl(master_, F_GETFL);
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) return;
    size_t done = 0;
    ssize_t put;
    // Stops at the first write the full terminal refuses; the remaining keys are dropped without
    // notice.
    while (done < keys.size() && (put = write(master_, keys.data() + done, keys.size() - done)) > 0)
        done += static_cast<size_t>(put);
    fcntl(master_, F_SETFL, flags);
}

void TerminalSession::typeSlowly(const std::string& keys, int gapMs) {
    for (size_t i = 0; i < keys.size(); ++i) {
        // The pause comes between keys only: four keys with a gap of 5 ms take about 15 ms.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
        type(keys.substr(i, 1));
    }
}

void TerminalSession::signal(int number) {
    if (child_ > 0) signalProgram(child_, number);
}

void TerminalSession::restoreInitialSettings() { tcsetattr(slave_, TCSANOW, &initial_); }

void TerminalSession::hangUp() {
    close(master_);
    // Keeps the destructor from closing the number again, and readAvailable from reading it.
    master_ = -1;
}

// With the output in a pipe, what reaches the terminal is the console's own drawing: it is
// read so that the terminal never fills, and dropped.
void TerminalSession::readAvailable(int waitMs) {
    int source = outPipe_ >= 0 ? outPipe_ : master_;
    if (source < 0) {
        // Keeps the pace of a polling caller when there is nothing left to read.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return;
    }
    // poll ignores an entry whose descriptor is negative, so without a pipe only the first one
    // counts.
    struct pollfd wanted[2] = {{source, POLLIN, 0}, {outPipe_ >= 0 ? master_ : -1, POLLIN, 0}};
    while (poll(wanted, 2, waitMs) > 0) {
        char chunk[65536];
        // A terminal that has ended would make every poll return at once, so it is taken out of
        // the set.
        if (wanted[1].revents != 0 && read(master_, chunk, sizeof chunk) <= 0) wanted[1].fd = -1;
        if (wanted[0].revents == 0) continue;
        ssize_t got = read(source, chunk, sizeof chunk);
        if (got <= 0) return;
        output_.append(chunk, static_cast<size_t>(got));
        // Only the first output is waited for; after it the loop takes what is already there and
        // leaves.
        waitMs = 0;
    }
}

bool TerminalSession::waitFor(const std::string& text, int timeoutMs) {
    return waitUntil(
        [&] {
            // Searches everything printed since the start, so text that came before this call is
            // found at once.
            if (output().find(text) != std::string::npos) return true;
            readAvailable(1);
            return false;
        },
        timeoutMs);
}

int TerminalSession::waitExit(int timeoutMs) {
    if (!waitUntil(
            [&] {
                // Without this reading, a program with much to print could block on a full
                // terminal and never end.
                readAvailable(1);
                return hasEnded();
            },
            timeoutMs))
        return -1;
    // Collects output that was still on its way when the program ended.
    readAvailable(50);
    // An ending by signal is reported as a shell does: signal 15 gives 143. A timeout gives -1
    // above.
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

bool TerminalSession::hasEnded() {
    if (ended_) return true;
    // waitpid yields a child's status only once, so it is kept in status_. With WNOHANG it returns
    // 0 while the program still runs.
    if (child_ <= 0 || waitpid(child_, &status_, WNOHANG) != child_) return false;
    child_ = -1;
    ended_ = true;
    return true;
}

bool TerminalSession::waitForRawMode(int timeoutMs) {
    return waitUntil([&] { return (settings().c_lflag & ICANON) == 0; }, timeoutMs);
}

long long TerminalSession::bytesRead() const { return child_ > 0 ? bytesReadBy(child_) : -1; }

bool TerminalSession::waitForKeyRead(long long count, int timeoutMs) { return waitForKeyWait(count, false, timeoutMs); }

bool TerminalSession::waitForNewKeyRead(long long count, int timeoutMs) {
    return waitForKeyWait(count, true, timeoutMs);
}

bool TerminalSession::waitForKeyWait(long long count, bool noTimeLimit, int timeoutMs) {
    // The count is compared first, so the wait seen afterwards follows the reading of those bytes.
    // With 120 bytes read before one key is typed, a count of 121 rules out the wait the program
    // was in before the key.
    return waitUntil([&] { return bytesRead() >= count && waitsForAKey(child_, noTimeLimit); }, timeoutMs);
}

bool TerminalSession::waitForHeldWrite(int timeoutMs) {
    // Output is deliberately not read here: making room in the terminal would release the write
    // being waited for.
    return child_ > 0 && waitUntil([&] { return waitsInWrite(child_, -1); }, timeoutMs);
}

bool TerminalSession::waitForSignalTaken(int number, int timeoutMs) {
    return child_ > 0 && waitUntil([&] { return !signalPending(child_, number); }, timeoutMs);
}

std::vector<int> TerminalSession::terminalDescriptors() const {
    std::vector<int> found;
    const char* name = ttyname(slave_);
    if (child_ <= 0 || name == nullptr) return found;
    // Starts after the three standard descriptors. The terminal may appear under its own name or
    // as /dev/tty, depending on how it was opened.
    for (int fd = 3; fd < 1024; ++fd) {
        const std::string target = descriptorTarget(child_, fd);
        if (target == name || target == "/dev/tty") found.push_back(fd);
    }
    return found;
}

int TerminalSession::inputWaiting() const {
    int waiting = 0;
    return ioctl(slave_, FIONREAD, &waiting) == 0 ? waiting : 0;
}

bool TerminalSession::waitForInput(int count, int timeoutMs) {
    return waitUntil([&] { return inputWaiting() >= count; }, timeoutMs);
}

std::string TerminalSession::output() const {
    std::string text;
    // The terminal turns each line end into "\r\n"; only that "\r" is dropped, so "a\r\nb\rc"
    // becomes "a\nb\rc". Working from the raw bytes each time also handles a pair that arrived in
    // two reads.
    for (size_t i = 0; i < output_.size(); ++i)
        if (!(output_[i] == '\r' && i + 1 < output_.size() && output_[i + 1] == '\n')) text += output_[i];
    return text;
}

struct termios TerminalSession::settings() const {
    struct termios now {};
    tcgetattr(slave_, &now);
    return now;
}

bool sameSettings(const struct termios& a, const struct termios& b) {
    // Compared field by field, because a comparison of the whole structure could take in padding.
    // The speeds have no comparison of their own.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}
