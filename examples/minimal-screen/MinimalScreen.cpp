//===- MinimalScreen.cpp - The least a screen add-on needs ------------------===//
// Two modes (the host starts the second, mode 1, by itself), a frame counter for a picture,
// and a line on standard error when a mode starts and ends. GScreenBase answers every other
// operation and holds the frames to 30 a second.
//===----------------------------------------------------------------------===//
#include <cstdio>

#include <kiv/kiv.h>

namespace {

class MinimalScreen : public GScreenBase {
public:
    explicit MinimalScreen(GBaseInterface *innerObject) : GScreenBase(innerObject, 30) {
        AddMode("small", 320, 240);
        AddMode("large", 640, 480);
    }

    bool InitMode() override {
        frames = 0;
        if (std::fprintf(stderr, "minimal screen: %s started\n", Mode().name.c_str()) < 0)
            return Fail("standard error is closed"); // the host prints this after its own line
        return true;
    }
    bool DrawFrame() override {
        ++frames;
        return true;
    }
    bool ResetMode() override {
        if (std::fprintf(stderr, "minimal screen: %lu frames shown\n", frames) < 0)
            return Fail("standard error is closed");
        return true;
    }

private:
    unsigned long frames = 0; // the driver's thread alone touches it
};

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Minimal screen", "1.0", GAddonMake<MinimalScreen>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
