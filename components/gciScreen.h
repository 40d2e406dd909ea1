//===- components/gciScreen.h - What the host calls on a screen -*- C++ -*-===//
// The order of the operations is shared with screen add-ons. The Reserved ones keep places
// the host never calls; they answer false unless a screen gives them a meaning.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/components/ScreenMode.h"
#include "kiv/core/GInterface.h"
#include "kiv/gtl/GrowableArray.h"
#include "kiv/platform/KivApi.h"

class GError;
class GTransmitter;

class KIV_API gciScreen : public GInterface {
public:
    gciScreen(GBaseInterface *outerOne, GBaseInterface *innerOne)
        : GInterface(outerOne, innerOne) {}

    // Called once after loading: the hub, the wrapper's error sink (stays valid while the
    // component is loaded; set its text when an operation fails) and the caller's id.
    virtual bool Attach(GTransmitter *transmitter, GError *error, GId caller) = 0;
    virtual bool Reserved1() { return false; }
    virtual bool Reserved2() { return false; }
    virtual bool Reserved3() { return false; }
    virtual bool ResetMode() = 0; // true when the running mode ended
    virtual bool InitMode() = 0;  // true when the mode last given to SetMode started
    virtual bool Reserved4() { return false; }
    virtual bool SetMode(ScreenMode mode) = 0;
    // The screen's modes; it keeps ownership, the host reads count and elements.
    virtual Gtl::GrowableArray<ScreenMode> *GetModes() = 0;
    virtual bool BeginFrame() = 0;
    virtual bool DrawFrame() = 0;
    virtual bool SwapBuffers() = 0; // false: the frame was not shown
    virtual bool EnableOption(bool on) = 0;
    virtual bool Clear() = 0; // false: the frame was not cleared
    virtual bool Reserved5() { return false; }
    virtual bool SetModeOption(bool on) = 0;
    virtual bool SetName(GString name) = 0;
};
