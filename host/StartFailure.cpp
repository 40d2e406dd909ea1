//===- host/StartFailure.cpp - Why the run could not start -------------------===//
#include "host/StartFailure.h"

#include <unistd.h>

#include <filesystem>

#include "core/GCore.h"
#include "persist/GRepository.h"
#include "persist/reGComponent.h"
#include "platform/Printable.h"

namespace fs = std::filesystem;

namespace {

std::string Shown(const std::string &text) {
    return Printable(text.c_str(), PrintStyle::kLine);
}

std::string Readable(const fs::path &file) {
    std::error_code ec;
    fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st))
        return "missing";
    if (!fs::is_regular_file(st))
        return "not a regular file";
    if (::access(file.c_str(), R_OK) != 0)
        return "cannot be read";
    return "";
}

// A flaw as the user reads it. Memory or a read that failed is a want of resources, not damage;
// for those the offset is the byte count. The test is made only where GFlaw can tell.
template <class Flaw> std::string FlawText(const Flaw &flaw) {
    if constexpr (requires { flaw.IsResource(); }) {
        if (flaw.IsResource()) {
            std::string reason = flaw.reason, bytes = std::to_string(flaw.offset) + " bytes";
            return reason.rfind("not enough memory", 0) == 0 ? reason + " " + bytes
                                                             : reason + " (" + bytes + ")";
        }
    }
    return "damaged at byte " + std::to_string(flaw.offset) + ": " + flaw.reason;
}

// What is wrong with a root repository that did not load.
std::string RootFault(GCore &core, const fs::path &file, std::string &help) {
    std::string fault = Readable(file);
    if (fault == "missing") {
        help = "kivrep init " + Shown(file) + ", then kivrep register " + Shown(file) + " IMAGE.so";
        return "no such repository";
    }
    help = "kivrep check " + Shown(file);
    if (!fault.empty())
        return fault;
    GRepository *repo = core.CurrentRepository();
    const GFlaw *flaw = repo ? &repo->GetLoadFlaw() : nullptr;
    if (!flaw || !flaw->Found())
        return "could not be loaded";
    return FlawText(*flaw);
}

} // namespace

std::string StartFailure(const GId &clsid, const GId &iid, const char *what) {
    std::error_code ec;
    fs::path file = fs::absolute(reinterpret_cast<const char *>(GS_GRepositoryName), ec);
    GString id;
    id << clsid;
    const std::string cls = std::string("the ") + what + " class " + id.c_str();
    std::string fault, help;
    GRepository *repo = gCore ? gCore->CurrentRepository() : nullptr;
    if (!gCore) {
        fault = "no core";
    } else if (!gCore->IsRootLoaded() || !repo) {
        fault = RootFault(*gCore, file, help);
    } else {
        // The lookup the core makes: a component entry of the root for this class.
        reGComponent probe;
        probe.componentId = clsid;
        if (!(*repo = probe)) {
            fault = "no entry for " + cls;
            help = "kivrep register " + Shown(file) + " IMAGE.so";
        } else {
            fs::path image = reinterpret_cast<const char *>(probe.mdnmText);
            std::string imageFault = Readable(image);
            GString iface;
            iface << iid;
            // A factory that refuses often answers another interface id than the one asked for.
            fault = "image " + Shown(image) + " of " + cls +
                    (imageFault.empty() ? std::string(" will not load or refused to make the ") +
                                              what + " interface " + iface.c_str()
                                        : " is " + imageFault);
            help = "kivrep list " + Shown(file);
        }
    }
    std::string line = "kiv: could not start: " + Shown(file) + ": " + fault;
    if (!help.empty())
        line += " (try: " + help + ")";
    return line + "\n";
}
