//===- components/ScreenModeList.h - The modes a screen hands the host -*- C++ -*-===//
// GetModes returns a Gtl::GrowableArray<ScreenMode>, and the array runs no element destructors;
// this owner of one runs them when modes are dropped and when it goes.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/components/ScreenMode.h"
#include "kiv/gtl/GrowableArray.h"
#include "kiv/platform/KivApi.h"

class KIV_API ScreenModeList {
public:
    ScreenModeList() = default;
    ScreenModeList(const ScreenModeList &) = delete;
    ScreenModeList &operator=(const ScreenModeList &) = delete;
    ~ScreenModeList() { Clear(); }

    // Appends a default mode and answers it, for the caller to fill in.
    ScreenMode &Add() {
        unsigned long at = modes.NumMembers();
        modes.Resize(at + 1);
        return modes[at];
    }
    // Destroys every mode; the list is empty afterwards.
    void Clear() {
        for (unsigned long i = 0; i < modes.NumMembers(); ++i)
            modes[i].~ScreenMode();
        modes.Resize(0);
    }

    unsigned long Count() const { return modes.NumMembers(); }
    ScreenMode &operator[](unsigned long i) { return modes[i]; }
    // What GetModes answers; the list keeps ownership of the modes.
    Gtl::GrowableArray<ScreenMode> *Array() { return &modes; }

private:
    Gtl::GrowableArray<ScreenMode> modes;
};
