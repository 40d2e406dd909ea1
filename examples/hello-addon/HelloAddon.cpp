//===- HelloAddon.cpp - A complete add-on with one class ----------------===//
// The component class, the table of the image's classes and the line that defines the four
// exports over it. The SDK supplies the factory and the counting inner object, which destroys
// the component when the last reference goes.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include "HelloGreeter.h"

namespace {

// The operations; all counting goes to the inner object the factory hands in.
class Greeter : public gciHelloGreeter {
public:
    explicit Greeter(GBaseInterface *inner) : gciHelloGreeter(nullptr, inner) {}
    unsigned long Greet(const char *name) override {
        GString text;
        text << "Hello, " << name << "!\n";
        Output << text;
        return text.Size();
    }
};

// Class id, interface id, friendly name (FRNM), version (VRID), and how to make one.
const GAddonClass kClasses[] = {
    {CLSID_HelloGreeter, IID_HelloGreeter, "Hello greeter", "1.0", GAddonMake<Greeter>},
};

} // namespace

KIV_ADDON_EXPORTS(kClasses)
