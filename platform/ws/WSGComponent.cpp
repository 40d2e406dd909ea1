//===- platform/ws/WSGComponent.cpp - Add-on images on the OS layer ----------===//
#include "platform/ws/WSGComponent.h"

#include <atomic>
#include <cstring>

#include "core/AddonExports.h"
#include "core/ComponentImages.h"
#include "core/GCore.h"
#include "platform/TextFunctions.h"
#include "platform/os/Image.h"

namespace {
char *CopyText(const char *text) {
    size_t n = std::strlen(text) + 1;
    char *copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}
} // namespace

namespace {
// One WSGComponent's memory, kept by this thread; given back when the thread ends. After
// that (a component destroyed in the thread's last moments) nothing more is kept.
thread_local void *spare = nullptr;
thread_local bool spareGone = false;
struct SpareKeeper {
    bool live = false;
    ~SpareKeeper() {
        ::operator delete(spare);
        spare = nullptr;
        spareGone = true;
    }
};
thread_local SpareKeeper keeper;
} // namespace

void *WSGComponent::operator new(size_t size) {
    if (void *p = spare) {
        spare = nullptr;
        return p;
    }
    return ::operator new(size);
}

void WSGComponent::operator delete(void *p, size_t size) {
    if (spare || spareGone || size != sizeof(WSGComponent)) {
        ::operator delete(p);
        return;
    }
    keeper.live = true; // makes sure the keeper exists to give the memory back
    spare = p;
}

WSGComponent::WSGComponent(GComponent *owningComponent)
    : GComponent((unsigned char)0), owner(owningComponent), image(0), fileName(nullptr),
      ownsName(false) {}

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
            image = (int32_t)GComponentList[i];
            return true;
        }
    }
    SetName(text, false);
    if (image != 0)
        FreeComponent();

    image = os::load_add_on(text); // the loader's reason goes to standard error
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
    reinterpret_cast<WCEntryPointFunc>(entry)(owner, nullptr, gCore);
    return true;
}

bool WSGComponent::FreeComponent() {
    image = 0;
    return true;
}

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
thread_local KnownSymbol known[4];
thread_local unsigned nextKnown = 0;
} // namespace

bool WSGComponent::GetProcAddress(const unsigned char *name, void **address) {
    if (image <= 0)
        return false;
    const char *text = reinterpret_cast<const char *>(name);
    uint32_t generation = imagesGeneration.load(std::memory_order_acquire);
    if (text && address) {
        for (const KnownSymbol &k : known)
            if (k.image == image && k.generation == generation && std::strcmp(k.name, text) == 0) {
                *address = k.address;
                return true;
            }
    }
    if (os::get_image_symbol(image, text, address) != os::kOk)
        return false;
    size_t length = std::strlen(text);
    if (length < sizeof known[0].name) {
        KnownSymbol &k = known[nextKnown++ % 4];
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

void FreeComponents() {
    imagesGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (unsigned long i = 0; i < GComponentList.Size(); ++i)
        os::unload_add_on((os::image_id)GComponentList[i]);
}
