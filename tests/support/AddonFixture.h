//===- tests/support/AddonFixture.h - A core with a bundled add-on, a recording hub -*- C++ -*-===//
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kiv/core/GCoreSystem.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/persist/reGComponent.h"

#include <kiv/GKeyMessage.h>

// What a receiver heard: the kind and code, and the attributes the bundled add-ons send
// (-1 when absent).
struct Heard {
    uint32_t type, code;
    long chdn, tick, msec;
    std::vector<unsigned char> map; // the flat bytes of the transmission's map
};

// The map bytes of the SDK's key message for code: what every keyboard must send.
inline std::vector<unsigned char> KeyMessageMap(int32_t code) {
    struct : GTransmitter {
        std::vector<unsigned char> map;
        void Store(GTransmission &t) override {
            const unsigned char *b = t.data.GetBuffer();
            map.assign(b, b + t.data.GetBufferSize());
        }
    } keep;
    GStoreKey(&keep, code);
    return keep.map;
}

class Recorder : public GReceiver {
public:
    long Listen(GTransmission &t) override {
        const unsigned char *bytes = t.data.GetBuffer();
        Heard h{t.type, t.code, -1, -1, -1, {bytes, bytes + t.data.GetBufferSize()}};
        GIntAttrib key;
        if (t.data.FindAttrib(&key, Id2Int("CHDN"), SearchByIdCursor))
            h.chdn = key.value;
        GUIntAttrib tick, msec;
        if (t.data.FindAttrib(&tick, Id2Int("TICK"), SearchByIdCursor))
            h.tick = long(tick.value);
        if (t.data.FindAttrib(&msec, Id2Int("MSEC"), SearchByIdCursor))
            h.msec = long(msec.value);
        std::lock_guard<std::mutex> hold(lock);
        heard.push_back(h);
        return 0;
    }
    using GReceiver::Listen;

    std::vector<Heard> Take() {
        std::lock_guard<std::mutex> hold(lock);
        std::vector<Heard> out;
        out.swap(heard);
        return out;
    }

private:
    std::mutex lock;
    std::vector<Heard> heard;
};

// A hub with one recorder; Deliver plays the driver's Send(true).
struct RecordingHub {
    RecordingHub() { hub.AddReceiver(recorder); }
    ~RecordingHub() { hub.RemoveReceiver(recorder); }
    std::vector<Heard> Deliver() {
        hub.Send(true);
        return recorder.Take();
    }
    // Delivers until pred holds for everything heard so far, or the time is up.
    template <class Pred>
    std::vector<Heard> DeliverUntil(Pred pred,
                                    std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::vector<Heard> all;
        auto end = std::chrono::steady_clock::now() + limit;
        while (!pred(all) && std::chrono::steady_clock::now() < end) {
            std::vector<Heard> now = Deliver();
            all.insert(all.end(), now.begin(), now.end());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return all;
    }

    GTransmitter hub;
    Recorder recorder;
};

class AddonFixture : public testing::Test {
protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kiv-bundled-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
        std::filesystem::current_path(dir);
        {
            GRepository repo;
            ASSERT_TRUE(repo.Init(GString("kiv.rep"), true, false));
        } // written as it goes
        static unsigned char arg0[] = "kiv";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
        ASSERT_TRUE(core->IsRootLoaded());
    }
    void TearDown() override {
        delete core;
        gCore = nullptr;
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    // Registers the image through its own WCRegisterServer, as kivrep does.
    void Register(const std::string &image) {
        ASSERT_TRUE(core->RegisterComponent(GString(image.c_str()), true)) << image;
    }

    template <class T> T *Load(const GId &clsid, const GId &iid) {
        GBaseInterface *out = nullptr;
        if (!core->LoadComponent(clsid, nullptr, iid, &out))
            return nullptr;
        return static_cast<T *>(out);
    }

    // The stored entries, read back as components.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        GRepository *repo = core->CurrentRepository();
        for (unsigned long i = 0; i < repo->GetEntries(); ++i) {
            reGComponent c;
            c = *(*repo)[i];
            GString id;
            id << c.componentId;
            out.push_back(std::string(id.c_str()) + " " + reinterpret_cast<char *>(c.frnmText) +
                          " " + reinterpret_cast<char *>(c.vridText) + " " +
                          reinterpret_cast<char *>(c.mdnmText));
        }
        return out;
    }

    std::filesystem::path old, dir;
    GCoreSystem *core = nullptr;
};
