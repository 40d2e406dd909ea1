//===- platform/ws/WSGComponent.cpp - Add-on images on the OS layer ----------===//
#include "kiv/platform/ws/WSGComponent.h"
#include "kiv/platform/ThreadEnd.h"

#include "kiv/core/AddonGuard.h"

#include <atomic>
#include <cstring>
#include <pthread.h>

#include "kiv/core/AddonExports.h"
#include "kiv/core/ComponentImages.h"
#include "kiv/core/GCore.h"
#include "kiv/platform/TextFunctions.h"
#include "kiv/platform/os/Library.h"

namespace {
char *CopyText(const char *text) {
    size_t n = std::strlen(text) + 1;
    char *copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}
} // namespace

namespace {
// A few symbols this thread found lately, so a load of an image already loaded asks the OS
// layer (and its lock) nothing. FreeComponents moves the generation on: nothing found before
// the images went is handed out after.
std::atomic<uint32_t> imagesGeneration{0};
struct KnownSymbol {
    uint32_t generation;
    int32_t image; // 0: an empty slot
    char name[32];
    void *address;
};

// What this thread keeps between loads, in one plain block: every load reaches it once or
// twice, so it sits in the static TLS block (the library is always a start-up dependency of
// the programs that use it) and costs no call to reach.
struct LoadScratch {
    void *spare; // one WSGComponent's memory
    bool keeperArmed;
    bool spareGone; // the thread is ending: nothing more is kept
    unsigned nextKnown, lastKnown;
    KnownSymbol known[4];
};
__attribute__((tls_model("initial-exec"))) thread_local LoadScratch scratch;

// Gives the spare memory back when the thread ends.
void GiveSpareBack(void *) {
    ::operator delete(scratch.spare);
    scratch.spare = nullptr;
    scratch.spareGone = true;
}
} // namespace

void *WSGComponent::operator new(size_t size) {
    LoadScratch &s = scratch;
    if (void *p = s.spare) {
        s.spare = nullptr;
        return p;
    }
    return ::operator new(size);
}

void WSGComponent::operator delete(void *p, size_t size) {
    LoadScratch &s = scratch;
    if (s.spare || s.spareGone || size != sizeof(WSGComponent)) {
        ::operator delete(p);
        return;
    }
    if (!s.keeperArmed) {
        // Nothing would give a kept block back: let it go now.
        if (!KeepUntilThreadEnds<GiveSpareBack>(&scratch)) {
            ::operator delete(p);
            return;
        }
        s.keeperArmed = true;
    }
    s.spare = p;
}

WSGComponent::WSGComponent(GComponent *owningComponent)
    : GComponent(static_cast<unsigned char>(0)), owner(owningComponent), image(0),
      fileName(nullptr), ownsName(false) {}

WSGComponent::~WSGComponent() {
    SetName(nullptr, false);
}

// The names list keeps its texts until the process ends, so a listed image's name is shared.
void WSGComponent::SetName(const char *text, bool listed) {
    if (ownsName)
        delete[] fileName;
    fileName = listed || !text ? const_cast<char *>(text) : CopyText(text);
    ownsName = text && !listed;
}

bool WSGComponent::LoadComponent(const unsigned char *path) {
    const char *text = reinterpret_cast<const char *>(path);

    // The first listed image of exactly this text; read in order, so the cursor walks.
    for (unsigned long i = 0; i < GComponentNamesList.Size(); ++i) {
        const char *listed = GComponentNamesList[i].c_str();
        if (std::strcmp(listed, text) == 0) {
            SetName(listed, true);
            image = static_cast<int32_t>(GComponentList[i]);
            return true;
        }
    }
    SetName(text, false);
    if (image != 0)
        FreeComponent();

    image = os::load_library(text); // the loader's reason goes to standard error
    if (image < 0) {
        Output << "GComponent::LoadComponent - Image could not be loaded!\n";
        return false;
    }
    void *entry = nullptr;
    if (!GetProcAddress(reinterpret_cast<const unsigned char *>("WCEntryPoint"), &entry)) {
        FreeComponent();
        Output << "GComponent::LoadComponent - Could not find callable function!\n";
        return false;
    }
    GComponentList.Append(image);
    GComponentNamesList.Append(GString(path));
    GuardAddonCall("WCEntryPoint", false, [&] {
        return reinterpret_cast<WCEntryPointFunc>(entry)(owner, nullptr, gCore);
    });
    return true;
}

bool WSGComponent::FreeComponent() {
    image = 0;
    return true;
}

bool WSGComponent::GetProcAddress(const unsigned char *name, void **address) {
    if (image <= 0)
        return false;
    const char *text = reinterpret_cast<const char *>(name);
    uint32_t generation = imagesGeneration.load(std::memory_order_acquire);
    LoadScratch &s = scratch;
    if (text && address) {
        // The one found last first: a load asks for the same symbol each time.
        for (unsigned i = 0; i < 4; ++i) {
            const KnownSymbol &k = s.known[(s.lastKnown + i) % 4];
            if (k.image == image && k.generation == generation && std::strcmp(k.name, text) == 0) {
                s.lastKnown = (s.lastKnown + i) % 4;
                *address = k.address;
                return true;
            }
        }
    }
    if (os::find_code_symbol(image, text, address) != os::kOk)
        return false;
    size_t length = std::strlen(text);
    if (length < sizeof s.known[0].name) {
        s.lastKnown = s.nextKnown++ % 4;
        KnownSymbol &k = s.known[s.lastKnown];
        k.generation = generation;
        k.image = image;
        std::memcpy(k.name, text, length + 1);
        k.address = *address;
    }
    return true;
}

bool WSGComponent::GetFileName(unsigned char *&buffer, unsigned long size, unsigned long &needed) {
    needed = 0;
    if (!fileName)
        return false; // nothing loaded yet: no name to give
    unsigned long length = std::strlen(fileName);
    if (length > size) {
        needed = length;
        return false;
    }
    std::memcpy(buffer, fileName, length);
    return true;
}

GComponent &WSGComponent::operator=(GComponent &other) {
    WSGComponent &source = static_cast<WSGComponent &>(other);
    if (&source == this)
        return *this;
    SetName(source.fileName, !source.ownsName);
    image = source.image;
    return *this;
}

uint32_t ImagesGeneration() {
    return imagesGeneration.load(std::memory_order_acquire);
}

void MoveImagesGeneration() {
    imagesGeneration.fetch_add(1, std::memory_order_acq_rel);
}

void FreeComponents() {
    imagesGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (unsigned long i = 0; i < GComponentList.Size(); ++i)
        os::unload_library(static_cast<os::LibraryHandle>(GComponentList[i]));
}
