//===- tests/test_addons/ScriptInput.cpp - An input that plays a key script ----------===//
// KIV_TEST_KEYS is played on a thread of the input's own from Attach on:
//   a character     stores it as a key (type 2, code 1, "CHDN")
//   #N;             stores key code N
//   *T,C;  *T,C,K;  stores a transmission of type T and code C, with "CHDN" K if given
//   ~N;             waits N milliseconds
// The thread stops when the input is released, pauses included.
// KIV_TEST_KEY_FIFO, when set, names a pipe the test writes keys into as it goes: after the
// script, each byte read from it is stored as a key, until the pipe ends or the input goes.
//===----------------------------------------------------------------------===//
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <kiv/messaging/GTransmission.h>
#include <kiv/messaging/GTransmitter.h>

#include "ScriptSupport.h"

namespace {

struct Step {
    enum Kind { kStore, kPause } kind;
    long type = eInputTransmission, code = eInputCharDown;
    bool hasKey = true;
    long key = 0;
    long pause = 0;
};

// Reads "N;" or "N,M,...;" from text at i; i ends after the ';'.
std::vector<long> Numbers(const std::string &text, size_t &i) {
    std::vector<long> values;
    while (i < text.size()) {
        const char *start = text.c_str() + i;
        char *end = nullptr;
        values.push_back(std::strtol(start, &end, 10));
        i += size_t(end - start);
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        if (i < text.size() && text[i] == ';')
            ++i;
        break;
    }
    return values;
}

std::vector<Step> Parse(const std::string &text) {
    std::vector<Step> steps;
    for (size_t i = 0; i < text.size();) {
        char c = text[i++];
        Step s;
        if (c == '~') {
            s.kind = Step::kPause;
            std::vector<long> n = Numbers(text, i);
            s.pause = n.empty() ? 0 : n[0];
        } else if (c == '#') {
            s.kind = Step::kStore;
            std::vector<long> n = Numbers(text, i);
            s.key = n.empty() ? 0 : n[0];
        } else if (c == '*') {
            s.kind = Step::kStore;
            std::vector<long> n = Numbers(text, i);
            s.type = n.size() > 0 ? n[0] : 0;
            s.code = n.size() > 1 ? n[1] : 0;
            s.hasKey = n.size() > 2;
            s.key = s.hasKey ? n[2] : 0;
        } else {
            s.kind = Step::kStore;
            s.key = static_cast<unsigned char>(c);
        }
        steps.push_back(s);
    }
    return steps;
}

class ScriptInput : public gciInput {
public:
    explicit ScriptInput(GBaseInterface *innerOne) : gciInput(nullptr, innerOne) {
        script::MaybeThrow("input", "construct");
    }
    ~ScriptInput() override {
        {
            std::lock_guard<std::mutex> hold(lock);
            stopping = true;
        }
        changed.notify_all();
        if (wake[1] >= 0)
            (void)!::write(wake[1], "x", 1);
        if (player.joinable())
            player.join();
        for (int fd : wake)
            if (fd >= 0)
                ::close(fd);
        script::Log("input destroyed");
    }

    bool Attach(GTransmitter *transmitter, GError *error) override {
        script::Log(std::string("input Attach hub=") +
                    (transmitter == &gTransmitter ? "global" : "other") +
                    " sink=" + (error ? "yes" : "no"));
        script::MaybeThrow("input", "Attach");
        if (script::Listed("KIV_TEST_FALSE", "input", "Attach"))
            return false;
        if (player.joinable() || !transmitter)
            return true;
        const char *keys = std::getenv("KIV_TEST_KEYS");
        std::vector<Step> steps = Parse(keys ? keys : "");
        if (std::getenv("KIV_TEST_KEY_FIFO") && ::pipe2(wake, O_CLOEXEC) != 0)
            return false;
        player = std::thread([this, transmitter, steps] {
            try {
                Play(*transmitter, steps);
                if (const char *fifo = std::getenv("KIV_TEST_KEY_FIFO"))
                    Follow(*transmitter, fifo);
            } catch (const std::exception &) {
                // Out of memory for a key or its log line: the script's keys are lost, so
                // the run ends, as the terminal's input ends it.
                GTransmission end(eWorldTransmission, eWorldEnd);
                transmitter->Store(end);
                transmitter->Wake();
            }
        });
        return true;
    }

private:
    void Play(GTransmitter &hub, const std::vector<Step> &steps) {
        for (const Step &s : steps) {
            if (s.kind == Step::kPause) {
                std::unique_lock<std::mutex> hold(lock);
                if (changed.wait_for(hold, std::chrono::milliseconds(s.pause),
                                     [this] { return stopping; }))
                    return;
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(lock);
                if (stopping)
                    return;
            }
            GTransmission t(static_cast<unsigned long>(s.type), static_cast<unsigned long>(s.code));
            if (s.hasKey) {
                GIntAttrib key;
                key.id = Id2Int("CHDN");
                key.value = int32_t(s.key);
                t.data.AddAttrib(key);
            }
            script::Log("input Store " + std::to_string(s.type) + "," + std::to_string(s.code) +
                        (s.hasKey ? "," + std::to_string(s.key) : std::string()));
            hub.Store(t);
        }
    }

    // Keys from the pipe until the wake pipe is written. Opened for reading and writing, so
    // the pipe never ends between two writers of the test.
    void Follow(GTransmitter &hub, const char *fifo) {
        int keys = ::open(fifo, O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (keys < 0)
            return;
        for (;;) {
            struct pollfd fds[2] = {{keys, POLLIN, 0}, {wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents)
                break;
            char c;
            if (::read(keys, &c, 1) != 1)
                continue;
            GTransmission t(eInputTransmission, eInputCharDown);
            GIntAttrib key;
            key.id = Id2Int("CHDN");
            key.value = static_cast<unsigned char>(c);
            t.data.AddAttrib(key);
            script::Log("input Store 2,1," + std::to_string(key.value));
            hub.Store(t);
        }
        ::close(keys);
    }

    int wake[2] = {-1, -1};
    std::thread player;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false; // guarded by lock
};

const GAddonClass kClasses[] = {
    {CLSID_GInput, IID_IGInput, "Script input", "1.0", GAddonMake<ScriptInput>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
