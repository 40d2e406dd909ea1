//===- tests/sdk/author/AuthorScreen.cpp - A minimal screen from the installed SDK ------===//
// Two modes, "author mode 1" and "author mode 2"; each frame draws nothing and waits a
// sixtieth of a second, as a display's refresh would, since the host does not pace frames.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include <chrono>
#include <thread>

namespace {

class AuthorScreen : public gciScreen {
public:
    explicit AuthorScreen(GBaseInterface *counting) : gciScreen(nullptr, counting) {
        for (int i = 1; i <= 2; ++i) {
            ScreenMode &m = modes.Add();
            m.name = GString(i == 1 ? "author mode 1" : "author mode 2");
            m.width = 80 * i;
            m.height = 25 * i;
            m.colorDepth = 8;
        }
    }
    bool Attach(GTransmitter *, GError *, GId) override { return true; }
    bool ResetMode() override { return true; }
    bool InitMode() override { return true; }
    bool SetMode(ScreenMode) override { return true; }
    Gtl::GrowableArray<ScreenMode> *GetModes() override { return modes.Array(); }
    bool BeginFrame() override { return true; }
    bool DrawFrame() override { return true; }
    bool SwapBuffers() override {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        return true;
    }
    bool EnableOption(bool) override { return true; }
    bool Clear() override { return true; }
    bool SetModeOption(bool) override { return true; }
    bool SetName(GString) override { return true; }

private:
    ScreenModeList modes;
};

const GAddonClass kClasses[] = {
    {CLSID_GScreen, IID_IGScreen, "Author screen", "1.0", GAddonMake<AuthorScreen>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
