//===- core/GCoreLoading.cpp - From a class id to a live interface ------------===//
// Look the class up in the current repository, load its image once, ask the image for a
// factory, let the factory make the object, release the factory. Each level that fails
// writes its own line, innermost first.
//===----------------------------------------------------------------------===//
#include <cstring>
#include <memory>
#include <new>
#include <typeinfo>

#include "kiv/core/AddonExports.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/ComponentImages.h"
#include "kiv/core/GComponent.h"
#include "kiv/core/GCore.h"
#include "kiv/core/GCoreState.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/core/GFactory.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/TextFunctions.h"
#include "kiv/platform/ThreadEnd.h"

namespace {
const unsigned char *Name(const char *text) {
    return reinterpret_cast<const unsigned char *>(text);
}

bool LoadImage(GComponent &component, const unsigned char *path) {
    bool loaded = component.LoadComponent(path);
    if (!loaded)
        Output << "GCore::LoadRegisteredComponent: GComponent LoadComponent Failed.\n";
    return loaded;
}
} // namespace

bool GCore::LoadComponent(const GId &clsid, GBaseInterface *outer, const GId &iid,
                          GBaseInterface **out) {
    if (!IsRootLoaded()) {
        Output << "GCore::LoadComponent - No root found.\n";
        return false;
    }
    if (!out)
        return false; // an add-on's call with nowhere to put the object
    void *factory = nullptr;
    *out = nullptr;
    if (!LoadFactory(clsid, &factory)) {
        Output << "GCore::LoadComponent - LoadFactory failed.\n";
        return false;
    }
    GFactory *f = static_cast<GFactory *>(factory);
    GBaseInterface *made = nullptr;
    // A yes without an object is a failed CreateInstance; so is an object with a no, which we
    // cannot know to be one and so leave alone. A throw is a no.
    bool ok = GuardAddonCall("CreateInstance", false,
                             [&] { return f->CreateInstance(outer, iid, &made); }) &&
              made;
    // Its answer is the factory's own business: we hold one reference and give back one.
    GuardAddonCall("the factory's Release", 0ul, [&] { return f->Release(); });
    if (ok)
        *out = made;
    return ok;
}

namespace {

// The classes this thread loaded last through a core and repository of exactly our classes,
// one per slot of a table kept by class id: the image's factory entry for each, good while the
// repository answers as it did then (its stamp) and no image has been unloaded since.
struct KnownFactory {
    const GCore *core;
    const GRepository *repository;
    uint64_t stamp; // 0: nothing known
    uint32_t generation;
    GId clsid;
    void *entry;
};
constexpr unsigned kKnownSlots = 256;
struct KnownFactories {
    KnownFactory slot[kKnownSlots];
};
// The table is made on the thread's first load and freed when the thread ends.
__attribute__((tls_model("initial-exec"))) thread_local KnownFactories *knownFactories;
void ForgetKnown(void *table) {
    knownFactories = nullptr;
    delete static_cast<KnownFactories *>(table);
}

KnownFactory *KnownSlot(const GId &clsid) {
    KnownFactories *known = knownFactories;
    if (!known) {
        known = new (std::nothrow) KnownFactories();
        if (!known)
            return nullptr; // out of memory: nothing is remembered
        if (!KeepUntilThreadEnds<ForgetKnown>(known)) {
            delete known;
            return nullptr;
        }
        knownFactories = known;
    }
    uint64_t h = (uint64_t(clsid.words[0]) << 32 | clsid.words[1]) ^
                 (uint64_t(clsid.words[2]) << 32 | clsid.words[3]) * 0xC2B2AE3D27D4EB4Full;
    return &known->slot[(h * 0x9E3779B97F4A7C15ull) >> 56];
}
static_assert(kKnownSlots == 256, "the slot is the hash's top byte");

// A caller with nowhere to put the factory, or a yes without one, fails like a no.
bool AskForFactory(void *entry, const GId &clsid, void **factory) {
    void *made = nullptr;
    bool ok = factory &&
              GuardAddonCall("WCGetClassObject", false,
                             [&] {
                                 return reinterpret_cast<WCGetClassObjectFunc>(entry)(
                                     clsid, GId_IClassGFactory, &made);
                             }) &&
              made;
    if (ok)
        *factory = made;
    else
        Output << "GCore::LoadFactory: GetClassObject failure.\n";
    return ok;
}

} // namespace

// With this core and its repository of exactly our classes, nobody can see the steps between
// the repository's answer and the factory's entry: the component made, the image found in the
// list, the symbol looked up. While the repository answers as it did and the image is loaded,
// the entry found last time is called again; the lookup itself still runs, for its
// comparisons and cursor moves.
bool GCore::LoadFactory(const GId &clsid, void **factory) {
    bool ours = typeid(*this) == typeid(GCoreSystem) || typeid(*this) == typeid(GCore);
    GRepository *repo = ours && state->rootLoaded ? state->currentRepository : nullptr;
    uint64_t stamp = 0;
    if (repo && typeid(*repo) == typeid(GRepository))
        stamp = repo->LookupStamp();
    KnownFactory *known = stamp ? KnownSlot(clsid) : nullptr;
    if (known && known->stamp == stamp && known->core == this && known->repository == repo &&
        known->clsid == clsid && known->generation == ImagesGeneration() &&
        repo->FindComponentImage(clsid))
        return AskForFactory(known->entry, clsid, factory);

    uint32_t generation = ImagesGeneration();
    GComponent component;
    if (!LoadRegisteredComponent(clsid, component)) {
        Output << "GCore::LoadFactory - LoadRegisteredComponent failed.\n";
        return false;
    }
    void *entry = nullptr;
    if (!component.GetProcAddress(Name("WCGetClassObject"), &entry)) {
        Output << "GCore::LoadFactory - GetProcAddress Misfire!.\n";
        return false;
    }
    // Known only when loading the image (its entry point may register) changed nothing.
    if (known && repo->LookupStamp() == stamp && ImagesGeneration() == generation)
        *known = KnownFactory{this, repo, stamp, generation, clsid, entry};
    return AskForFactory(entry, clsid, factory);
}

bool GCore::LoadRegisteredComponent(const GId &clsid, GComponent &component) {
    if (!IsRootLoaded()) {
        Output << "GCore::LoadRegisteredComponent - Root not loaded.\n";
        return false;
    }
    GRepository *repo = CurrentRepository();
    // A repository of exactly the base class answers in place what a probe would be filled
    // with; a derived one may have its own lookup, so it gets the probe.
    if (typeid(*repo) == typeid(GRepository)) {
        const unsigned char *image = repo->FindComponentImage(clsid);
        if (!image) {
            Output << "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n";
            return false;
        }
        // The text lives in the repository, which the image's entry point may change. Our own
        // component has made its copy of the path before it calls the entry point, and reads
        // it no more after; a derived one might, so it gets a copy of its own.
        if (typeid(component) == typeid(GComponent))
            return LoadImage(component, image);
        unsigned long length = StrLen(image) + 1;
        unsigned char small[256];
        std::unique_ptr<unsigned char[]> large;
        unsigned char *copy = small;
        if (length > sizeof small) {
            large.reset(new unsigned char[length]);
            copy = large.get();
        }
        std::memcpy(copy, image, length);
        return LoadImage(component, copy);
    }
    reGComponent probe;
    probe.componentId = clsid;
    if (!(*repo = probe)) {
        Output << "GCore::LoadRegisteredComponent: GComponent not found in GRepository.\n";
        return false;
    }
    return LoadImage(component, probe.mdnmText);
}

bool GCore::RegisterComponent(reGComponent &entry, bool reg) {
    if (!IsRootLoaded())
        return false;
    return reg ? *CurrentRepository() + entry : *CurrentRepository() - entry;
}

bool GCore::RegisterComponent(GString path, bool reg) {
    if (!IsRootLoaded())
        return false;
    GComponent component;
    if (!component.LoadComponent(path))
        return false;
    void *entry = nullptr;
    if (reg) {
        if (!component.GetProcAddress(Name("WCRegisterServer"), &entry))
            return false;
        return GuardAddonCall("WCRegisterServer", false,
                              [&] { return reinterpret_cast<WCRegisterServerFunc>(entry)(path); });
    }
    if (!component.GetProcAddress(Name("WCUnregisterServer"), &entry))
        return false;
    return GuardAddonCall("WCUnregisterServer", false,
                          [&] { return reinterpret_cast<WCUnregisterServerFunc>(entry)(); });
}
