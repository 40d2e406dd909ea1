//===- core/AddonGuard.cpp - Calls into add-on code that no exception leaves ----===//
#include "kiv/core/AddonGuard.h"

#include <string>

namespace {
thread_local std::string lastThrow;
thread_local std::string lastTaken; // what the last take handed out
} // namespace

void NoteAddonThrow(const char *call, const char *what) noexcept {
    try {
        lastThrow = std::string(call ? call : "a call") + " threw: " + (what ? what : "");
    } catch (...) {
        lastThrow.clear(); // no room for the text: the failure itself still stands
    }
}

const char *TakeAddonThrow() noexcept {
    lastTaken.swap(lastThrow);
    lastThrow.clear();
    return lastTaken.c_str();
}
