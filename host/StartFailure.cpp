//===- host/StartFailure.cpp - Why the run could not start -------------------===//
#include "host/StartFailure.h"

#include <unistd.h>

#include <filesystem>

#include "core/GCore.h"
#include "persist/GRepository.h"
#include "persist/LoadFailure.h"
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
    // The words kivrep uses for the same file.
    return repo ? LoadFailureText(repo->GetLoadFlaw()) : "could not be loaded";
}

} // namespace

std::string StartFailure(const GId &clsid, const char *what) {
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
            fault =
                "image " + Shown(image) + " of " + cls +
                (imageFault.empty() ? " will not load or refused to make it" : " is " + imageFault);
            help = "kivrep list " + Shown(file);
        }
    }
    std::string line = "kiv: could not start: " + Shown(file) + ": " + fault;
    if (!help.empty())
        line += " (try: " + help + ")";
    return line + "\n";
}
