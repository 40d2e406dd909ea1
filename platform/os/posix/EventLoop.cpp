//===- platform/os/posix/EventLoop.cpp - The event loop on poll -------------===//
// The loop sleeps in poll on two pipes: one the posters write a byte to, one the signal
// handler writes a byte to. The bytes only wake; what happened is in the code queue and
// in the pending-signal bits, which are read after every wake, so neither can be lost.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/EventLoop.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <mutex>
#include <new>

namespace os {
namespace {

std::atomic<EventLoop *> gCurrent{nullptr};

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCaughtCount = sizeof kCaught / sizeof kCaught[0];

// What the handler touches: lock-free atomics and write(2), nothing else.
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<uint32_t> gPendingSignals{0}; // one bit per entry of kCaught
std::atomic<int> gSignalWrite{-1};
std::atomic<bool> gLoopRunning{false}; // the signals belong to one loop at a time

void on_signal(int sig) {
    int saved = errno;
    for (int i = 0; i < kCaughtCount; ++i)
        if (kCaught[i] == sig)
            gPendingSignals.fetch_or(1u << i);
    int fd = gSignalWrite.load();
    if (fd >= 0) {
        char byte = 0;
        (void)!write(fd, &byte, 1); // a full pipe already holds a wake-up
    }
    errno = saved;
}

// Process-wide and never closed: a handler still running on another thread as Run ends
// must not write into a descriptor that has been reused meanwhile.
int signal_read_end() {
    static int fds[2] = {-1, -1};
    static std::once_flag once;
    std::call_once(once, [] {
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            fds[0] = fds[1] = -1;
    });
    gSignalWrite.store(fds[1]);
    return fds[0];
}

void drain(int fd) {
    char buffer[256];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        return; // empty (EAGAIN) or broken; either way nothing more to wait for here
    }
}

void wake(int fd) {
    char byte = 0;
    (void)!write(fd, &byte, 1); // a full pipe already holds a wake-up
}

} // namespace

struct EventLoop::Impl {
    Impl() = default;
    Impl(const Impl &) = delete;
    Impl &operator=(const Impl &) = delete;
    ~Impl() {
        for (int fd : wake)
            if (fd >= 0)
                close(fd);
    }

    int wake[2] = {-1, -1};
    std::mutex lock;
    std::deque<uint32_t> queue; // guarded by lock
};

EventLoop::EventLoop() : impl(new (std::nothrow) Impl) {
    if (impl && pipe2(impl->wake, O_CLOEXEC | O_NONBLOCK) != 0)
        impl->wake[0] = impl->wake[1] = -1;
    gCurrent.store(this, std::memory_order_release);
}

EventLoop::~EventLoop() {
    EventLoop *self = this;
    gCurrent.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

EventLoop *EventLoop::Current() {
    return gCurrent.load(std::memory_order_acquire);
}

bool EventLoop::QuitRequested() {
    return true;
}

void EventLoop::OnMessage(uint32_t) {}

void EventLoop::SignalReceived(int) {
    Post(kQuitMessage);
}

Result EventLoop::Post(uint32_t what) {
    if (!impl || impl->wake[1] < 0)
        return kError;
    try {
        std::lock_guard<std::mutex> hold(impl->lock);
        impl->queue.push_back(what);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    wake(impl->wake[1]);
    return kOk;
}

Result EventLoop::Run() {
    if (!impl || impl->wake[0] < 0)
        return kError;
    bool idle = false;
    if (!gLoopRunning.compare_exchange_strong(idle, true))
        return kNotAllowed;
    int signalRead = signal_read_end();
    if (signalRead < 0) {
        gLoopRunning.store(false);
        return kError;
    }
    // Signals from before this loop were never ours to handle.
    drain(signalRead);
    gPendingSignals.store(0);

    struct sigaction action = {};
    action.sa_handler = on_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigset_t caught;
    sigemptyset(&caught);
    for (int sig : kCaught) {
        sigaddset(&action.sa_mask, sig);
        sigaddset(&caught, sig);
    }
    struct sigaction previous[kCaughtCount];
    for (int i = 0; i < kCaughtCount; ++i)
        sigaction(kCaught[i], &action, &previous[i]);
    // The loop's thread takes them itself if every other thread blocks them.
    sigset_t previousMask;
    pthread_sigmask(SIG_UNBLOCK, &caught, &previousMask);

    struct pollfd waits[2] = {{signalRead, POLLIN, 0}, {impl->wake[0], POLLIN, 0}};
    for (;;) {
        bool busy = false;
        if (uint32_t pending = gPendingSignals.exchange(0)) {
            busy = true;
            for (int i = 0; i < kCaughtCount; ++i)
                if (pending & (1u << i))
                    SignalReceived(kCaught[i]);
        }
        // One message at a time and without the lock, so a hook may post.
        bool have = false;
        uint32_t what = 0;
        {
            std::lock_guard<std::mutex> hold(impl->lock);
            if (!impl->queue.empty()) {
                have = true;
                what = impl->queue.front();
                impl->queue.pop_front();
            }
        }
        if (have) {
            busy = true;
            if (what == kQuitMessage) {
                if (QuitRequested())
                    break;
            } else {
                OnMessage(what);
            }
        }
        if (busy)
            continue;
        // Drain only after waking: a byte written after the checks above ends this poll.
        poll(waits, 2, -1);
        drain(signalRead);
        drain(impl->wake[0]);
    }

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    for (int i = 0; i < kCaughtCount; ++i)
        sigaction(kCaught[i], &previous[i], nullptr);
    gLoopRunning.store(false);
    return kOk;
}

} // namespace os
