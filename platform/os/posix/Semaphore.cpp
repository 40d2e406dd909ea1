//===- platform/os/posix/Semaphore.cpp - Count semaphores on a condition ----===//
// A mutex and condition variable rather than a futex-based semaphore, so the thread checkers
// see the hand-over from each release to the acquire it lets through.
//===----------------------------------------------------------------------===//
#include "platform/os/Semaphore.h"

#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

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

using SemPtr = std::shared_ptr<SemRecord>;

struct Registry {
    std::mutex lock;
    std::unordered_map<sem_id, SemPtr> sems;
    sem_id lastId = 0;
};

// Never destroyed, like the thread registry: locks may be used while statics go away.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// Waiters hold their own reference, so a delete under them leaves them a live record.
SemPtr lookup(sem_id id) {
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.sems.find(id);
    return it == r.sems.end() ? nullptr : it->second;
}

} // namespace

sem_id create_sem(int32_t count, const char *name) {
    if (count < 0)
        return kBadValue;
    try {
        auto record = std::make_shared<SemRecord>();
        record->name = name ? name : "";
        record->count = count;
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.lastId == INT32_MAX)
            return kNoMemory;
        sem_id id = r.lastId + 1;
        r.sems.emplace(id, std::move(record));
        r.lastId = id;
        return id;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
}

status_t acquire_sem(sem_id sem) {
    SemPtr record = lookup(sem);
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
    SemPtr record = lookup(sem);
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
    record->positive.notify_one();
    return kOk;
}

status_t delete_sem(sem_id sem) {
    SemPtr record;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.sems.find(sem);
        if (it == r.sems.end())
            return kBadSemId;
        record = std::move(it->second);
        r.sems.erase(it);
    }
    {
        std::lock_guard<std::mutex> hold(record->lock);
        record->deleted = true;
    }
    record->positive.notify_all();
    return kOk;
}

status_t get_sem_count(sem_id sem, int32_t *count) {
    if (!count)
        return kBadValue;
    SemPtr record = lookup(sem);
    if (!record)
        return kBadSemId;
    std::lock_guard<std::mutex> hold(record->lock);
    *count = record->count;
    return kOk;
}

} // namespace os
