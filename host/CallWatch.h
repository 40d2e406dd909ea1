//===- host/CallWatch.h - Which add-on call the driver is in -*- C++ -*-===//
// Named for the line the host writes when it has to end without the driver: the call that
// did not return. Set around each call into an add-on on the driver's thread.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

// The call the driver is in now ("the screen's DrawFrame"), or "" between calls.
std::string WatchedCall();

// Names the call from now on, with no end: for what the locals' destructors do.
void WatchCall(const char *who, const char *call);

// Names the call for its lifetime (who may be null: call says it all); texts that live for
// ever. The one before comes back after it.
class CallWatch {
public:
    CallWatch(const char *who, const char *call);
    ~CallWatch();
    CallWatch(const CallWatch &) = delete;
    CallWatch &operator=(const CallWatch &) = delete;

private:
    const char *whoBefore, *callBefore;
};
