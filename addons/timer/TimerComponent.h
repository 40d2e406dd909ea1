//===- addons/timer/TimerComponent.h - A clock that ticks into the hub -*- C++ -*-===//
// From the first Attach on, a thread of its own stores a tick transmission (type 3, code 0,
// "TICK" the count from 1, "MSEC" the milliseconds since that Attach) at a steady rate. A
// later Attach only changes the hub the ticks go to. With no hub (Attach(nullptr), as the
// driver does while no mode runs) the thread sleeps without waking until a hub is given; the
// count then goes on, a period after that Attach. The last release stops and joins the thread.
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <kiv/kiv.h>

class TimerComponent : public gciTimer {
public:
    static constexpr int kTicksPerSecond = 20;
    static constexpr unsigned long kTickType = 3;
    static constexpr unsigned long kTickCode = 0;
    static constexpr const char *kThreadName = "kiv timer";

    explicit TimerComponent(GBaseInterface *innerOne) : gciTimer(nullptr, innerOne) {
        // Tells the driver that this timer sleeps when given no hub.
        if (GCountingInterface *counting = dynamic_cast<GCountingInterface *>(innerOne))
            counting->Answer(IID_IGTimerRests, this);
    }
    ~TimerComponent() override;

    bool Attach(GTransmitter *transmitter) override;

private:
    void Tick();

    std::mutex lock;
    std::condition_variable stopped;
    bool stopping = false;
    GTransmitter *hub = nullptr;
    std::thread ticker;
    std::chrono::steady_clock::time_point since;
};
