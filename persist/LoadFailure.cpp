//===- persist/LoadFailure.cpp - Why a repository file did not load, in words -===//
#include "kiv/persist/LoadFailure.h"

#include <cerrno>
#include <cstring>

// Both functions test particular reasons first and let what matches none fall through, to
// IsResource() for the kind and to the damage wording for the text.
LoadFault LoadFaultOf(const GFlaw &flaw) {
    if (flaw.reason == kFlawNoFile)
        return LoadFault::kMissing;
    if (flaw.reason == kFlawNotRegular)
        return LoadFault::kUnusable;
    if (flaw.reason == kFlawOpenFailed) {
        // The errno decides: EACCES gives kUnusable, since the name itself cannot serve, while one
        // not listed, such as EMFILE, gives kResource.
        int err = flaw.SystemError();
        return err == EACCES || err == EPERM || err == ELOOP || err == ENOTDIR ||
                       err == ENAMETOOLONG
                   ? LoadFault::kUnusable
                   : LoadFault::kResource;
    }
    return flaw.IsResource() ? LoadFault::kResource : LoadFault::kDamaged;
}

std::string LoadFailureText(const GFlaw &flaw) {
    if (!flaw.Found())
        return "could not be loaded";
    const std::string bytes = std::to_string(flaw.offset) + " bytes";
    // Here offset is worded as an amount, not a position: 40 reads "40 bytes" after the reason,
    // where the last return would say "at byte 40".
    if (flaw.reason == kFlawNoMemory)
        return std::string(kFlawNoMemory) + " " + bytes;
    if (flaw.reason == kFlawReadFailed)
        return bytes + " " + kFlawReadFailed;
    if (flaw.reason == kFlawOpenFailed || flaw.reason == kFlawCloseFailed)
        return std::string(flaw.reason) + ": " + std::strerror(flaw.SystemError());
    if (flaw.IsUnopened())
        return flaw.reason;
    return "damaged at byte " + std::to_string(flaw.offset) + ": " + flaw.reason;
}
