//===- tests/support/Waiting.h - Bounded waits for the tests -*- C++ -*-===//
// The limits only turn a hang into a failure; no test measures how fast anything is.
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ostest {

inline constexpr auto kPatience = std::chrono::seconds(30);
// Long enough that a thread which is not blocked would usually have got past its step.
inline constexpr auto kSettle = std::chrono::milliseconds(50);

// A one-shot signal between threads.
class Event {
public:
    // Notifies under the lock: the waiter may destroy the event as soon as it wakes.
    void Set() {
        std::lock_guard<std::mutex> hold(lock);
        set = true;
        changed.notify_all();
    }
    // False if it was not set within kPatience.
    bool Wait() {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, kPatience, [&] { return set; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> hold(lock);
        return set;
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool set = false;
};

// Asks ready() every step until it holds; false once limit has passed without it.
template <class Ready>
bool PollUntil(Ready ready, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// Polls until done() holds; false after kPatience.
template <class Done> bool Eventually(Done done) {
    return PollUntil(done, kPatience);
}

} // namespace ostest
