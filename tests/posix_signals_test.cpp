// The POSIX backend's signal dispositions around the console event handler, in this process:
// what the handler replaces it puts back, and what was found ignored stays ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "platform/platform.h"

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
        raise(entry.signal);
        EXPECT_EQ(eventsSeen.load(), 1);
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
    raise(SIGINT);
    raise(SIGHUP);
    EXPECT_EQ(eventsSeen.load(), 0);
    raise(SIGTERM);
    EXPECT_EQ(eventsSeen.load(), 1) << "a signal at its default is handled";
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
    std::atomic<bool> finished{false};
    sigset_t timerOnly;
    sigemptyset(&timerOnly);
    sigaddset(&timerOnly, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &timerOnly, nullptr);
    std::thread rescuer([&] {
        for (int i = 0; i < 1000 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (!finished && read(ends[0], block, sizeof block) > 0) {
        }
    });
    pthread_sigmask(SIG_UNBLOCK, &timerOnly, nullptr);

    ASSERT_TRUE(setConsoleEventHandler(onEvent, true));
    raise(SIGTERM);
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

}  // namespace
