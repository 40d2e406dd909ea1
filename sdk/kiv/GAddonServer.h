//===- kiv/GAddonServer.h - The four exports of an add-on over its class table -*- C++ -*-===//
// An add-on is its component classes, one table of GAddonClass and one line:
//
//     const GAddonClass kClasses[] = {
//         {CLSID_Mine, IID_Mine, "My component", "1.0", GAddonMake<MyComponent>},
//     };
//     KIV_ADDON_EXPORTS(kClasses)
//
// Registration goes to the process's current core (gCore), not the one the entry call saw:
// tools and tests may build a new core while the image stays loaded.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "kiv/GAddonClass.h"
#include "kiv/GAddonFactory.h"
#include "kiv/core/AddonExports.h"
#include "kiv/core/GCore.h"
#include "kiv/persist/reGComponent.h"

// Where each class id first appears in a class table, found in one probe or a few: made once
// per image on the first request for a factory, for tables with many classes.
class KIV_ADDON_LOCAL GAddonClassIndex {
public:
    GAddonClassIndex(const GAddonClass *classes, size_t n) : table(classes), count(n) {
        while (mask + 1 < 2 * count)
            mask = 2 * mask + 1;
        slots.reset(new (std::nothrow) uint32_t[mask + 1]());
        if (!slots)
            return; // every lookup scans the table
        for (size_t i = 0; i < count; ++i) {
            size_t s = Slot(table[i].clsid);
            while (slots[s] && table[slots[s] - 1].clsid != table[i].clsid)
                s = (s + 1) & mask;
            if (!slots[s])
                slots[s] = uint32_t(i + 1); // a later entry of the same id is never the answer
        }
    }
    // The first entry for clsid, or count.
    size_t Find(const GId &clsid) const {
        if (!slots) {
            size_t i = 0;
            while (i < count && table[i].clsid != clsid)
                ++i;
            return i;
        }
        for (size_t s = Slot(clsid); slots[s]; s = (s + 1) & mask)
            if (table[slots[s] - 1].clsid == clsid)
                return slots[s] - 1;
        return count;
    }

private:
    size_t Slot(const GId &id) const {
        uint64_t h = (uint64_t(id.words[0]) << 32 | id.words[1]) * 0x9E3779B97F4A7C15ull ^
                     (uint64_t(id.words[2]) << 32 | id.words[3]);
        h *= 0xC2B2AE3D27D4EB4Full;
        return size_t(h >> 32) & mask;
    }

    const GAddonClass *table;
    size_t count;
    size_t mask = 1;
    std::unique_ptr<uint32_t[]> slots; // entry + 1; 0 free
};

class KIV_ADDON_LOCAL GAddonServer {
public:
    GAddonServer(const GAddonClass *classes, size_t n) : table(classes), count(n) {}
    template <size_t N>
    explicit GAddonServer(const GAddonClass (&classes)[N]) : GAddonServer(classes, N) {}

    // A factory for clsid holding one reference for the caller; false for a class not listed.
    bool GetClassObject(const GId &clsid, const GId &iid, void **factory) const {
        if (!factory || iid != GId_IClassGFactory)
            return false;
        for (size_t i = 0; i < count; ++i) {
            if (table[i].clsid == clsid) {
                *factory = static_cast<GFactory *>(new GAddonFactory(table[i]));
                return true;
            }
        }
        return false;
    }
    // The same, with the class found through the table's index.
    bool GetClassObject(const GId &clsid, const GId &iid, void **factory,
                        const GAddonClassIndex &index) const {
        if (!factory || iid != GId_IClassGFactory)
            return false;
        size_t i = index.Find(clsid);
        if (i >= count)
            return false;
        *factory = static_cast<GFactory *>(new GAddonFactory(table[i]));
        return true;
    }

    // Every class with FRNM, VRID and MDNM, the image path made absolute; true when all went in.
    bool Register(const unsigned char *path) const {
        GCore *core = gCore;
        if (!core || !path || !*path)
            return false;
        std::string image = AbsoluteImagePath(path);
        bool all = true;
        for (size_t i = 0; i < count; ++i) {
            reGComponent entry;
            entry.componentId = table[i].clsid;
            entry.frnmText = Text(table[i].friendlyName);
            entry.vridText = Text(table[i].version);
            entry.mdnmText = Text(image.c_str());
            all = core->RegisterComponent(entry, true) && all;
        }
        return all;
    }

    // Takes every class out; true when each one was there.
    bool Unregister() const {
        GCore *core = gCore;
        if (!core)
            return false;
        bool all = true;
        for (size_t i = 0; i < count; ++i) {
            reGComponent entry;
            entry.componentId = table[i].clsid;
            all = core->RegisterComponent(entry, false) && all;
        }
        return all;
    }

private:
    // The entry only reads its texts; its fields are not const.
    static unsigned char *Text(const char *s) {
        return reinterpret_cast<unsigned char *>(const_cast<char *>(s));
    }

    // The host loads MDNM from its own working folder; only an absolute path names the image
    // there.
    static std::string AbsoluteImagePath(const unsigned char *path) {
        std::string given(reinterpret_cast<const char *>(path));
        std::error_code ec;
        std::filesystem::path abs = std::filesystem::absolute(given, ec);
        return ec ? given : abs.lexically_normal().string();
    }

    const GAddonClass *table;
    size_t count;
};

// Defines the four exports over table, an array of GAddonClass: the entry call needs nothing,
// the other three are the server's.
#define KIV_ADDON_EXPORTS(table)                                                                   \
    extern "C" KIV_ADDON_EXPORT bool WCEntryPoint(GComponent *, void *, GCore *) {                 \
        return true;                                                                               \
    }                                                                                              \
    extern "C" KIV_ADDON_EXPORT bool WCGetClassObject(const GId &clsid, const GId &iid,            \
                                                      void **factory) {                            \
        static const GAddonClassIndex index(table, sizeof(table) / sizeof((table)[0]));            \
        return GAddonServer(table).GetClassObject(clsid, iid, factory, index);                     \
    }                                                                                              \
    extern "C" KIV_ADDON_EXPORT bool WCRegisterServer(unsigned char *path) {                       \
        return GAddonServer(table).Register(path);                                                 \
    }                                                                                              \
    extern "C" KIV_ADDON_EXPORT bool WCUnregisterServer() {                                        \
        return GAddonServer(table).Unregister();                                                   \
    }
