//===- messaging/LockWord.h - A few locks in one word -------------*- C++ -*-===//
// Each of the low bits of the word is a lock that is not re-entrant; the high bits count the
// threads asleep waiting for one. A thread takes one or several locks together, and gives them
// back together, with one atomic operation each way while nobody sleeps: a hub's turn that needs
// both its locks pays for one. A thread that finds a lock taken spins briefly, then sleeps on a
// mutex and condition variable, which the thread checkers follow like the atomics.
//
// A give with nobody asleep touches nothing after its one operation, so the object holding the
// word may be destroyed as soon as another thread has taken the lock after it (a hub that is
// gone once a Send has taken a Store's transmission). A give with sleepers holds the mutex until
// it has woken them, and they cannot leave before it lets go. Not part of the add-on contract.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class LockWord {
public:
    LockWord() = default;
    LockWord(const LockWord &) = delete;
    LockWord &operator=(const LockWord &) = delete;

    // The locks are bits below kSleeper.
    static constexpr uint32_t kSleeper = 1u << 8;

    // Waits until every one of bits is free, then takes them all at once.
    void Take(uint32_t bits) {
        uint32_t w = word.load(std::memory_order_relaxed);
        if (!(w & bits) && word.compare_exchange_strong(w, w | bits, std::memory_order_acquire,
                                                        std::memory_order_relaxed))
            return;
        TakeWaiting(bits);
    }

    // Gives back bits, which the caller holds.
    void Give(uint32_t bits) {
        uint32_t w = word.load(std::memory_order_relaxed);
        while (w < kSleeper)
            if (word.compare_exchange_weak(w, w & ~bits, std::memory_order_release,
                                           std::memory_order_relaxed))
                return;
        GiveWaking(bits);
    }

    // Whether any of bits is taken now, and how many threads sleep (for checks and tests; both
    // may change at once).
    bool Taken(uint32_t bits) const { return (word.load(std::memory_order_relaxed) & bits) != 0; }
    uint32_t Sleepers() const { return word.load(std::memory_order_relaxed) / kSleeper; }

    // Holds bits of a word for one scope.
    class Hold {
    public:
        Hold(LockWord &w, uint32_t b) : held(w), bits(b) { held.Take(bits); }
        ~Hold() { held.Give(bits); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        LockWord &held;
        uint32_t bits;
    };

private:
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    // Takes bits if they are all free in w, the word as last seen (which a failure updates).
    bool TakeFrom(uint32_t &w, uint32_t bits, uint32_t less) {
        while (!(w & bits))
            if (word.compare_exchange_weak(w, (w - less) | bits, std::memory_order_acquire,
                                           std::memory_order_relaxed))
                return true;
        return false;
    }

    [[gnu::noinline]] void TakeWaiting(uint32_t bits) {
        // Holders mostly keep the word for a few copies: a short spin saves most sleeps.
        for (int i = 0; i < 64; ++i) {
            uint32_t w = word.load(std::memory_order_relaxed);
            if (TakeFrom(w, bits, 0))
                return;
            Pause();
        }
        std::unique_lock<std::mutex> hold(lock);
        // Counted in only while the bits are taken, in the same word: a give either sees the
        // count and wakes under the mutex, or came first and the bits are seen free here.
        uint32_t w = word.load(std::memory_order_relaxed);
        for (;;) {
            if (TakeFrom(w, bits, 0))
                return;
            if (word.compare_exchange_weak(w, w + kSleeper, std::memory_order_relaxed))
                break;
        }
        for (;;) {
            freed.wait(hold);
            w = word.load(std::memory_order_relaxed);
            if (TakeFrom(w, bits, kSleeper)) // counted out as it takes them
                return;
        }
    }

    [[gnu::noinline]] void GiveWaking(uint32_t bits) {
        std::lock_guard<std::mutex> hold(lock);
        word.fetch_and(~bits, std::memory_order_release);
        // Every sleeper looks again: they may wait for different bits.
        freed.notify_all();
    }

    std::atomic<uint32_t> word{0};
    std::mutex lock;
    std::condition_variable freed;
};
