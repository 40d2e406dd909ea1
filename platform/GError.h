//===- platform/GError.h - Severity, text and code of an error -*- C++ -*-===//
// Objects that can fail while being built derive from it and are asked IsFatal afterwards.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

enum { eErrorNone = 0, eErrorWarning = 1, eErrorFatal = 2 };

class KIV_API GError {
public:
    GError();
    GError(GError const &other);
    GError &operator=(const GError &) = delete;
    ~GError();

    void SetFatal();
    void SetFatal(GString text, unsigned long code);
    void SetWarning();
    void SetWarning(GString text, unsigned long code);
    bool IsFatal() const { return state == eErrorFatal; }
    bool IsWarning() const { return state == eErrorWarning; }
    unsigned long GetCode() const { return code; }
    GString &GetString() { return text; } // the error's own text, not a copy

    // Puts the line "[scope::operation]" in front of the cause's text and takes its state
    // and code. The cause must be another object: pass a copy to propagate into oneself.
    void Propagate(GString scope, GString operation, GError &cause);

protected:
    uint32_t state;
    GString text;
    uint32_t code;
};

extern KIV_API GError gError;
