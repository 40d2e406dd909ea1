//===- platform/GError.cpp - Error records -------------------------------------===//
#include "kiv/platform/GError.h"

// Holds one error: the setters with a message replace severity, text and code together, while the
// bare ones change only the severity.
GError::GError() : state(eErrorNone), code(0) {}
GError::GError(GError const &other) : state(other.state), text(other.text), code(other.code) {}
GError::~GError() {}

void GError::SetFatal() {
    state = eErrorFatal;
}
void GError::SetWarning() {
    state = eErrorWarning;
}

void GError::SetFatal(GString message, unsigned long errorCode) {
    state = eErrorFatal;
    text = message;
    code = uint32_t(errorCode);
}

void GError::SetWarning(GString message, unsigned long errorCode) {
    state = eErrorWarning;
    text = message;
    code = uint32_t(errorCode);
}

void GError::Propagate(GString scope, GString operation, GError &cause) {
    state = cause.state;
    text = "[";
    // text was overwritten above, so a cause that is this very object would have lost its message.
    // Scope A, operation B and cause text x give [A::B], a newline, then x.
    text << scope << "::" << operation << "]\n" << cause.text;
    code = cause.code;
}
