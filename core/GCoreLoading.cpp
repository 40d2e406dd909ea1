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

namespace {

// A core of exactly our classes: no operation of its own sits between the steps of a load.
bool OurCore(const GCore &core) {
    return typeid(core) == typeid(GCoreSystem) || typeid(core) == typeid(GCore);
}

// The classes this thread loaded last through a core and repository of exactly our classes,
// one per slot of a table kept by class id: the image's factory entry for each, good while the
// repository answers as it did then (its stamp) and no image has been unloaded since. A slot
// is one cache line.
struct alignas(64) KnownFactory {
    const GCore *core;
    const GRepository *repository;
    uint64_t stamp; // 0: nothing known
    uint64_t id[2]; // the class id's bytes, compared as two words
    uint32_t generation;
    void *entry;
};

// The class id's 16 bytes as two words.
struct IdWords {
    uint64_t w[2];
    explicit IdWords(const GId &clsid) { std::memcpy(w, clsid.words, sizeof w); }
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

// The thread's first load: null when there is no memory for the table (nothing is remembered).
__attribute__((noinline, cold)) KnownFactories *MakeKnownFactories() {
    KnownFactories *known = new (std::nothrow) KnownFactories();
    if (!known)
        return nullptr;
    if (!KeepUntilThreadEnds<ForgetKnown>(known)) {
        delete known;
        return nullptr;
    }
    knownFactories = known;
    return known;
}

KnownFactory *KnownSlot(const IdWords &id) {
    KnownFactories *known = knownFactories;
    if (!known && !(known = MakeKnownFactories()))
        return nullptr;
    return &known->slot[((id.w[0] ^ id.w[1]) * 0x9E3779B97F4A7C15ull) >> 56];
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

// Every step, for a class not known (or a core or repository not of exactly our classes):
// the component made, its image found or loaded, the entry looked up; kept in known when
// loading the image (its entry point may register) changed nothing.
__attribute__((noinline)) bool FactoryThroughImage(GCore &core, GRepository *repo, uint64_t stamp,
                                                   KnownFactory *known, const GId &clsid,
                                                   void **factory) {
    uint32_t generation = ImagesGeneration();
    GComponent component;
    if (!core.LoadRegisteredComponent(clsid, component)) {
        Output << "GCore::LoadFactory - LoadRegisteredComponent failed.\n";
        return false;
    }
    void *entry = nullptr;
    if (!component.GetProcAddress(Name("WCGetClassObject"), &entry)) {
        Output << "GCore::LoadFactory - GetProcAddress Misfire!.\n";
        return false;
    }
    if (known && repo->LookupStamp() == stamp && ImagesGeneration() == generation) {
        IdWords id(clsid);
        *known = KnownFactory{&core, repo, stamp, {id.w[0], id.w[1]}, generation, entry};
    }
    return AskForFactory(entry, clsid, factory);
}

// LoadFactory with root the loaded root repository of a core of exactly our classes (null
// for any other core, or none loaded). With such a core and a repository of exactly our
// class, nobody can see the steps between the repository's answer and the factory's entry:
// while the repository answers as it did and the image is loaded, the entry found last time
// is called again; the lookup itself still runs, for its comparisons and cursor moves.
inline bool FactoryOf(GCore &core, GRepository *root, const GId &clsid, void **factory) {
    uint64_t stamp = 0;
    if (root && typeid(*root) == typeid(GRepository))
        stamp = root->LookupStamp();
    IdWords id(clsid);
    KnownFactory *known = stamp ? KnownSlot(id) : nullptr;
    if (known && known->stamp == stamp && known->core == &core && known->repository == root &&
        known->id[0] == id.w[0] && known->id[1] == id.w[1] &&
        known->generation == ImagesGeneration() && root->FindComponentImage(clsid))
        return AskForFactory(known->entry, clsid, factory);
    return FactoryThroughImage(core, root, stamp, known, clsid, factory);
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
    // Exactly our core's LoadFactory is this file's: its known path is run in this call, not
    // through a call of its own.
    bool found = OurCore(*this)
                     ? FactoryOf(*this, state->rootLoaded ? state->currentRepository : nullptr,
                                 clsid, &factory)
                     : LoadFactory(clsid, &factory);
    if (!found) {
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

bool GCore::LoadFactory(const GId &clsid, void **factory) {
    GRepository *root = OurCore(*this) && state->rootLoaded ? state->currentRepository : nullptr;
    return FactoryOf(*this, root, clsid, factory);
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
