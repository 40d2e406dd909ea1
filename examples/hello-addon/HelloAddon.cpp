//===- HelloAddon.cpp - A complete add-on with one class ----------------===//
// The four exports, a factory, and a component made of a counting inner object and the
// exposed interface it destroys when the last reference goes.
//===----------------------------------------------------------------------===//
#include <kiv/kiv.h>

#include "HelloGreeter.h"

namespace {

GCore *theCore = nullptr; // handed to us when the image is first loaded

// Counts the references and answers queries.
class GreeterObject : public GBaseInterface {
public:
    bool QueryInterface(GId const &iid, void **out) override {
        if (iid == IID_HelloGreeter)
            return FinishQI(parent, out);
        return GBaseInterface::QueryInterface(iid, out);
    }
};

// The operations; all counting goes to the inner object.
class Greeter : public gciHelloGreeter {
public:
    explicit Greeter(GreeterObject *inner) : gciHelloGreeter(nullptr, inner) {}
    unsigned long Greet(const char *name) override {
        GString text;
        text << "Hello, " << name << "!\n";
        Output << text;
        return text.Size();
    }
};

class GreeterFactory : public GFactory {
public:
    GreeterFactory() : GFactory(nullptr, nullptr) {}
    bool QueryInterface(GId const &, void **out) override {
        *out = nullptr;
        return false;
    }
    // The factory counts for itself: it has no inner object.
    unsigned long AddRef() override { return refCount++; }
    unsigned long Release() override {
        unsigned long left = --refCount;
        if (left == 0)
            delete this;
        return left;
    }
    bool CreateInstance(GBaseInterface *outer, const GId &iid, GBaseInterface **out) override {
        if (outer) // no aggregation
            return false;
        GreeterObject *inner = new GreeterObject;
        new Greeter(inner); // the inner object's parent from now on
        bool ok = inner->QueryInterface(iid, reinterpret_cast<void **>(out));
        inner->Release(); // keep only the reference the query gave the caller
        return ok;
    }
};

} // namespace

bool WCEntryPoint(GComponent *, void *, GCore *core) {
    theCore = core;
    return true;
}

bool WCGetClassObject(const GId &clsid, const GId &iid, void **factory) {
    if (clsid != CLSID_HelloGreeter || iid != GId_IClassGFactory)
        return false;
    *factory = static_cast<GFactory *>(new GreeterFactory);
    return true;
}

bool WCRegisterServer(unsigned char *path) {
    if (!theCore)
        return false;
    reGComponent entry;
    entry.componentId = CLSID_HelloGreeter;
    entry.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("Hello greeter"));
    entry.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>("1.0"));
    entry.mdnmText = path; // the image path, as the caller gave it
    return theCore->RegisterComponent(entry, true);
}

bool WCUnregisterServer() {
    if (!theCore)
        return false;
    reGComponent entry;
    entry.componentId = CLSID_HelloGreeter;
    return theCore->RegisterComponent(entry, false);
}
