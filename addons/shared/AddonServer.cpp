//===- addons/shared/AddonServer.cpp - Factories and registration over a class table ---===//
#include "AddonServer.h"

#include <filesystem>
#include <string>

#include "AddonFactory.h"
#include "CountingObject.h"

namespace {

// Only the pointer type changes and no text is copied, so the string must stay alive for as long
// as the entry that points at it is used.
unsigned char *Text(const char *s) {
    return reinterpret_cast<unsigned char *>(const_cast<char *>(s));
}

// The host loads MDNM from its own working folder; only an absolute path names the image there.
std::string AbsoluteImagePath(const unsigned char *path) {
    std::string given(reinterpret_cast<const char *>(path));
    // With an error code the call reports a failure here instead of throwing, and the path is then
    // used as it was given.
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(given, ec);
    return ec ? given : abs.lexically_normal().string();
}

} // namespace

bool AddonFactory::QueryInterface(GId const &iid, void **out) {
    if (iid == GId_IClassGFactory || iid == GId_IGInterface) {
        *out = static_cast<GFactory *>(this);
        // The pointer handed out carries its own reference, which the caller has to release.
        AddRef();
        return true;
    }
    *out = nullptr;
    return false;
}

// The count is kept in a local because refCount is gone once the object has deleted itself.
unsigned long AddonFactory::Release() {
    unsigned long left = --refCount;
    if (left == 0)
        delete this;
    return left;
}

// Builds the object in two halves: the counting object for the listed interface first, then make
// puts the exposed interface around it. The result is cleared before outer is looked at, so a
// refused outer or a failed make leaves null there.
bool AddonFactory::CreateInstance(GBaseInterface *outer, const GId &iid, GBaseInterface **out) {
    if (!out)
        return false;
    *out = nullptr;
    if (outer)
        return false;
    CountingObject *inner = new CountingObject(cls.iid);
    if (!cls.make(inner)) { // the exposed interface is the inner object's parent from now on
        inner->Release();
        return false;
    }
    bool ok = inner->QueryInterface(iid, reinterpret_cast<void **>(out));
    inner->Release(); // the query's reference is the caller's; a failed query ends both
    return ok;
}

// Searches the table from the front, so the first row with the class id wins. The factory keeps a
// reference to its row, not a copy, so the table must outlive every factory made from it. Only the
// factory interface id is accepted here.
bool AddonServer::GetClassObject(const GId &clsid, const GId &iid, void **factory) const {
    if (!factory || iid != GId_IClassGFactory)
        return false;
    for (size_t i = 0; i < count; ++i) {
        if (table[i].clsid == clsid) {
            *factory = static_cast<GFactory *>(new AddonFactory(table[i]));
            return true;
        }
    }
    return false;
}

bool AddonServer::Register(const unsigned char *path) const {
    GCore *core = gCore;
    if (!core || !path || !*path)
        return false;
    // Held in a local for the whole loop, since each entry points into this text.
    std::string image = AbsoluteImagePath(path);
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        reGComponent entry;
        entry.componentId = table[i].clsid;
        entry.frnmText = Text(table[i].friendlyName);
        entry.vridText = Text(table[i].version);
        entry.mdnmText = Text(image.c_str());
        // The call stands before the && so that one refused class does not keep the later ones
        // from being registered; the result still ends up false.
        all = core->RegisterComponent(entry, true) && all;
    }
    return all;
}

bool AddonServer::Unregister() const {
    GCore *core = gCore;
    if (!core)
        return false;
    bool all = true;
    for (size_t i = 0; i < count; ++i) {
        reGComponent entry;
        // The class id alone is filled in for a removal; names, version and path are left as the
        // entry starts out.
        entry.componentId = table[i].clsid;
        all = core->RegisterComponent(entry, false) && all;
    }
    return all;
}
