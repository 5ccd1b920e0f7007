// The one way a test waits for something it can observe: the condition is looked at about
// every millisecond until it holds or the limit has passed, by the steady clock. A limit fits a
// loaded machine; a wait ends as soon as its condition holds.
#pragma once

#include <chrono>
#include <thread>

// Whether condition (a bool()) came true within timeoutMs. The last look comes after the limit,
// so that a machine too busy to run the test meanwhile still sees what happened.
template <typename Condition>
bool waitUntil(Condition condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (condition()) return true;
        if (late) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
