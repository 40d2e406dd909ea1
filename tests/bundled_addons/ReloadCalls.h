//===- tests/bundled_addons/ReloadCalls.h - A screen's state saved and given back, as the host does -*- C++ -*-===//
#pragma once

#include <string>
#include <vector>

#include <kiv/kiv.h>

// The screen's reload interface, asked for as the host asks; null when it has none.
inline gciReloadState *ReloadStateOf(gciScreen *s) {
    void *out = nullptr;
    if (!s->QueryInterface(IID_IGReloadState, &out))
        return nullptr;
    return static_cast<gciReloadState *>(static_cast<GInterface *>(out));
}

inline bool SaveStateOf(gciScreen *s, GDataMap &state) {
    gciReloadState *r = ReloadStateOf(s);
    bool saved = r && r->SaveState(&state);
    if (r)
        r->Release();
    return saved;
}

inline bool RestoreStateOf(gciScreen *s, GDataMap &state) {
    gciReloadState *r = ReloadStateOf(s);
    bool taken = r && r->RestoreState(&state);
    if (r)
        r->Release();
    return taken;
}

inline std::vector<std::string> ModeNames(gciScreen *s) {
    std::vector<std::string> names;
    Gtl::GrowableArray<ScreenMode> *modes = s->GetModes();
    for (unsigned long i = 0; modes && i < modes->NumMembers(); ++i)
        names.push_back((*modes)[i].name.c_str());
    return names;
}

// Every byte of saved changed in turn, each change given to s: a refused map or a taken one,
// never a crash (the sanitizer builds see any read outside the map).
template <class After> void RestoreEachChangedByte(gciScreen *s, GDataMap &saved, After after) {
    const unsigned char *b = saved.GetBuffer();
    const std::vector<unsigned char> bytes(b, b + saved.GetBufferSize());
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::vector<unsigned char> changed = bytes;
        changed[at] ^= 0x5a;
        GDataMap m;
        m.SetBufferChecked(changed.data(), changed.size()); // refused: an empty map
        RestoreStateOf(s, m);
        after();
    }
}
