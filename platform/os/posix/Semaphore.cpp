//===- platform/os/posix/Semaphore.cpp - Counting semaphores on a condition -===//
// The count is an atomic: while it is positive an acquire takes one with a compare-exchange,
// and a release with nobody asleep adds one, neither touching the lock. Only a waiter sleeps,
// on a mutex and condition variable, which the thread checkers follow like the atomics.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/Semaphore.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

namespace os {

// A sleeper counts itself in under lock before it looks at the count; a release adds to the
// count before it looks for sleepers (both sequentially consistent). So either the release
// sees the sleeper and wakes it under the lock, or the sleeper sees the new count.
struct SemaphoreRecord {
    std::string name;
    std::mutex lock;
    std::condition_variable positive;
    std::atomic<int32_t> count{0};
    std::atomic<int32_t> sleepers{0};
    std::atomic<bool> deleted{false}; // set under lock
};

namespace {

// Takes one if the count is positive.
bool TakeOne(SemaphoreRecord &r) {
    int32_t c = r.count.load(std::memory_order_relaxed);
    while (c > 0)
        if (r.count.compare_exchange_weak(c, c - 1, std::memory_order_acquire,
                                          std::memory_order_relaxed))
            return true;
    return false;
}

// Every acquire and release looks its semaphore up, so the lookup takes no lock: ids index a
// table of chunks that only grows. A record stays in its slot until the process ends, marked
// deleted after destroy_semaphore, so a waiter or a late lookup never holds a freed one; semaphores
// are few and long-lived here (a hub's two locks, a receiver's one).
constexpr int32_t kChunkBits = 12;
constexpr int32_t kChunkSize = 1 << kChunkBits;
constexpr int32_t kChunks = 4096; // 16M semaphores in a process's life

struct Registry {
    std::mutex createLock;
    SemaphoreHandle lastId = 0; // guarded by createLock
    std::atomic<std::atomic<SemaphoreRecord *> *> chunks[kChunks] = {};
};

// Built before any code runs and never torn down (nothing in it needs a destructor), so locks
// may be used while statics come and go, and a lookup pays no guard.
constinit Registry theRegistry;
static_assert(std::is_trivially_destructible_v<Registry>);
Registry &registry() {
    return theRegistry;
}

std::atomic<SemaphoreRecord *> *slot(SemaphoreHandle id) {
    if (id <= 0 || id >= kChunks * kChunkSize)
        return nullptr;
    std::atomic<SemaphoreRecord *> *chunk =
        registry().chunks[id >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[id & (kChunkSize - 1)] : nullptr;
}

SemaphoreRecord *lookup(SemaphoreHandle id) {
    std::atomic<SemaphoreRecord *> *s = slot(id);
    return s ? s->load(std::memory_order_acquire) : nullptr;
}

} // namespace

SemaphoreHandle create_semaphore(int32_t count, const char *name) {
    if (count < 0)
        return kBadValue;
    try {
        auto record = std::make_unique<SemaphoreRecord>();
        record->name = name ? name : "";
        record->count.store(count, std::memory_order_relaxed);
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.createLock);
        SemaphoreHandle id = r.lastId + 1;
        if (id >= kChunks * kChunkSize)
            return kNoMemory;
        std::atomic<std::atomic<SemaphoreRecord *> *> &chunk = r.chunks[id >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new std::atomic<SemaphoreRecord *>[kChunkSize](),
                        std::memory_order_release);
        slot(id)->store(record.release(), std::memory_order_release);
        r.lastId = id;
        return id;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

SemaphoreRecord *semaphore_record(SemaphoreHandle sem) {
    return lookup(sem);
}

Result take_semaphore(SemaphoreHandle sem) {
    return take_semaphore(lookup(sem));
}

Result give_semaphore(SemaphoreHandle sem) {
    return give_semaphore(lookup(sem));
}

Result take_semaphore(SemaphoreRecord *record) {
    if (!record)
        return kNoSuchSemaphore;
    if (record->deleted.load(std::memory_order_acquire))
        return kNoSuchSemaphore;
    if (TakeOne(*record))
        return kOk;
    std::unique_lock<std::mutex> hold(record->lock);
    record->sleepers.fetch_add(1);
    Result result = kOk;
    for (;;) {
        if (record->deleted.load()) {
            result = kNoSuchSemaphore;
            break;
        }
        if (record->count.load() > 0 && TakeOne(*record))
            break;
        record->positive.wait(hold);
    }
    record->sleepers.fetch_sub(1);
    return result;
}

Result give_semaphore(SemaphoreRecord *record) {
    if (!record)
        return kNoSuchSemaphore;
    if (record->deleted.load(std::memory_order_acquire))
        return kNoSuchSemaphore;
    int32_t c = record->count.load(std::memory_order_relaxed);
    do {
        if (c == INT32_MAX)
            return kBadValue;
    } while (!record->count.compare_exchange_weak(c, c + 1));
    if (record->sleepers.load() > 0) {
        { std::lock_guard<std::mutex> hold(record->lock); }
        // A broadcast, not a single signal: under heavy contention the C library here can
        // lose a single wake-up of a condition variable (seen: a count of 1 with eight
        // waiters asleep). Each woken waiter rechecks the count, so only as many go through
        // as were given.
        record->positive.notify_all();
    }
    return kOk;
}

Result destroy_semaphore(SemaphoreHandle sem) {
    SemaphoreRecord *record = lookup(sem);
    if (!record)
        return kNoSuchSemaphore;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        if (record->deleted.load())
            return kNoSuchSemaphore;
        record->deleted.store(true);
    }
    record->positive.notify_all();
    return kOk;
}

Result semaphore_count(SemaphoreHandle sem, int32_t *count) {
    if (!count)
        return kBadValue;
    SemaphoreRecord *record = lookup(sem);
    if (!record || record->deleted.load(std::memory_order_acquire))
        return kNoSuchSemaphore;
    *count = record->count.load();
    return kOk;
}

} // namespace os
