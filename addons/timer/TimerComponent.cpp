//===- addons/timer/TimerComponent.cpp - A clock that ticks into the hub ------===//
#include "TimerComponent.h"

#include <pthread.h>

#include <exception>

#include <kiv/messaging/GTransmission.h>
#include <kiv/messaging/GTransmitter.h>
#include <kiv/platform/GSignalStack.h>

namespace {
constexpr auto kPeriod = std::chrono::nanoseconds(1000000000 / TimerComponent::kTicksPerSecond);
}

TimerComponent::~TimerComponent() {
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    stopped.notify_all();
    if (ticker.joinable())
        ticker.join();
}

bool TimerComponent::Attach(GTransmitter *transmitter) {
    std::lock_guard<std::mutex> hold(lock);
    hub = transmitter;
    stopped.notify_all(); // a clock asleep for want of a hub goes on, or goes to sleep
    if (!ticker.joinable()) {
        since = std::chrono::steady_clock::now();
        try {
            ticker = std::thread([this] {
                GSignalStack signalStack; // an overflow here still gives the terminal back
                pthread_setname_np(pthread_self(), kThreadName); // found by name in top -H
                try {
                    Tick();
                } catch (const std::exception &) {
                    // Out of memory for a tick: the ticks stop, the process goes on.
                }
            });
        } catch (const std::exception &) {
            return false; // no thread to spare: no ticks would ever come
        }
    }
    return true;
}

void TimerComponent::Tick() {
    using Clock = std::chrono::steady_clock;
    unsigned long count = 0;
    std::unique_lock<std::mutex> hold(lock);
    Clock::time_point next = since + kPeriod;
    for (;;) {
        if (!hub) {
            // Nobody to tick for: the thread sleeps until a hub is given, without a wake-up
            // in between. The count goes on from where it stopped, one period after the hub.
            stopped.wait(hold, [this] { return stopping || hub != nullptr; });
            if (stopping)
                return;
            next = Clock::now() + kPeriod;
        }
        if (stopped.wait_until(hold, next, [this] { return stopping; }))
            return;
        Clock::time_point now = Clock::now();
        // Ticks missed while the machine was busy are dropped, not sent in a burst.
        next += kPeriod;
        if (next < now)
            next = now + kPeriod;
        GTransmitter *to = hub;
        if (!to)
            continue;
        GTransmission t(kTickType, kTickCode);
        GUIntAttrib tick, msec;
        tick.id = Id2Int("TICK");
        tick.value = uint32_t(++count);
        msec.id = Id2Int("MSEC");
        msec.value =
            uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - since).count());
        t.data.AddAttrib(tick);
        t.data.AddAttrib(msec);
        // Not under the lock: Store may wait for a delivery, and Attach must not wait for it.
        hold.unlock();
        to->Store(t);
        hold.lock();
    }
}
