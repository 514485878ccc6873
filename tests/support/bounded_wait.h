// Waiting for another thread in a test: the condition is polled, yielding in
// between, until it holds or the bound has passed. The bound is a safety net
// for a thread that never gets there (the test then fails instead of
// hanging), never a delay that a result depends on: a test never asserts
// that something did not happen by waiting for a while.
#pragma once

#include <chrono>
#include <thread>

constexpr std::chrono::seconds kTestWaitBound{60};

// True once condition() holds; false when the bound passed first.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds bound = kTestWaitBound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        std::this_thread::yield();
    }
    return true;
}
