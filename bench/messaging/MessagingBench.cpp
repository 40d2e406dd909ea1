//===- bench/messaging/MessagingBench.cpp - The hub and threaded receivers against their peers -===//
// Each comparison runs in the same process, interleaved and repeated; the ratios printed at
// the end are our time over the peer's, so below 1 means we are faster. The peers carry the
// same bytes a one-attribute transmission carries (its flat map) in a std::vector<uint8_t>.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/signals2.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include "bench/BenchRecorder.h"
#include "kiv/core/GId.h"
#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GUIntAttrib.h"

namespace {

// The batch benchmarks on both sides store this many and then deliver them in one go, so one
// iteration is the same work for the hub and for its peers.
constexpr int kBatch = 64; // transmissions per Send(true), as a busy driver turn might store

GTransmission OneAttribute() {
    GTransmission t(eInputTransmission, eInputCharDown);
    GUIntAttrib key;
    key.id = Id2Int("CHDN");
    key.value = 'q';
    t.data.AddAttrib(key);
    return t;
}

// What the peers move: the kind, the code and the map's bytes.
struct Message {
    uint32_t type;
    uint32_t code;
    std::vector<uint8_t> payload;
};

// Copies the map's bytes out, because the transmission that owns the buffer ends with this
// function. Building it from OneAttribute keeps the peers' payload the same as the hub's.
Message OneAttributeMessage() {
    GTransmission t = OneAttribute();
    const uint8_t *bytes = t.data.GetBuffer();
    return Message{t.type, t.code, std::vector<uint8_t>(bytes, bytes + t.data.GetBufferSize())};
}

// Touches what it is given, so no side can skip the delivery.
struct Sink {
    uint64_t sum = 0;
    // Reads the first byte, so a payload must hold at least one.
    void Take(uint32_t code, const uint8_t *bytes) { sum += code + bytes[0]; }
};

class SinkReceiver : public GReceiver {
public:
    explicit SinkReceiver(Sink &into) : sink(into) {}
    long Listen(GTransmission &t) override {
        sink.Take(t.code, t.data.GetBuffer());
        return 0;
    }
    using GReceiver::Listen;
    // A reference, so several receivers can add into one sum, as the four in HubTransmitFour do;
    // the Sink has to outlive them.
    Sink &sink;
};

// --- Store plus Send(true) to one plain receiver -----------------------------------------

void HubStoreSend(benchmark::State &state) {
    GTransmitter hub;
    Sink sink;
    SinkReceiver receiver(sink);
    hub.AddReceiver(receiver);
    // Made once outside the timed loop, so an iteration pays for Store and Send but not for
    // building the attribute.
    GTransmission t = OneAttribute();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            hub.Store(t);
        hub.Send(true);
    }
    // Makes the sum count as used; without it the compiler could drop the additions, and with them
    // the work being timed.
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The hand-written peer: a mutex and a vector, delivery under the lock.
class MutexQueue {
public:
    // Copies the message with its payload vector, so each Store pays for a heap block of its own.
    void Store(const Message &m) {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(m);
    }
    // The lock is held through every delivery, so deliver must not call Store or Send on the same
    // queue: std::mutex is not recursive.
    template <class Deliver> void Send(Deliver deliver) {
        std::lock_guard<std::mutex> hold(lock);
        for (Message &m : queue)
            deliver(m);
        // Destroys the messages but keeps the vector's capacity, so later batches of the same size
        // do not grow it again.
        queue.clear();
    }

private:
    std::mutex lock;
    std::vector<Message> queue;
};

void MutexVectorStoreSend(benchmark::State &state) {
    MutexQueue queue;
    Sink sink;
    Message m = OneAttributeMessage();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.Store(m);
        queue.Send([&](Message &got) { sink.Take(got.code, got.payload.data()); });
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void ConcurrentQueueStoreBulkSend(benchmark::State &state) {
    moodycamel::ConcurrentQueue<Message> queue;
    Sink sink;
    Message m = OneAttributeMessage();
    // Sized up front because the bulk dequeue assigns into existing elements; its size is also the
    // most that one call may take.
    std::vector<Message> taken(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i)
            queue.enqueue(m);
        size_t n;
        // A call may hand over fewer than asked for, so the loop goes on until one returns 0.
        // Producer and consumer are the same thread here, so all 64 are gone before the next batch
        // is stored.
        while ((n = queue.try_dequeue_bulk(taken.begin(), taken.size())) != 0)
            for (size_t i = 0; i < n; ++i)
                sink.Take(taken[i].code, taken[i].payload.data());
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// One transmission a turn, as the driver stores and delivers a single key: the hub against a
// queue that pushes under its lock and swaps the vector out under it, then delivers unlocked.
void HubStoreSendOne(benchmark::State &state) {
    GTransmitter hub;
    Sink sink;
    SinkReceiver receiver(sink);
    hub.AddReceiver(receiver);
    GTransmission t = OneAttribute();
    for (auto _ : state) {
        hub.Store(t);
        hub.Send(true);
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations());
}

class SwapQueue {
public:
    void Store(const Message &m) {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(m);
    }
    // Only the swap is locked, so a Store can go on while messages are delivered. Sends must not
    // overlap each other, since taken is used after the lock is released.
    template <class Deliver> void Send(Deliver deliver) {
        {
            std::lock_guard<std::mutex> hold(lock);
            // Exchanges the two buffers without copying a message. The queue gets the vector
            // emptied by the previous Send, with its capacity, so the two buffers take turns.
            taken.swap(queue);
        }
        for (Message &m : taken)
            deliver(m);
        // Has to be empty before the next swap, or messages already delivered would go back into
        // the queue and be delivered again.
        taken.clear();
    }

private:
    std::mutex lock;
    std::vector<Message> queue, taken;
};

void SwapQueueStoreSendOne(benchmark::State &state) {
    SwapQueue queue;
    Sink sink;
    Message m = OneAttributeMessage();
    for (auto _ : state) {
        queue.Store(m);
        queue.Send([&](Message &got) { sink.Take(got.code, got.payload.data()); });
    }
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations());
}

// --- Transmit to four receivers ---------------------------------------------------------

void HubTransmitFour(benchmark::State &state) {
    GTransmitter hub;
    Sink sink;
    SinkReceiver a(sink), b(sink), c(sink), d(sink);
    for (GReceiver *r : {static_cast<GReceiver *>(&a), static_cast<GReceiver *>(&b),
                         static_cast<GReceiver *>(&c), static_cast<GReceiver *>(&d)})
        hub.AddReceiver(*r);
    GTransmission t = OneAttribute();
    for (auto _ : state)
        hub.Transmit(t);
    benchmark::DoNotOptimize(sink.sum);
    // Counts transmissions, not deliveries: one item is four calls of Listen, just as one item of
    // Signals2EmitFour is four slot calls.
    state.SetItemsProcessed(state.iterations());
}

void Signals2EmitFour(benchmark::State &state) {
    boost::signals2::signal<void(Message &)> signal;
    Sink sink;
    // Four separate slots writing to one sink, to match the four receivers on the hub.
    for (int i = 0; i < 4; ++i)
        signal.connect([&](Message &m) { sink.Take(m.code, m.payload.data()); });
    Message m = OneAttributeMessage();
    for (auto _ : state)
        signal(m);
    benchmark::DoNotOptimize(sink.sum);
    state.SetItemsProcessed(state.iterations());
}

// --- Threaded hand-off ------------------------------------------------------------------

class CountingReceiver : public GThreadedReceiver {
public:
    // Ends the thread while sum, handled and the ThreadListen override still exist; a base class
    // destructor would run only after they are gone.
    ~CountingReceiver() override { EndThread(); }
    long ThreadListen(GTransmission &t) override {
        sum += t.code + t.data.GetBuffer()[0];
        // Comes after the update of sum, and its release pairs with the acquire in WaitUntil:
        // whoever sees the new count also sees the sum that goes with it.
        handled.fetch_add(1, std::memory_order_release);
        return 0;
    }
    uint64_t sum = 0;
    std::atomic<uint64_t> handled{0};
};

// The peer: a worker thread that sleeps on a condition variable while its queue is empty.
class Worker {
public:
    Worker() : thread([this] { Run(); }) {}
    // Sets ending under the lock, so the worker cannot test its condition, miss the change and
    // then sleep through the notify. The join keeps the members alive until Run has returned.
    ~Worker() {
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        wake.notify_one();
        thread.join();
    }
    // Notifies only when the worker was waiting, which saves a wake-up per message in a burst. No
    // message is stranded: a busy worker tests the queue under the same lock before it sleeps. The
    // notify follows the unlock, so the woken thread does not run straight into a held lock.
    void Post(const Message &m) {
        bool idle;
        {
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(m);
            idle = waiting;
        }
        if (idle)
            wake.notify_one();
    }
    uint64_t sum = 0;
    std::atomic<uint64_t> handled{0};

private:
    // Holds the lock except while it handles a batch. Each round takes the whole queue at once, so
    // a burst of posts may cost one lock round instead of one per message.
    void Run() {
        std::vector<Message> batch;
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            waiting = true;
            // The condition is tested before sleeping and after each wake-up, which covers
            // messages posted while a batch was handled as well as spurious wake-ups.
            wake.wait(hold, [&] { return ending || !queue.empty(); });
            waiting = false;
            // Tested before the queue, so messages still queued at the end are dropped. The
            // benchmarks wait for the full count before the Worker is destroyed, so they lose
            // none.
            if (ending)
                return;
            batch.swap(queue);
            hold.unlock();
            for (Message &m : batch) {
                sum += m.code + m.payload[0];
                handled.fetch_add(1, std::memory_order_release);
            }
            // The next swap hands this vector to Post, so anything left in it would be handled
            // twice.
            batch.clear();
            hold.lock();
        }
    }
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Message> queue;
    // Guarded by lock. It starts false, so a Post that comes before the thread first waits sends
    // no notify; Run then finds the queue filled and does not sleep.
    bool waiting = false;
    bool ending = false;
    // Declared last because members are initialised in order: Run starts at once and uses the
    // lock, the queue and both flags.
    std::thread thread;
};

// Polls instead of blocking, so the receiver needs no signal back to the benchmark. The count is a
// running total, not a number per iteration.
template <class Counter> void WaitUntil(Counter &handled, uint64_t count) {
    while (handled.load(std::memory_order_acquire) < count)
        std::this_thread::yield();
}

// Throughput: a burst of hand-offs, timed until the last one is handled.
void ReceiverHandOffThroughput(benchmark::State &state) {
    CountingReceiver receiver;
    GTransmission t = OneAttribute();
    // Grows with handled, which is not reset between iterations: the first waits for 1000, the
    // second for 2000.
    uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            receiver.Listen(t);
        sent += 1000;
        WaitUntil(receiver.handled, sent);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void WorkerHandOffThroughput(benchmark::State &state) {
    Worker worker;
    Message m = OneAttributeMessage();
    uint64_t sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            worker.Post(m);
        sent += 1000;
        WaitUntil(worker.handled, sent);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// Latency: one hand-off to a sleeping thread, timed until it is handled.
void ReceiverHandOffLatency(benchmark::State &state) {
    CountingReceiver receiver;
    GTransmission t = OneAttribute();
    uint64_t sent = 0;
    for (auto _ : state) {
        receiver.Listen(t);
        // Waits before the next hand-off, so there is never more than one under way.
        WaitUntil(receiver.handled, ++sent);
    }
}

void WorkerHandOffLatency(benchmark::State &state) {
    Worker worker;
    Message m = OneAttributeMessage();
    uint64_t sent = 0;
    for (auto _ : state) {
        worker.Post(m);
        WaitUntil(worker.handled, ++sent);
    }
}

BENCHMARK(HubStoreSend);
BENCHMARK(MutexVectorStoreSend);
BENCHMARK(ConcurrentQueueStoreBulkSend);
BENCHMARK(HubStoreSendOne);
BENCHMARK(SwapQueueStoreSendOne);
BENCHMARK(HubTransmitFour);
BENCHMARK(Signals2EmitFour);
// The work is done on another thread, so the hand-off benchmarks go by elapsed time; the CPU time
// of the calling thread would leave the receiver's share out.
BENCHMARK(ReceiverHandOffThroughput)->UseRealTime();
BENCHMARK(WorkerHandOffThroughput)->UseRealTime();
BENCHMARK(ReceiverHandOffLatency)->UseRealTime();
BENCHMARK(WorkerHandOffLatency)->UseRealTime();

// Our time over the peer's, as every program reports it; target is the peer's speed over ours
// that must be reached at least, so its time bound is 1 / target.
void Ratio(BenchRecorder &rec, const char *what, const char *ours, const char *theirs,
           double target) {
    auto a = rec.times.find(ours), b = rec.times.find(theirs);
    // A benchmark left out, for instance by a filter on the command line, has no entry; the line
    // says so instead of dividing by nothing.
    if (a == rec.times.end() || b == rec.times.end()) {
        std::printf("  %-60s not measured\n", what);
        return;
    }
    double ratio = a->second / b->second;
    std::printf("  %-60s %6.2fx  (%.0f ns vs %.0f ns)", what, ratio, a->second, b->second);
    // A target of 2.5 allows a ratio up to 0.40, so 0.35x is met and 0.45x is missed; a target of
    // 0.6 allows up to 1.67. With 0 the ratio is printed without a verdict.
    if (target > 0)
        std::printf("  target %.2fx: %s", 1 / target, ratio <= 1 / target ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is a mistyped or foreign
    // argument, and the program stops before a long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchRecorder rec;
    // Fills rec.times, so every Ratio has to come after it.
    benchmark::RunSpecifiedBenchmarks(&rec);

    std::printf("\nRatios (our time / the peer's; below 1 = we are faster)\n");
    std::printf("Store plus Send(true), batches of %d, one plain receiver:\n", kBatch);
    Ratio(rec, "hub vs std::mutex + std::vector queue", "HubStoreSend", "MutexVectorStoreSend",
          0.6);
    Ratio(rec, "hub vs ConcurrentQueue with bulk dequeue", "HubStoreSend",
          "ConcurrentQueueStoreBulkSend", 0);
    // 1 / 1.5 is a speed, so the time bound printed is 1.50x.
    Ratio(rec, "one Store and Send(true) a turn vs a one-push-one-swap queue", "HubStoreSendOne",
          "SwapQueueStoreSendOne", 1 / 1.5);
    std::printf("One transmission to four receivers:\n");
    Ratio(rec, "Transmit vs boost::signals2 emit", "HubTransmitFour", "Signals2EmitFour", 2.5);
    std::printf("Hand-off to a thread (mutex + condition variable worker as the peer):\n");
    Ratio(rec, "throughput, bursts of 1000", "ReceiverHandOffThroughput", "WorkerHandOffThroughput",
          0.8);
    Ratio(rec, "latency, one at a time to a sleeping thread", "ReceiverHandOffLatency",
          "WorkerHandOffLatency", 0.9);
    benchmark::Shutdown();
    return 0;
}
