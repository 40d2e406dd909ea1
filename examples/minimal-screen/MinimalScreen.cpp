//===- MinimalScreen.cpp - The least a screen add-on needs ------------------===//
// Two modes (the host starts the second, mode 1, by itself), a frame counter for a picture,
// and a line on standard error when a mode starts and ends. GScreenBase answers every other
// operation and holds the frames to 30 a second; GReloadStateBase lets the count go on when
// `kiv --reload` swaps the image for a new build.
//===----------------------------------------------------------------------===//
#include <cstdint>
#include <cstdio>

#include <kiv/kiv.h>

namespace {

class MinimalScreen : public GScreenBase, public GReloadStateBase {
public:
    explicit MinimalScreen(GBaseInterface *innerObject)
        : GScreenBase(innerObject, 30), GReloadStateBase(innerObject) {
        AddMode("small", 320, 240);
        AddMode("large", 640, 480);
    }

    bool InitMode() override {
        frames = carried; // 0, or the count of the mode the build before was showing
        carried = 0;
        running = true;
        if (std::fprintf(stderr, "minimal screen: %s started\n", Mode().name.c_str()) < 0)
            return Fail("standard error is closed"); // the host prints this after its own line
        return true;
    }
    bool DrawFrame() override {
        ++frames;
        return true;
    }
    bool ResetMode() override {
        running = false;
        if (std::fprintf(stderr, "minimal screen: %lu frames shown\n", frames) < 0)
            return Fail("standard error is closed");
        return true;
    }

    // Before the old image goes: what the new build should get back (nothing when no mode
    // runs, since the next one starts at 0 anyway).
    bool SaveState(GDataMap *state) override {
        return state && running &&
               GStatePut(*state, "FRMS", int32_t(frames < INT32_MAX ? frames : INT32_MAX));
    }
    // After the new build's Attach, before the mode starts again. The map came from an older
    // build: a missing or odd count is refused, and the count starts at 0 as in a fresh screen.
    bool RestoreState(GDataMap *state) override {
        int32_t n = 0;
        if (!state || !GStateGet(*state, "FRMS", n, 0, INT32_MAX))
            return false;
        carried = static_cast<unsigned long>(n);
        return true;
    }

private:
    unsigned long frames = 0;  // the driver's thread alone touches these
    unsigned long carried = 0; // for the next InitMode
    bool running = false;
};

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Minimal screen", "1.0", GAddonMake<MinimalScreen>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
