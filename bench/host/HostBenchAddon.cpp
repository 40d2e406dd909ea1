//===- bench/host/HostBenchAddon.cpp - An add-on of a screen, input and timer that cost nothing ---===//
// One image, so the input's key times and the screen's start times meet in one place. The
// screen does no work at all unless told to pace its frames; the input stores digits from a
// thread of its own, as a real input does.
//===----------------------------------------------------------------------===//
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <kiv/kiv.h>
#include <kiv/messaging/GTransmission.h>
#include <kiv/messaging/GTransmitter.h>

#include "HostBenchControl.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Plan {
    long turns = 0, frameMicros = 0, keys = 0, gapFrames = 0;
    bool idle = false;
    long shareMillis = 0; // the first key first measures a running and an idle window
};

// Everything the parts share; the driver's thread writes the frame figures, the input's
// thread the key figures.
struct Shared {
    Plan plan;
    GTransmitter *hub = nullptr;
    std::atomic<long> frames{0};
    std::atomic<long> starts{0}; // successful InitMode calls
    std::atomic<long> resets{0};
    Clock::time_point first, last;
    // The key in flight: when it was stored and how many frames had been drawn then.
    std::atomic<bool> keyPending{false};
    Clock::time_point keyAt;
    long keyFrame = 0;
    std::mutex lock; // guards the two vectors
    std::vector<long> turns;
    std::vector<double> micros;
    double runningShare = -1, idleShare = -1; // of one core, over shareMillis each
} g;

// The share of one core the whole process took while this thread slept for millis.
double ShareOver(long millis) {
    timespec c0, c1;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
    Clock::time_point w0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
    double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    double cpu = double(c1.tv_sec - c0.tv_sec) + double(c1.tv_nsec - c0.tv_nsec) / 1e9;
    return cpu / wall;
}

void StoreKey(GTransmitter &hub, int32_t code) {
    GTransmission t(eInputTransmission, eInputCharDown);
    GIntAttrib key;
    key.id = Id2Int("CHDN");
    key.value = code;
    t.data.AddAttrib(key);
    hub.Store(t);
}

class Screen : public gciScreen {
public:
    explicit Screen(GBaseInterface *innerOne) : gciScreen(nullptr, innerOne) {
        for (int32_t i = 1; i <= 2; ++i) {
            ScreenMode &m = modes.Add();
            m.width = 640 * i;
            m.height = 480 * i;
        }
    }
    bool Attach(GTransmitter *transmitter, GError *, GId) override {
        g.hub = transmitter;
        return true;
    }
    bool ResetMode() override {
        g.resets.fetch_add(1);
        return true;
    }
    bool InitMode() override {
        if (g.keyPending.exchange(false)) {
            double us = std::chrono::duration<double, std::micro>(Clock::now() - g.keyAt).count();
            std::lock_guard<std::mutex> hold(g.lock);
            g.turns.push_back(g.frames.load() - g.keyFrame);
            g.micros.push_back(us);
        }
        g.starts.fetch_add(1);
        return true;
    }
    bool SetMode(ScreenMode) override { return true; }
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return modes.Array(); }
    bool BeginFrame() override {
        long n = g.frames.fetch_add(1) + 1;
        if (n == 1)
            g.first = nextFrame = Clock::now();
        if (n == g.plan.turns) {
            g.last = Clock::now();
            GTransmission quit(eWorldTransmission, eWorldQuit);
            g.hub->Store(quit);
        }
        return true;
    }
    bool DrawFrame() override { return true; }
    bool SwapBuffers() override {
        if (g.plan.frameMicros > 0) {
            // A steady display: frames on a fixed grid, however long the turn took.
            nextFrame += std::chrono::microseconds(g.plan.frameMicros);
            std::this_thread::sleep_until(nextFrame);
        }
        return true;
    }
    bool EnableOption(bool) override { return true; }
    bool Clear() override { return true; }
    bool SetModeOption(bool) override { return true; }
    bool SetName(GString) override { return true; }

private:
    ScreenModeList modes;
    Clock::time_point nextFrame;
};

class Input : public gciInput {
public:
    explicit Input(GBaseInterface *innerOne) : gciInput(nullptr, innerOne) {}
    ~Input() override {
        stop.store(true);
        if (player.joinable())
            player.join();
    }
    bool Attach(GTransmitter *transmitter, GError *) override {
        if (g.plan.keys > 0 && !player.joinable())
            player = std::thread([this, transmitter] { Play(*transmitter); });
        return true;
    }

private:
    // Waits, in short naps, until done() or the input is released; false on release.
    template <class Done> bool Until(Done done) {
        while (!done()) {
            if (stop.load())
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return true;
    }

    void Play(GTransmitter &hub) {
        for (long k = 0; k < g.plan.keys; ++k) {
            // The first mode may start after this thread does: read it again each nap.
            long frame = g.frames.load();
            if (!Until([&] {
                    return g.starts.load() > 0 && g.frames.load() >= frame + g.plan.gapFrames;
                }))
                return;
            long started = 0;
            bool share = k == 0 && g.plan.shareMillis > 0;
            if (share)
                g.runningShare = ShareOver(g.plan.shareMillis);
            if (g.plan.idle) {
                long resets = g.resets.load();
                StoreKey(hub, 'e');
                if (!Until([&] { return g.resets.load() > resets; }))
                    return;
                if (share)
                    g.idleShare = ShareOver(g.plan.shareMillis);
                else // long enough for the driver to be asleep in its idle wait
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
            started = g.starts.load();
            g.keyFrame = g.frames.load();
            g.keyAt = Clock::now();
            g.keyPending.store(true);
            StoreKey(hub, '0' + int32_t(k % 2));
            if (!Until([&] { return g.starts.load() > started; }))
                return;
        }
        StoreKey(hub, 'q');
    }

    std::thread player;
    std::atomic<bool> stop{false};
};

class Timer : public gciTimer {
public:
    explicit Timer(GBaseInterface *innerOne) : gciTimer(nullptr, innerOne) {}
    bool Attach(GTransmitter *) override { return true; }
};

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Bench screen", "1.0", GAddonMake<Screen>},
    {CLSID_GInput, IID_IGInput, "Bench input", "1.0", GAddonMake<Input>},
    {CLSID_GTimer, IID_IGTimer, "Bench timer", "1.0", GAddonMake<Timer>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)

void KivBenchPlan(long turns, long frameMicros, long keys, long gapFrames, bool idle) {
    g.plan = Plan{turns, frameMicros, keys, gapFrames, idle};
    g.frames.store(0);
    g.starts.store(0);
    g.resets.store(0);
    g.keyPending.store(false);
    std::lock_guard<std::mutex> hold(g.lock);
    g.turns.clear();
    g.micros.clear();
}

void KivBenchFrames(long *frames, double *seconds) {
    *frames = g.frames.load();
    *seconds = std::chrono::duration<double>(g.last - g.first).count();
}

void KivBenchShares(long millis, double *running, double *idle) {
    if (millis >= 0) {
        g.plan.shareMillis = millis;
        g.runningShare = g.idleShare = -1;
    }
    if (running)
        *running = g.runningShare;
    if (idle)
        *idle = g.idleShare;
}

long KivBenchLatencies(long *turns, double *micros, long max) {
    std::lock_guard<std::mutex> hold(g.lock);
    long n = long(g.turns.size()) < max ? long(g.turns.size()) : max;
    for (long i = 0; i < n; ++i) {
        turns[i] = g.turns[size_t(i)];
        micros[i] = g.micros[size_t(i)];
    }
    return n;
}
