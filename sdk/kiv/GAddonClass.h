//===- kiv/GAddonClass.h - One class an add-on image offers -----*- C++ -*-===//
// An add-on lists its classes in one table; the class-object and registration exports both
// read it, so what is registered is always what can be made. The SDK's add-on classes are
// built into each image and kept out of its exported symbols, so two images never share them.
//===----------------------------------------------------------------------===//
#pragma once

#include <type_traits>

#include "kiv/core/GBaseInterface.h"
#include "kiv/core/GId.h"
#include "kiv/core/GInterface.h"

#define KIV_ADDON_LOCAL __attribute__((visibility("hidden")))

struct KIV_ADDON_LOCAL GAddonClass {
    GId clsid;
    GId iid;                  // the interface the object answers besides GId_IGInterface
    const char *friendlyName; // FRNM
    const char *version;      // VRID
    // Builds the exposed interface around inner, which becomes its counting object; null
    // when the object could not be made.
    GInterface *(*make)(GBaseInterface *inner);
};

class GReloadStateBase;

// The usual make entry: a component class whose constructor takes the counting object. The
// factory only asks whether an object was made; what it hands out is what the counting
// object answers, so a component with a second interface (GReloadStateBase) may be answered
// through that one here.
template <class Component> KIV_ADDON_LOCAL GInterface *GAddonMake(GBaseInterface *inner) {
    if constexpr (std::is_convertible_v<Component *, GInterface *>) {
        return new Component(inner);
    } else {
        // Named through Component, so that it is looked at where the kit is complete.
        using Second = std::conditional_t<sizeof(Component) != 0, GReloadStateBase, void>;
        static_assert(std::is_base_of_v<Second, Component>,
                      "a component of several interfaces needs a make entry of its own");
        return static_cast<Second *>(new Component(inner));
    }
}
