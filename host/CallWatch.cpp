//===- host/CallWatch.cpp - Which add-on call the driver is in ----------------===//
#include "kiv/host/CallWatch.h"

#include <atomic>

namespace {
// Read by another thread only when the driver is stuck in the call: then both stand still.
std::atomic<const char *> watchedWho{nullptr}, watchedCall{nullptr};
} // namespace

std::string WatchedCall() {
    const char *who = watchedWho.load(), *call = watchedCall.load();
    if (!call)
        return "";
    return who ? std::string(who) + "'s " + call : std::string(call);
}

void WatchCall(const char *who, const char *call) {
    watchedWho.store(who);
    watchedCall.store(call);
}

CallWatch::CallWatch(const char *who, const char *call)
    : whoBefore(watchedWho.exchange(who)), callBefore(watchedCall.exchange(call)) {}

CallWatch::~CallWatch() {
    watchedWho.store(whoBefore);
    watchedCall.store(callBefore);
}
