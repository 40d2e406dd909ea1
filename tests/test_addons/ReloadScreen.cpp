//===- tests/test_addons/ReloadScreen.cpp - A screen built twice, for reloads ------===//
// KIV_RELOAD_NAME (a compile definition) names the build: its modes are "<name>0" and
// "<name>1". It counts the frames it draws and carries the count across a reload through
// its state side. Its log (the scripted components' call log) holds, with "reload <name>"
// before each: Attach, SaveState <n>, RestoreState <n>, SetMode <name>, InitMode, ResetMode,
// SetModeOption <0|1>, "first frame <n>" for the
// first frame of each mode, "frame <n>" every 32nd frame, destroyed.
// KIV_RELOAD_REFUSE: its factory makes nothing. KIV_RELOAD_NO_CLASS_OBJECT: no class-object
// export at all. KIV_RELOAD_PINNED: each frame touches a thread-local object with a destructor
// on the driver's thread, which keeps the image loaded until that thread ends.
// KIV_RELOAD_CRASH_AT_MAP: a static constructor faults while the loader maps the image.
//===----------------------------------------------------------------------===//
#include <chrono>
#include <thread>

#include <kiv/components/gciReloadState.h>
#include <kiv/persist/GDataMap.h>
#include <kiv/persist/GIntAttrib.h>

#include "ScriptSupport.h"

#ifndef KIV_RELOAD_NAME
#define KIV_RELOAD_NAME "alpha"
#endif

namespace {

#ifdef KIV_RELOAD_CRASH_AT_MAP
// A real fault, not a raised signal; the sanitizers must not turn it into a report first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void Crash(volatile int *at) {
    *at = 1;
}
struct Faulting {
    Faulting() { Crash(nullptr); }
} faulting;
#endif

void Log(const std::string &what) {
    script::Log(std::string("reload " KIV_RELOAD_NAME " ") + what);
}

class ReloadScreen : public gciScreen {
public:
    explicit ReloadScreen(GBaseInterface *innerOne) : gciScreen(nullptr, innerOne), side(this) {
        for (int i = 0; i < 2; ++i) {
            ScreenMode &m = modes.Add();
            m.modeFlag = uint8_t(i);
            m.deviceId = i;
            m.name = GString((KIV_RELOAD_NAME + std::to_string(i)).c_str());
            m.width = 320;
            m.height = 200;
            m.colorDepth = 32;
        }
    }
    ~ReloadScreen() override { Log("destroyed"); }

    bool QueryInterface(GId const &iid, void **out) override {
        if (out && iid == IID_IGReloadState)
            return FinishQI(&side, out);
        return gciScreen::QueryInterface(iid, out);
    }

    bool Attach(GTransmitter *, GError *, GId) override {
        Log("Attach");
        return true;
    }
    bool Reserved1() override { return true; }
    bool Reserved2() override { return true; }
    bool Reserved3() override { return true; }
    bool ResetMode() override {
        Log("ResetMode");
        return true;
    }
    bool InitMode() override {
        Log("InitMode");
        first = true;
        return true;
    }
    bool Reserved4() override { return true; }
    bool SetMode(ScreenMode mode) override {
        Log(std::string("SetMode ") + mode.name.c_str());
        return true;
    }
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return modes.Array(); }
    bool BeginFrame() override { return true; }
    bool DrawFrame() override {
#ifdef KIV_RELOAD_PINNED
        thread_local std::string pin = "pinned";
        pin.resize(8, 'x');
#endif
        ++frames;
        if (first)
            Log("first frame " + std::to_string(frames));
        else if (frames % 32 == 0)
            Log("frame " + std::to_string(frames));
        first = false;
        return true;
    }
    bool SwapBuffers() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a display's pace
        return true;
    }
    bool EnableOption(bool) override {
        return true;
    }
    bool Clear() override {
        return true;
    }
    bool Reserved5() override {
        return true;
    }
    bool SetModeOption(bool on) override {
        Log(std::string("SetModeOption ") + (on ? "1" : "0"));
        return true;
    }
    bool SetName(GString) override {
        return true;
    }

private:
    class Side : public gciReloadState {
    public:
        explicit Side(ReloadScreen *owner) : gciReloadState(owner, nullptr), screen(owner) {}
        bool SaveState(GDataMap *state) override {
            GIntAttrib count;
            count.id = Id2Int("CNTR");
            count.value = screen->frames;
            Log("SaveState " + std::to_string(screen->frames));
            return state->AddAttrib(count);
        }
        bool RestoreState(GDataMap *state) override {
            GIntAttrib count;
            if (!state->FindAttrib(&count, Id2Int("CNTR"), SearchByIdCursor) || count.value < 0)
                return false;
            screen->frames = count.value;
            Log("RestoreState " + std::to_string(count.value));
            return true;
        }

    private:
        ReloadScreen *screen;
    };

    ScreenModeList modes;
    Side side;
    int32_t frames = 0;
    bool first = false;
};

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Reload screen", "1.0", GAddonMake<ReloadScreen>},
};

#ifdef KIV_RELOAD_REFUSE
class Refusing : public GAddonFactory {
public:
    Refusing() : GAddonFactory(kClasses[0]) {}
    bool CreateInstance(GBaseInterface *, const GId &, GBaseInterface **) override { return false; }
};
#endif

} // namespace

#if defined(KIV_RELOAD_REFUSE) || defined(KIV_RELOAD_NO_CLASS_OBJECT)
extern "C" KIV_ADDON_EXPORT bool WCEntryPoint(GComponent *, void *, GCore *) {
    return true;
}
#ifdef KIV_RELOAD_REFUSE
extern "C" KIV_ADDON_EXPORT bool WCGetClassObject(const GId &clsid, const GId &iid,
                                                  void **factory) {
    if (clsid != CLSID_GScreen || iid != GId_IClassGFactory)
        return false;
    *factory = static_cast<GFactory *>(new Refusing);
    return true;
}
#endif
extern "C" KIV_ADDON_EXPORT bool WCRegisterServer(unsigned char *) {
    return false;
}
extern "C" KIV_ADDON_EXPORT bool WCUnregisterServer() {
    return false;
}
#else
KIV_ADDON_EXPORTS(kClasses)
#endif
