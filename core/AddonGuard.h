//===- core/AddonGuard.h - Calls into add-on code that no exception leaves -*- C++ -*-===//
// An exception must not leave an add-on, and one that does must not end the host: every call
// the engine makes into add-on code goes through GuardAddonCall, which turns an exception into
// that call's failure answer and keeps "<call> threw: <what>" on the calling thread for the
// caller's reason line.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/KivApi.h"

#include <exception>

// Keeps the text of a caught exception for this thread (the last one wins).
KIV_API void NoteAddonThrow(const char *call, const char *what) noexcept;
// "<call> threw: <what>" for the last exception caught on this thread, and forgets it; ""
// when none was caught since the last take. The text is this thread's and stays valid until
// its next call here; a text longer than 1023 bytes is cut there.
KIV_API const char *TakeAddonThrow() noexcept;

// f(), or failed when f throws.
template <class R, class F> R GuardAddonCall(const char *call, R failed, F &&f) noexcept {
    try {
        return f();
    } catch (const std::exception &e) {
        NoteAddonThrow(call, e.what());
    } catch (...) {
        NoteAddonThrow(call, "an exception that is no std::exception");
    }
    return failed;
}
