//===- kiv/GReloadState.h - Carrying a component's state across a reload -*- C++ -*-===//
// Derive a component from its own interface and GReloadStateBase, both made with the same
// counting object, and it answers IID_IGReloadState too:
//
//     class MyScreen : public GScreenBase, public GReloadStateBase {
//     public:
//         explicit MyScreen(GBaseInterface *inner) : GScreenBase(inner), GReloadStateBase(inner) {}
//         bool SaveState(GDataMap *state) override;
//         bool RestoreState(GDataMap *state) override;
//     };
//
// The map a new build is given was written by an older one: the readers below take a field
// only when it has the type, size and range asked for, so anything else reads as missing and
// the caller keeps its default. Built into each image, like the rest of the kit.
//===----------------------------------------------------------------------===//
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "kiv/GAddonClass.h"
#include "kiv/GCountingInterface.h"
#include "kiv/components/ComponentIds.h"
#include "kiv/components/ScreenMode.h"
#include "kiv/components/ScreenModeList.h"
#include "kiv/components/gciReloadState.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GDoubleAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GValueAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/GString.h"

// The second interface of a component. It counts through the same object as the first one
// (so AddRef, Release and QueryInterface from either reach one count and one object) but is
// not that object's parent: the component's own interface stays what the class id makes.
class KIV_ADDON_LOCAL GReloadStateBase : public gciReloadState {
public:
    explicit GReloadStateBase(GBaseInterface *innerObject) : gciReloadState(nullptr, nullptr) {
        inner = innerObject; // given here, not to the base, which would make this the parent
        GCountingInterface *counting = dynamic_cast<GCountingInterface *>(innerObject);
        answered = counting && counting->Answer(IID_IGReloadState, this);
    }

    // Whether QueryInterface finds this interface: false when the object was made around
    // something other than the kit's counting object.
    bool ReloadStateAnswered() const { return answered; }

private:
    bool answered = false;
};

namespace GReloadStateDetail {

// The payload of the record under key when it has the given type and holds count elements
// of size bytes (count 0: any number); null otherwise.
KIV_ADDON_LOCAL inline const unsigned char *Field(GDataMap &state, uint32_t key, uint32_t type,
                                                  unsigned size, uint32_t count,
                                                  uint32_t *found = nullptr) {
    GVoidAttrib seen; // reads nothing back: only the record's description
    if (!state.FindAttrib(&seen, key, SearchById))
        return nullptr;
    if (seen.type != type || seen.elementSize != size || !seen.data || seen.count == 0 ||
        (count && seen.count != count))
        return nullptr;
    if (found)
        *found = seen.count;
    return seen.data;
}

} // namespace GReloadStateDetail

// Writes one field under id, four characters; false when the map did not take it. Write each
// id once: a second write replaces the first only when it has the same type and size.
KIV_ADDON_LOCAL inline bool GStatePut(GDataMap &state, const char *id, int32_t value) {
    GIntAttrib a;
    a.id = Id2Int(id);
    a.value = value;
    return state.AddAttrib(a);
}
KIV_ADDON_LOCAL inline bool GStatePut(GDataMap &state, const char *id, bool value) {
    return GStatePut(state, id, int32_t(value ? 1 : 0));
}
KIV_ADDON_LOCAL inline bool GStatePut(GDataMap &state, const char *id, double value) {
    GDoubleAttrib a;
    a.id = Id2Int(id);
    a.value = value;
    return state.AddAttrib(a);
}
KIV_ADDON_LOCAL inline bool GStatePut(GDataMap &state, const char *id, const char *text) {
    if (!text)
        return false;
    GStringAttrib a;
    a.id = Id2Int(id);
    a.value = reinterpret_cast<unsigned char *>(const_cast<char *>(text)); // only read
    return state.AddAttrib(a);
}
KIV_ADDON_LOCAL inline bool GStatePut(GDataMap &state, const char *id, GDataMap &nested) {
    GDataMapAttrib a;
    a.id = Id2Int(id);
    a.value = nested;
    return state.AddAttrib(a);
}

// Reads one field into value, which is left alone when the field is missing, of another
// type or out of [lo, hi].
KIV_ADDON_LOCAL inline bool GStateGet(GDataMap &state, const char *id, int32_t &value,
                                      int32_t lo = INT32_MIN, int32_t hi = INT32_MAX) {
    const unsigned char *p =
        GReloadStateDetail::Field(state, Id2Int(id), AttribTag("INT "), sizeof(int32_t), 1);
    int32_t v = 0;
    if (!p)
        return false;
    std::memcpy(&v, p, sizeof v);
    if (v < lo || v > hi)
        return false;
    value = v;
    return true;
}
// A switch is written as 0 or 1; any other number is no switch.
KIV_ADDON_LOCAL inline bool GStateGet(GDataMap &state, const char *id, bool &value) {
    int32_t v = 0;
    if (!GStateGet(state, id, v, 0, 1))
        return false;
    value = v == 1;
    return true;
}
// Only a finite number is taken.
KIV_ADDON_LOCAL inline bool GStateGet(GDataMap &state, const char *id, double &value,
                                      double lo = -1e300, double hi = 1e300) {
    const unsigned char *p =
        GReloadStateDetail::Field(state, Id2Int(id), AttribTag("DOUB"), sizeof(double), 1);
    double v = 0;
    if (!p)
        return false;
    std::memcpy(&v, p, sizeof v);
    if (!std::isfinite(v) || v < lo || v > hi)
        return false;
    value = v;
    return true;
}
// A text of at most most bytes before its end, which must lie inside the record.
KIV_ADDON_LOCAL inline bool GStateGet(GDataMap &state, const char *id, GString &text,
                                      unsigned long most = 4096) {
    uint32_t count = 0;
    const unsigned char *p =
        GReloadStateDetail::Field(state, Id2Int(id), AttribTag("STR "), 1, 0, &count);
    if (!p)
        return false;
    const void *end = std::memchr(p, 0, count);
    if (!end || static_cast<unsigned long>(static_cast<const unsigned char *>(end) - p) > most)
        return false;
    text = GString(reinterpret_cast<const char *>(p));
    return true;
}
// Whether state names kind under id: a map another component wrote is none of this one's.
KIV_ADDON_LOCAL inline bool GStateIs(GDataMap *state, const char *id, const char *kind) {
    GString named;
    return state && GStateGet(*state, id, named, std::strlen(kind)) &&
           std::strcmp(named.c_str(), kind) == 0;
}
namespace GReloadStateDetail {

KIV_ADDON_LOCAL inline bool Nested(GDataMap &state, uint32_t key, GDataMap &nested) {
    uint32_t count = 0;
    const unsigned char *p = Field(state, key, AttribTag("DMAP"), 1, 0, &count);
    if (!p)
        return false;
    GDataMap taken;
    if (!taken.SetBufferChecked(p, count))
        return false;
    nested = taken;
    return true;
}

} // namespace GReloadStateDetail

// A nested map, checked whole; nested is left alone unless it is sound.
KIV_ADDON_LOCAL inline bool GStateGet(GDataMap &state, const char *id, GDataMap &nested) {
    return GReloadStateDetail::Nested(state, Id2Int(id), nested);
}

// The limits a carried mode is held to: any field outside them refuses the whole list.
struct KIV_ADDON_LOCAL GStateModeLimits {
    unsigned long most = 256;      // modes in the list
    unsigned long nameBytes = 255; // of each name
    int32_t largest = 1 << 16;     // width and height, each at least 1
    int32_t deepest = 1024;        // the depths, each at least 0
};

// A mode list as one nested map under id: "NMOD" the count, then each mode as a map of its
// own under its index.
KIV_ADDON_LOCAL inline bool GStatePutModes(GDataMap &state, const char *id, ScreenModeList &modes) {
    GDataMap list;
    bool ok = GStatePut(list, "NMOD", int32_t(modes.Count()));
    for (unsigned long i = 0; ok && i < modes.Count(); ++i) {
        ScreenMode &m = modes[i];
        GDataMap one;
        ok = GStatePut(one, "FLAG", int32_t(m.modeFlag)) && GStatePut(one, "DEVI", m.deviceId) &&
             GStatePut(one, "MONI", m.monitorId) && GStatePut(one, "NAME", m.name.c_str()) &&
             GStatePut(one, "WIDE", m.width) && GStatePut(one, "HIGH", m.height) &&
             GStatePut(one, "ZDEP", m.zDepth) && GStatePut(one, "CDEP", m.colorDepth) &&
             GStatePut(one, "ADEP", m.accumDepth) && GStatePut(one, "SDEP", m.stencilDepth);
        GDataMapAttrib a;
        a.id = uint32_t(i);
        a.value = one;
        ok = ok && list.AddAttrib(a);
    }
    return ok && GStatePut(state, id, list);
}

// Fills modes, which must be empty, from the list under id. A list is taken whole or not at
// all: false, with modes left empty, when the field is missing, holds no mode or more than
// the limits allow, or any mode misses a field or has one out of range.
KIV_ADDON_LOCAL inline bool GStateGetModes(GDataMap &state, const char *id, ScreenModeList &modes,
                                           const GStateModeLimits &limits = GStateModeLimits()) {
    if (modes.Count() != 0)
        return false;
    GDataMap list;
    int32_t count = 0;
    const int32_t most = limits.most > INT32_MAX ? INT32_MAX : int32_t(limits.most);
    if (!GStateGet(state, id, list) || !GStateGet(list, "NMOD", count, 1, most))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        GDataMap one;
        if (!GReloadStateDetail::Nested(list, uint32_t(i), one)) {
            modes.Clear();
            return false;
        }
        ScreenMode m;
        int32_t flag = 0;
        bool whole = GStateGet(one, "FLAG", flag, 0, 255) &&
                     GStateGet(one, "DEVI", m.deviceId, 0, INT32_MAX) &&
                     GStateGet(one, "MONI", m.monitorId, 0, INT32_MAX) &&
                     GStateGet(one, "NAME", m.name, limits.nameBytes) &&
                     GStateGet(one, "WIDE", m.width, 1, limits.largest) &&
                     GStateGet(one, "HIGH", m.height, 1, limits.largest) &&
                     GStateGet(one, "ZDEP", m.zDepth, 0, limits.deepest) &&
                     GStateGet(one, "CDEP", m.colorDepth, 0, limits.deepest) &&
                     GStateGet(one, "ADEP", m.accumDepth, 0, limits.deepest) &&
                     GStateGet(one, "SDEP", m.stencilDepth, 0, limits.deepest);
        if (!whole) {
            modes.Clear();
            return false;
        }
        m.modeFlag = uint8_t(flag);
        modes.Add() = m;
    }
    return true;
}
