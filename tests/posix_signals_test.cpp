// The POSIX backend's signal dispositions around the console event handler, in this process:
// what the handler replaces it puts back, and what was found ignored stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/platform.h"
#include "system_probes.h"
#include "wait_until.h"

namespace {

std::atomic<int> eventsSeen{0};
std::atomic<unsigned long> lastEvent{99};
std::atomic<int> ownHandlerRuns{0};

bool onEvent(unsigned long event) {
    lastEvent.store(event);
    ++eventsSeen;
    return true;
}

void ownHandler(int) { ++ownHandlerRuns; }

void setDisposition(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

void (*dispositionOf(int signal))(int) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

struct EventSignal {
    int signal;
    unsigned long event;
};

constexpr EventSignal eventSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGQUIT, CTRL_BREAK_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

// The event signals come from outside, to the process: the platform takes them on a thread of
// its own, so the event arrives a moment later.
void sendToProcess(int signal) { kill(getpid(), signal); }

bool waitForEvents(int count) {
    return waitUntil([count] { return eventsSeen.load() >= count; }, 5000);
}

class PosixSignals : public ::testing::Test {
protected:
    void SetUp() override {
        eventsSeen = 0;
        ownHandlerRuns = 0;
    }
    // A stop request starts the output timer; it must not outlive the test.
    void TearDown() override {
        alarm(0);
        setDisposition(SIGALRM, SIG_DFL);
        for (const EventSignal& entry : eventSignals) setDisposition(entry.signal, SIG_DFL);
    }
};

TEST_F(PosixSignals, TheHandlerGetsEachEventAndRemovingItPutsBackWhatWasThere) {
    for (const EventSignal& entry : eventSignals) {
        SCOPED_TRACE(entry.signal);
        setDisposition(entry.signal, ownHandler);
        ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
        sendToProcess(entry.signal);
        EXPECT_TRUE(waitForEvents(1));
        EXPECT_EQ(lastEvent.load(), entry.event);
        EXPECT_EQ(ownHandlerRuns.load(), 0);

        setConsoleEventHandler(onEvent, false);
        EXPECT_EQ(dispositionOf(entry.signal), ownHandler);
        raise(entry.signal);
        EXPECT_EQ(ownHandlerRuns.load(), 1) << "the signal lost the effect it had before";
        EXPECT_EQ(eventsSeen.load(), 1);
        SetUp();
    }
}

TEST_F(PosixSignals, SignalsFoundIgnoredStayIgnored) {
    setDisposition(SIGINT, SIG_IGN);
    setDisposition(SIGHUP, SIG_IGN);
    ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
    EXPECT_EQ(dispositionOf(SIGINT), SIG_IGN);
    EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
    sendToProcess(SIGINT);
    sendToProcess(SIGHUP);
    sendToProcess(SIGTERM);
    EXPECT_TRUE(waitForEvents(1)) << "a signal at its default is handled";
    EXPECT_EQ(eventsSeen.load(), 1);
    EXPECT_EQ(lastEvent.load(), CTRL_SHUTDOWN_EVENT);
    setConsoleEventHandler(onEvent, false);
    EXPECT_EQ(dispositionOf(SIGINT), SIG_IGN);
    EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(dispositionOf(SIGTERM), SIG_DFL);
}

// After a stop request no write can hold the program: a write into a pipe that nobody reads
// is interrupted, and so is the next one, for as long as the program runs.
TEST_F(PosixSignals, AfterAStopRequestNoWriteWaitsForEver) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
    char block[4096] = {};
    while (write(ends[1], block, sizeof block) > 0) {
    }
    ASSERT_EQ(fcntl(ends[1], F_SETFL, 0), 0);

    // Should a write wait for good, this reader ends it, and the write then succeeds.
    // It takes no signal: the output timer is for the writing thread, and the stop for the
    // platform's own thread.
    std::atomic<bool> finished{false};
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread rescuer([&] {
        waitUntil([&] { return finished.load(); }, 10000);
        while (!finished && read(ends[0], block, sizeof block) > 0) {
        }
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);

    ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
    sendToProcess(SIGTERM);
    ASSERT_TRUE(waitForEvents(1));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        errno = 0;
        EXPECT_EQ(write(ends[1], block, sizeof block), -1);
        EXPECT_EQ(errno, EINTR);
    }
    finished = true;
    setConsoleEventHandler(onEvent, false);
    close(ends[1]);
    rescuer.join();
    close(ends[0]);
}

// A read or write that the kernel holds runs no handler on the thread that waits in it; here the
// working thread blocks every signal instead. The event still arrives, from the thread that takes
// the signals.
TEST_F(PosixSignals, TheEventArrivesWhileTheWorkingThreadTakesNoSignal) {
    ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    sendToProcess(SIGQUIT);
    EXPECT_TRUE(waitForEvents(1));
    EXPECT_EQ(lastEvent.load(), CTRL_BREAK_EVENT);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    setConsoleEventHandler(onEvent, false);
}

// And when the working thread does not come back, the process ends with -1 once the grace time
// after the first stop request is over: exited, not killed, so there is no core dump.
TEST(PosixSignalsDeathTest, AProgramHeldAfterAStopEndsWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setConsoleEventHandler(onEvent, true);
            sigset_t all;
            sigfillset(&all);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
            sendToProcess(SIGINT);
            for (;;) sleep(1);
        },
        ::testing::ExitedWithCode(255), "");
}

// A system that refuses the signal thread's wait (a seccomp filter, here refusing pselect) must
// not make it spin at full processor time: it can wait in nothing, so it leaves, and the end of
// the split does not wait for it. A thread that exists when its start returns is gone here once
// the count of threads is back to what it was. (A sanitizer's runtime starts a thread of its own
// with the first thread of the program: one made and ended first counts it in.)
TEST(PosixSignalsDeathTest, AThreadThatCannotWaitLeavesRatherThanSpin) {
    if (const char* missing = probeMissing({Probe::RefusedCalls, Probe::Threads})) GTEST_SKIP() << missing;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::thread([] {}).join();
            int before = threadCount();
            if (before < 0 || !refuseCalls("pselect")) _exit(2);
            setConsoleEventHandler(onEvent, true);
            bool left = waitUntil([before] { return threadCount() == before; }, 20000);
            setConsoleEventHandler(onEvent, false);
            _exit(left ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// A handler runs between any two instructions of the working thread, which may have just read
// errno after a failed call: every handler must leave errno as it found it. Each is taken from
// its disposition and called as the system would call it (the key window's in
// key_window_test.cpp).
TEST_F(PosixSignals, EveryHandlerLeavesErrnoAsItFoundIt) {
    // The output timer, installed by the first stop request.
    ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
    sendToProcess(SIGTERM);
    ASSERT_TRUE(waitForEvents(1));
    struct sigaction timer {};
    waitUntil(
        [&] {
            sigaction(SIGALRM, nullptr, &timer);
            return timer.sa_handler != SIG_DFL;
        },
        5000);
    setConsoleEventHandler(onEvent, false);
    ASSERT_NE(timer.sa_handler, SIG_DFL) << "no output timer after the stop";
    ASSERT_TRUE((timer.sa_flags & SA_SIGINFO) != 0);
    siginfo_t sent{};
    sent.si_signo = SIGALRM;
    sent.si_code = SI_KERNEL;
    errno = E2BIG;
    timer.sa_sigaction(SIGALRM, &sent, nullptr);
    EXPECT_EQ(errno, E2BIG) << "the output timer";
    alarm(0);
}

}  // namespace
