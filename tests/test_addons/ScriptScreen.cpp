//===- tests/test_addons/ScriptScreen.cpp - A screen that logs every call ------------===//
// KIV_TEST_SCREEN_MODES  how many modes it offers (2 when unset); mode i is "mode<i>",
//                        deviceId i, monitorId -(i+1), 640+160i x 480+120i, colour 32, z 24,
//                        accumulation 16, stencil 8, so no two listed fields look alike
// KIV_TEST_SCREEN_FAIL   operations to refuse: "Clear,InitMode:1" refuses every Clear and the
//                        first InitMode (Clear, SwapBuffers, InitMode, ResetMode); a refusal
//                        writes "<operation> refused" into the error sink
// KIV_TEST_SCREEN_FRAME_US  SwapBuffers waits this long (2000 when unset), as a display would
//===----------------------------------------------------------------------===//
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <kiv/messaging/GTransmitter.h>

#include "ScriptSupport.h"

namespace {

// How many calls of an operation to refuse: none, the first n, or all (-1).
long RefusalsOf(const char *operation) {
    const char *failing = std::getenv("KIV_TEST_SCREEN_FAIL");
    if (!failing)
        return 0;
    std::string text = std::string(",") + failing + ",";
    std::string name = std::string(",") + operation;
    size_t at = text.find(name + ",");
    if (at != std::string::npos)
        return -1;
    at = text.find(name + ":");
    if (at == std::string::npos)
        return 0;
    return std::strtol(text.c_str() + at + name.size() + 1, nullptr, 10);
}

class Refusal {
public:
    explicit Refusal(const char *operation) : name(operation), left(RefusalsOf(operation)) {}
    // Whether this call is refused; the sink then says so.
    bool Now(GError *sink) {
        long n = left.load();
        bool refuse = n < 0 || (n > 0 && left.compare_exchange_strong(n, n - 1));
        // KIV_TEST_SCREEN_FAIL_TEXT, when set, is the text a refusal leaves in the sink.
        const char *text = std::getenv("KIV_TEST_SCREEN_FAIL_TEXT");
        if (refuse && sink)
            sink->SetFatal(GString(text ? text : (std::string(name) + " refused").c_str()), 1);
        return refuse;
    }

private:
    const char *name;
    std::atomic<long> left;
};

class ScriptScreen : public gciScreen {
public:
    explicit ScriptScreen(GBaseInterface *innerOne)
        : gciScreen(nullptr, innerOne), clear("Clear"), swap("SwapBuffers"), init("InitMode"),
          reset("ResetMode"), frameMicros(script::EnvNumber("KIV_TEST_SCREEN_FRAME_US", 2000)) {
        script::MaybeThrow("screen", "construct");
        long count = script::EnvNumber("KIV_TEST_SCREEN_MODES", 2);
        for (long i = 0; i < count; ++i) {
            ScreenMode &m = modes.Add();
            m.modeFlag = uint8_t(i);
            m.deviceId = int32_t(i);
            m.monitorId = int32_t(-(i + 1));
            // KIV_TEST_SCREEN_MODE_NAME, when set, goes before each mode's number.
            const char *prefix = std::getenv("KIV_TEST_SCREEN_MODE_NAME");
            m.name = GString(((prefix ? prefix : "mode") + std::to_string(i)).c_str());
            m.width = int32_t(640 + 160 * i);
            m.height = int32_t(480 + 120 * i);
            m.colorDepth = 32;
            m.zDepth = 24;
            m.accumDepth = 16;
            m.stencilDepth = 8;
        }
    }
    ~ScriptScreen() override {
        script::Log("screen destroyed");
        script::MaybeStick("screen", "destroy");
    }

    bool Attach(GTransmitter *transmitter, GError *error, GId caller) override {
        sink = error;
        script::Log(std::string("screen Attach hub=") +
                    (transmitter == &gTransmitter ? "global" : "other") +
                    " sink=" + (error ? "yes" : "no") + " id=" + script::IdText(caller));
        script::MaybeThrow("screen", "Attach");
        script::MaybeStick("screen", "Attach");
        return true;
    }
    bool Reserved1() override { return Note("Reserved1"); }
    bool Reserved2() override { return Note("Reserved2"); }
    bool Reserved3() override { return Note("Reserved3"); }
    bool ResetMode() override { return Result("ResetMode", !reset.Now(sink)); }
    bool InitMode() override { return Result("InitMode", !init.Now(sink)); }
    bool Reserved4() override { return Note("Reserved4"); }
    bool SetMode(ScreenMode mode) override {
        script::Log("screen SetMode " + std::to_string(mode.deviceId) + " " + mode.name.c_str() +
                    " " + std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                    " flag=" + std::to_string(mode.modeFlag));
        script::MaybeThrow("screen", "SetMode");
        return true;
    }
    Gtl::GrowableArray<ScreenMode> *GetModes() override {
        script::Log("screen GetModes");
        script::MaybeThrow("screen", "GetModes");
        return modes.Array();
    }
    bool BeginFrame() override { return Note("BeginFrame"); }
    bool DrawFrame() override { return Note("DrawFrame"); }
    bool SwapBuffers() override {
        if (frameMicros > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(frameMicros));
        return Result("SwapBuffers", !swap.Now(sink));
    }
    bool EnableOption(bool on) override { return Note("EnableOption", on); }
    bool Clear() override { return Result("Clear", !clear.Now(sink)); }
    bool Reserved5() override { return Note("Reserved5"); }
    bool SetModeOption(bool on) override { return Note("SetModeOption", on); }
    bool SetName(GString name) override {
        script::Log(std::string("screen SetName ") + name.c_str());
        script::MaybeThrow("screen", "SetName");
        return true;
    }

private:
    static bool Note(const char *call) {
        script::Log(std::string("screen ") + call);
        script::MaybeThrow("screen", call);
        script::MaybeStick("screen", call);
        return true;
    }
    static bool Note(const char *call, bool on) {
        script::Log(std::string("screen ") + call + " " + (on ? "1" : "0"));
        script::MaybeThrow("screen", call);
        script::MaybeStick("screen", call);
        return true;
    }
    static bool Result(const char *call, bool ok) {
        script::Log(std::string("screen ") + call + (ok ? " ok" : " refused"));
        script::MaybeThrow("screen", call);
        script::MaybeStick("screen", call);
        return ok;
    }

    ScreenModeList modes;
    GError *sink = nullptr;
    Refusal clear, swap, init, reset;
    long frameMicros;
};

#ifdef KIV_SCRIPT_WRONG_IID
// The author's slip: the class answers another interface than the screen's.
constexpr GId kAnswered = {{0x72150882, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
#else
constexpr GId kAnswered = IID_IGScreen;
#endif

const GAddonClass kClasses[] = {
    {CLSID_GScreen, kAnswered, "Script screen", "1.0", GAddonMake<ScriptScreen>},
};

#ifdef KIV_SCRIPT_CLAIMS_WITHOUT_OBJECT
// Says it made one and hands out nothing.
class ClaimingFactory : public GAddonFactory {
public:
    ClaimingFactory() : GAddonFactory(kClasses[0]) {}
    bool CreateInstance(GBaseInterface *, const GId &, GBaseInterface **) override { return true; }
};
#endif

} // namespace

#ifdef KIV_SCRIPT_CLAIMS_WITHOUT_OBJECT
// By hand: the kit's class object could not hand out this factory.
bool WCEntryPoint(GComponent *, void *, GCore *) {
    return true;
}
bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory) {
    if (clsid != CLSID_GScreen || iid != GId_IClassGFactory)
        return false;
    *factory = static_cast<GFactory *>(new ClaimingFactory);
    return true;
}
bool WCRegisterServer(unsigned char *) {
    return false;
}
bool WCUnregisterServer() {
    return false;
}
#else
KIV_ADDON_EXPORTS(kClasses)
#endif
