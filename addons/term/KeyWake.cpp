//===- addons/term/KeyWake.cpp - A frame's sleep that ends when a key is stored ----===//
#include "KeyWake.h"

#include <condition_variable>
#include <mutex>

namespace {
struct Wake {
    std::mutex lock;
    std::condition_variable stored;
    uint64_t count = 0; // guarded by lock
};
Wake &TheWake() {
    static Wake wake;
    return wake;
}
} // namespace

namespace KeyWake {

void Notify() {
    Wake &w = TheWake();
    {
        std::lock_guard<std::mutex> hold(w.lock);
        ++w.count;
    }
    w.stored.notify_all();
}

uint64_t SleepUntil(std::chrono::steady_clock::time_point deadline, uint64_t seen) {
    Wake &w = TheWake();
    std::unique_lock<std::mutex> hold(w.lock);
    w.stored.wait_until(hold, deadline, [&] { return w.count != seen; });
    return w.count;
}

} // namespace KeyWake
