//===- core/AddonGuard.cpp - Calls into add-on code that no exception leaves ----===//
#include "kiv/core/AddonGuard.h"

namespace {
thread_local std::string lastThrow;
} // namespace

void NoteAddonThrow(const char *call, const char *what) noexcept {
    try {
        lastThrow = std::string(call ? call : "a call") + " threw: " + (what ? what : "");
    } catch (...) {
        lastThrow.clear(); // no room for the text: the failure itself still stands
    }
}

std::string TakeAddonThrow() {
    std::string out;
    out.swap(lastThrow);
    return out;
}
