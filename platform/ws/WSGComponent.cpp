//===- platform/ws/WSGComponent.cpp - Add-on images on the OS layer ----------===//
#include "platform/ws/WSGComponent.h"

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

WSGComponent::WSGComponent(GComponent *owningComponent)
    : GComponent((unsigned char)0), owner(owningComponent), image(0), fileName(nullptr) {}

WSGComponent::~WSGComponent() { delete[] fileName; }

bool WSGComponent::LoadComponent(const unsigned char *path) {
    const char *text = reinterpret_cast<const char *>(path);
    delete[] fileName;
    fileName = CopyText(text);

    // The first listed image of exactly this text; read in order, so the cursor walks.
    for (unsigned long i = 0; i < GComponentNamesList.Size(); ++i) {
        if (StrCmp(GComponentNamesList[i], path) == 0) {
            image = (int32_t)GComponentList[i];
            return true;
        }
    }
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

bool WSGComponent::GetProcAddress(const unsigned char *name, void **address) {
    if (image <= 0)
        return false;
    return os::get_image_symbol(image, reinterpret_cast<const char *>(name), address) == os::kOk;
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
    delete[] fileName;
    fileName = source.fileName ? CopyText(source.fileName) : nullptr;
    image = source.image;
    return *this;
}

void FreeComponents() {
    for (unsigned long i = 0; i < GComponentList.Size(); ++i)
        os::unload_add_on((os::image_id)GComponentList[i]);
}
