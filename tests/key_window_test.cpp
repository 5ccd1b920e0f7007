// The POSIX key window on a pseudo-terminal of its own, in a child process whose controlling
// terminal it is: what a signal or a fault does while the window is open, and what the window
// leaves behind. Each case ends the child; the test reads how it ended and the terminal's
// settings afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "system_probes.h"
#include "wait_until.h"

namespace {

bool sameSettings(const struct termios& a, const struct termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How a case ended: its wait status, or -1 when it had not ended within the limit and was killed.
struct Ending {
    int status = -1;
    bool terminalAsFound = false;
};

// The limit fits a loaded machine; a case that ends sooner ends the wait at once.
constexpr int CaseLimitMs = 20000;

// Runs scenario in a child whose controlling terminal is a new pseudo-terminal, and ends it with
// 0 if scenario returns.
template <typename Scenario>
Ending runOnTerminal(Scenario scenario) {
    Ending ending;
    int master = -1, slave = -1;
    if (!openPseudoTerminal(&master, &slave)) return ending;
    struct termios found {};
    tcgetattr(slave, &found);
    pid_t child = fork();
    if (child == 0) {
        close(master);
        if (setsid() < 0 || !takeControllingTerminal(slave)) _exit(120);
        scenario();
        _exit(0);
    }
    if (child > 0) {
        int status = 0;
        pid_t ended = 0;
        waitUntil([&] { return (ended = waitpid(child, &status, WNOHANG)) != 0; }, CaseLimitMs);
        if (ended == child) {
            ending.status = status;
        } else {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        struct termios after {};
        ending.terminalAsFound = tcgetattr(slave, &after) == 0 && sameSettings(found, after);
    }
    close(master);
    close(slave);
    return ending;
}

bool killedBy(const Ending& ending, int signal) {
    return ending.status != -1 && WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == signal;
}

std::string described(const Ending& ending) {
    if (ending.status == -1) return "still running at the limit";
    if (WIFSIGNALED(ending.status)) return std::string("killed by ") + strsignal(WTERMSIG(ending.status));
    return "exited with " + std::to_string(WEXITSTATUS(ending.status));
}

// A fault of the program's own, as the processor reports it: a write to a page it may not write.
void writeWhereNothingMayBeWritten() {
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) *static_cast<volatile int*>(page) = 1;
}

bool atDefault(int signal) {
    struct sigaction found {};
    return sigaction(signal, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_DFL;
}

// Each signal the window records is acted on where it must be, and the program ends by it, with
// the terminal put back: at the first key read when it came before it, at the window's end when
// no key read came after it, and as by default once the window has ended, up to the last signal
// number. A fault of the program's own ends it at once; the same signal sent by kill is a signal
// like the others.
TEST(KeyWindow, WhatASignalDoesInTheWindowAndAfterIt) {
    if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
    struct Case {
        const char* what;
        void (*scenario)();
        int signal;
        bool needsDefaultSegv;
    } cases[] = {
        {"a signal before the first key read",
         [] {
             beginPromptKeys();
             raise(SIGTERM);
             readConsoleKey();
         },
         SIGTERM, false},
        {"a signal that no key read acted on",
         [] {
             beginPromptKeys();
             raise(SIGTERM);
             endConsoleKeys();
         },
         SIGTERM, false},
        {"a signal after the window",
         [] {
             beginPromptKeys();
             endConsoleKeys();
             raise(SIGUSR1);
         },
         SIGUSR1, false},
        {"the last signal after the window",
         [] {
             beginPromptKeys();
             endConsoleKeys();
             raise(SIGRTMAX);
         },
         SIGRTMAX, false},
        {"a fault at the prompt",
         [] {
             beginPromptKeys();
             writeWhereNothingMayBeWritten();
         },
         SIGSEGV, true},
        {"SIGSEGV sent by kill",
         [] {
             beginPromptKeys();
             kill(getpid(), SIGSEGV);
             readConsoleKey();
         },
         SIGSEGV, true},
    };
    for (const Case& c : cases) {
        // A sanitizer's runtime holds SIGSEGV itself, and the window then leaves it alone.
        if (c.needsDefaultSegv && !atDefault(SIGSEGV)) continue;
        Ending ending = runOnTerminal(c.scenario);
        EXPECT_TRUE(killedBy(ending, c.signal)) << c.what << ": " << described(ending);
        EXPECT_TRUE(ending.terminalAsFound) << c.what;
    }
}

// The window's recorder runs between any two instructions, which may have just read errno after
// a failed call: it leaves errno as it found it, for a signal that it only records and for a
// fault of the program's own, which puts the terminal back (a real one, here, and one whose calls
// fail). The recorder is
// taken from the disposition it has in the window and called directly, since a sanitizer's
// runtime may hold SIGSEGV itself.
TEST(KeyWindow, TheRecorderLeavesErrnoAsItFoundIt) {
    if (const char* missing = probeMissing({Probe::PseudoTerminals})) GTEST_SKIP() << missing;
    Ending ending = runOnTerminal([] {
        bool terminalBefore[256] = {};
        for (int fd = 3; fd < 256; ++fd) terminalBefore[fd] = isatty(fd) != 0;
        beginPromptKeys();
        struct sigaction recorder {};
        sigaction(SIGUSR1, nullptr, &recorder);
        if ((recorder.sa_flags & SA_SIGINFO) == 0) _exit(10);  // SIGUSR1 not recorded
        auto keepsErrno = [&](int signal, int code) {
            siginfo_t sent{};
            sent.si_signo = signal;
            sent.si_code = code;
            errno = E2BIG;
            recorder.sa_sigaction(signal, &sent, nullptr);
            return errno == E2BIG;
        };
        if (!keepsErrno(SIGUSR1, SI_USER)) _exit(11);
        if (!keepsErrno(SIGSEGV, SEGV_MAPERR)) _exit(12);
        // And when the terminal's calls fail: the window's descriptor, the one it opened on the
        // terminal, is made a pipe's end behind its back.
        int windowFd = -1;
        for (int fd = 3; fd < 256; ++fd)
            if (isatty(fd) && !terminalBefore[fd]) windowFd = fd;
        int ends[2];
        if (windowFd < 0 || pipe(ends) != 0 || dup2(ends[0], windowFd) != windowFd) _exit(13);
        if (!keepsErrno(SIGSEGV, SEGV_MAPERR)) _exit(14);
        _exit(0);
    });
    ASSERT_FALSE(ending.status == -1 || WIFSIGNALED(ending.status)) << described(ending);
    EXPECT_EQ(WEXITSTATUS(ending.status), 0)
        << "10: SIGUSR1 not recorded; 11: the recorder; 12: a fault in the window; 14: a fault whose terminal fails";
    EXPECT_TRUE(ending.terminalAsFound) << "the fault puts the terminal back";
}

}  // namespace
