//===- tests/test_addons/ScriptInput.cpp - An input that plays a key script ----------===//
// KIV_TEST_KEYS is played on a thread of the input's own from Attach on:
//   a character     stores it as a key (type 2, code 1, "CHDN")
//   #N;             stores key code N
//   *T,C;  *T,C,K;  stores a transmission of type T and code C, with "CHDN" K if given
//   ~N;             waits N milliseconds
// The thread stops when the input is released, pauses included.
//===----------------------------------------------------------------------===//
#include <chrono>
#include <condition_variable>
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
        if (player.joinable())
            player.join();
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
        player = std::thread([this, transmitter, steps] { Play(*transmitter, steps); });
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
