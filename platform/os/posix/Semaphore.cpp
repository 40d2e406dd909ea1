//===- platform/os/posix/Semaphore.cpp - Count semaphores on a condition ----===//
// A mutex and condition variable rather than a futex-based semaphore, so the thread checkers
// see the hand-over from each release to the acquire it lets through.
//===----------------------------------------------------------------------===//
#include "platform/os/Semaphore.h"

#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace os {
namespace {

struct SemRecord {
    std::string name;
    std::mutex lock;
    std::condition_variable positive;
    // Guarded by lock.
    int32_t count = 0;
    bool deleted = false;
};

// Every acquire and release looks its semaphore up, so the lookup takes no lock: ids index a
// table of chunks that only grows. A record stays in its slot until the process ends, marked
// deleted after delete_sem, so a waiter or a late lookup never holds a freed one; semaphores
// are few and long-lived here (a hub's two locks, a receiver's one).
constexpr int32_t kChunkBits = 12;
constexpr int32_t kChunkSize = 1 << kChunkBits;
constexpr int32_t kChunks = 4096; // 16M semaphores in a process's life

struct Registry {
    std::mutex createLock;
    sem_id lastId = 0; // guarded by createLock
    std::atomic<std::atomic<SemRecord *> *> chunks[kChunks] = {};
};

// Never destroyed, like the thread registry: locks may be used while statics go away.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

std::atomic<SemRecord *> *slot(sem_id id) {
    if (id <= 0 || id >= kChunks * kChunkSize)
        return nullptr;
    std::atomic<SemRecord *> *chunk =
        registry().chunks[id >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[id & (kChunkSize - 1)] : nullptr;
}

SemRecord *lookup(sem_id id) {
    std::atomic<SemRecord *> *s = slot(id);
    return s ? s->load(std::memory_order_acquire) : nullptr;
}

} // namespace

sem_id create_sem(int32_t count, const char *name) {
    if (count < 0)
        return kBadValue;
    try {
        auto record = std::make_unique<SemRecord>();
        record->name = name ? name : "";
        record->count = count;
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.createLock);
        sem_id id = r.lastId + 1;
        if (id >= kChunks * kChunkSize)
            return kNoMemory;
        std::atomic<std::atomic<SemRecord *> *> &chunk = r.chunks[id >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
            chunk.store(new std::atomic<SemRecord *>[kChunkSize](), std::memory_order_release);
        slot(id)->store(record.release(), std::memory_order_release);
        r.lastId = id;
        return id;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

status_t acquire_sem(sem_id sem) {
    SemRecord *record = lookup(sem);
    if (!record)
        return kBadSemId;
    std::unique_lock<std::mutex> hold(record->lock);
    record->positive.wait(hold, [&] { return record->count > 0 || record->deleted; });
    if (record->deleted)
        return kBadSemId;
    --record->count;
    return kOk;
}

status_t release_sem(sem_id sem) {
    SemRecord *record = lookup(sem);
    if (!record)
        return kBadSemId;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        if (record->deleted)
            return kBadSemId;
        if (record->count == INT32_MAX)
            return kBadValue;
        ++record->count;
    }
    // A broadcast, not a single signal: under heavy contention the C library here can lose a
    // single wake-up of a condition variable (seen: a count of 1 with eight waiters asleep).
    // Each woken waiter rechecks the count, so only as many go through as were given.
    record->positive.notify_all();
    return kOk;
}

status_t delete_sem(sem_id sem) {
    SemRecord *record = lookup(sem);
    if (!record)
        return kBadSemId;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        if (record->deleted)
            return kBadSemId;
        record->deleted = true;
    }
    record->positive.notify_all();
    return kOk;
}

status_t get_sem_count(sem_id sem, int32_t *count) {
    if (!count)
        return kBadValue;
    SemRecord *record = lookup(sem);
    if (!record)
        return kBadSemId;
    std::lock_guard<std::mutex> hold(record->lock);
    if (record->deleted)
        return kBadSemId;
    *count = record->count;
    return kOk;
}

} // namespace os
