//===- platform/os/posix/Thread.cpp - Threads on pthreads -------------------===//
// Each thread has a record with a wake flag and an end flag under one mutex. Suspension
// points wait on the record's condition variable for either flag, so a wake that comes
// early is simply found set, and an end request wakes whatever the thread is waiting for.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/Thread.h"
#include "kiv/platform/GSignalStack.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

struct ThreadRecord {
    ThreadHandle id = 0;
    std::string name;
    bool ours = false;          // made here, so joinable and endable; the rest only have a handle
    ThreadEntry func = nullptr; // runs once the thread is first woken
    void *data = nullptr;
    pthread_t handle{};

    std::mutex lock;
    std::condition_variable changed;
    // Guarded by lock.
    bool wake = false; // a wake no suspension point has taken yet
    bool endRequested = false;
    bool ended = false;       // left its entry; for a thread not ours, gone
    bool joinClaimed = false; // one caller joins; the others wait for ended
    bool freeItself = false;  // ended by itself: nobody will join it
    long exitValue = 0;
    pid_t tid = 0; // the kernel's id while it runs, for the nice value
    int32_t priority = kNormalPriority;
};

using RecordPtr = std::shared_ptr<ThreadRecord>;

struct Registry {
    std::mutex lock; // taken before any record's lock, never while holding one
    std::unordered_map<ThreadHandle, RecordPtr> threads;
    ThreadHandle lastId = 0;
};

// Never destroyed: threads may still ask for it while statics are torn down at exit.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

RecordPtr lookup(ThreadHandle id) {
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.threads.find(id);
    return it == r.threads.end() ? nullptr : it->second;
}

void unlist(ThreadHandle id) {
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.threads.erase(id);
}

// Zero when the ids are used up, which takes two thousand million threads.
ThreadHandle take_id() {
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.lastId == INT32_MAX ? 0 : ++r.lastId;
}

// The nice value the process was started with; normal priority keeps it.
int base_nice() {
    static const int base = [] {
        int saved = errno;
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, 0);
        nice = errno ? 0 : nice;
        errno = saved;
        return nice;
    }();
    return base;
}

// Below normal, a higher nice value. Going back up needs rights Linux rarely grants, and a
// thread starts with its creator's nice value, so a refusal just keeps the value it has.
void apply_nice(pid_t tid, int32_t priority) {
    if (tid <= 0)
        return;
    int nice = base_nice();
    if (priority < kNormalPriority)
        nice += (kNormalPriority - priority + 1) / 2;
    if (nice > 19)
        nice = 19;
    int saved = errno;
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
    errno = saved;
}

// The calling thread's record. A thread not ours here gets one the first time it asks,
// and loses it when it ends. Kept through a key rather than a thread_local with a destructor:
// the C library takes memory to register one of those on a thread's first use, and ends the
// process when there is none left.
__attribute__((tls_model("initial-exec"))) thread_local RecordPtr *tCurrent;

void ForgetCurrent(void *slot) {
    tCurrent = nullptr;
    RecordPtr record = std::move(*static_cast<RecordPtr *>(slot));
    delete static_cast<RecordPtr *>(slot);
    if (!record || record->ours)
        return;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        record->ended = true;
        record->tid = 0;
    }
    unlist(record->id);
}
// False when there is no room to keep it: the thread then goes on without a record.
bool SetCurrent(const RecordPtr &record) {
    auto *slot = new (std::nothrow) RecordPtr(record);
    if (!slot)
        return false;
    static pthread_key_t key;
    static const bool made = pthread_key_create(&key, ForgetCurrent) == 0;
    if (!made || pthread_setspecific(key, slot) != 0) {
        delete slot;
        return false;
    }
    tCurrent = slot;
    return true;
}
bool IsCurrent(const RecordPtr &record) {
    return tCurrent && *tCurrent == record;
}

RecordPtr current_record() {
    if (tCurrent)
        return *tCurrent;
    try {
        auto record = std::make_shared<ThreadRecord>();
        record->id = take_id();
        if (record->id == 0)
            return nullptr;
        char name[16] = {};
        if (pthread_getname_np(pthread_self(), name, sizeof name) == 0)
            record->name = name;
        record->tid = gettid();
        {
            Registry &r = registry();
            std::lock_guard<std::mutex> hold(r.lock);
            r.threads.emplace(record->id, record);
        }
        if (!SetCurrent(record)) {
            unlist(record->id); // nowhere to keep it: nothing would ever take it out
            return nullptr;
        }
        return record;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Joins the thread, or waits for whoever does; returns with hold released.
Result join(const RecordPtr &record, std::unique_lock<std::mutex> &hold, long *exitValue) {
    if (record->joinClaimed) {
        record->changed.wait(hold, [&] { return record->ended; });
        if (exitValue)
            *exitValue = record->exitValue;
        hold.unlock();
        return kOk;
    }
    record->joinClaimed = true;
    hold.unlock();
    int err = pthread_join(record->handle, nullptr);
    unlist(record->id);
    if (err)
        return posix::result_from_errno(err);
    if (exitValue)
        *exitValue = record->exitValue; // written before the thread ended; the join orders it
    return kOk;
}

void *thread_start(void *arg) {
    GSignalStack signalStack; // a stack overflow here still reaches the terminal's guard
    auto *start = static_cast<RecordPtr *>(arg);
    RecordPtr record = std::move(*start);
    delete start;
    SetCurrent(record); // without room, the thread runs as one of ours all the same
    // The kernel keeps 15 bytes of a name.
    char name[16] = {};
    record->name.copy(name, sizeof name - 1);
    pthread_setname_np(pthread_self(), name);

    bool run;
    {
        std::unique_lock<std::mutex> hold(record->lock);
        record->tid = gettid();
        apply_nice(record->tid, record->priority);
        record->changed.wait(hold, [&] { return record->wake || record->endRequested; });
        run = !record->endRequested;
        record->wake = false;
    }
    long result = run ? record->func(record->data) : 0;

    bool freeItself;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        record->ended = true;
        record->exitValue = result;
        record->tid = 0;
        freeItself = record->freeItself;
    }
    record->changed.notify_all();
    if (freeItself) {
        pthread_detach(pthread_self());
        unlist(record->id);
    }
    return nullptr;
}

} // namespace

ThreadHandle create_suspended_thread(ThreadEntry entry, const char *name, int32_t priority,
                                     void *data) {
    if (!entry || priority < kLowestPriority || priority > kHighestPriority)
        return kBadValue;
    RecordPtr record;
    try {
        record = std::make_shared<ThreadRecord>();
        record->name = name ? name : "";
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    record->ours = true;
    record->func = entry;
    record->data = data;
    record->priority = priority;
    record->id = take_id();
    if (record->id == 0)
        return kNoMemory;

    auto *start = new (std::nothrow) RecordPtr(record);
    if (!start)
        return kNoMemory;
    int err = pthread_create(&record->handle, nullptr, thread_start, start);
    if (err) {
        delete start;
        return err == EINVAL ? kBadValue : kNoMemory;
    }
    try {
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        r.threads.emplace(record->id, record);
    } catch (const std::bad_alloc &) {
        // Nobody can name the thread, so end it before it ever runs.
        {
            std::lock_guard<std::mutex> hold(record->lock);
            record->endRequested = true;
        }
        record->changed.notify_all();
        pthread_join(record->handle, nullptr);
        return kNoMemory;
    }
    return record->id;
}

Result wake_thread(ThreadHandle thread) {
    RecordPtr record = lookup(thread);
    if (!record)
        return kNoSuchThread;
    {
        std::lock_guard<std::mutex> hold(record->lock);
        if (record->endRequested || record->ended)
            return kNoSuchThread;
        record->wake = true;
    }
    record->changed.notify_all();
    return kOk;
}

Result sleep_until_woken(ThreadHandle thread) {
    RecordPtr self = current_record();
    if (!self)
        return kNoMemory;
    if (thread != self->id)
        return lookup(thread) ? kNotAllowed : kNoSuchThread;
    std::unique_lock<std::mutex> hold(self->lock);
    self->changed.wait(hold, [&] { return self->wake || self->endRequested; });
    if (self->endRequested)
        return kEndRequested;
    self->wake = false;
    return kOk;
}

Result end_thread(ThreadHandle thread) {
    RecordPtr record = lookup(thread);
    if (!record)
        return kNoSuchThread;
    if (!record->ours)
        return kNotAllowed;
    std::unique_lock<std::mutex> hold(record->lock);
    record->endRequested = true;
    record->changed.notify_all();
    if (IsCurrent(record)) {
        // Joining oneself cannot work: the thread frees itself once it has returned.
        if (!record->joinClaimed) {
            record->joinClaimed = true;
            record->freeItself = true;
        }
        return kOk;
    }
    return join(record, hold, nullptr);
}

Result join_thread(ThreadHandle thread, long *exitValue) {
    RecordPtr record = lookup(thread);
    if (!record)
        return kNoSuchThread;
    if (!record->ours || IsCurrent(record))
        return kNotAllowed;
    std::unique_lock<std::mutex> hold(record->lock);
    return join(record, hold, exitValue);
}

int32_t change_thread_priority(ThreadHandle thread, int32_t priority) {
    if (priority < kLowestPriority || priority > kHighestPriority)
        return kBadValue;
    RecordPtr record = lookup(thread);
    if (!record)
        return kNoSuchThread;
    std::lock_guard<std::mutex> hold(record->lock);
    if (record->ended)
        return kNoSuchThread;
    int32_t previous = record->priority;
    record->priority = priority;
    apply_nice(record->tid, priority); // tid is 0 before the thread has started
    return previous;
}

int32_t thread_priority(ThreadHandle thread) {
    RecordPtr record = lookup(thread);
    if (!record)
        return kNoSuchThread;
    std::lock_guard<std::mutex> hold(record->lock);
    return record->ended ? kNoSuchThread : record->priority;
}

ThreadHandle current_thread() {
    RecordPtr self = current_record();
    return self ? self->id : kNoMemory;
}

ThreadHandle thread_named(const char *name) {
    if (!name)
        return kBadValue;
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    ThreadHandle found = kNotFound;
    for (const auto &[id, record] : r.threads) {
        if ((found != kNotFound && id > found) || record->name != name)
            continue;
        std::lock_guard<std::mutex> holdRecord(record->lock);
        if (!record->ended)
            found = id;
    }
    return found;
}

} // namespace os
