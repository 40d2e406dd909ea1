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
#include <filesystem>
#include <string>
#include <system_error>

#include "core/AddonExports.h"
#include "core/GCore.h"
#include "kiv/GAddonClass.h"
#include "kiv/GAddonFactory.h"
#include "persist/reGComponent.h"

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
        return GAddonServer(table).GetClassObject(clsid, iid, factory);                            \
    }                                                                                              \
    extern "C" KIV_ADDON_EXPORT bool WCRegisterServer(unsigned char *path) {                       \
        return GAddonServer(table).Register(path);                                                 \
    }                                                                                              \
    extern "C" KIV_ADDON_EXPORT bool WCUnregisterServer() {                                        \
        return GAddonServer(table).Unregister();                                                   \
    }
