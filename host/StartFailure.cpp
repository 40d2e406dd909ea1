//===- host/StartFailure.cpp - Why the run could not start -------------------===//
#include "kiv/host/StartFailure.h"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <vector>

#include "kiv/core/AddonGuard.h"
#include "kiv/core/GCore.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/LoadFailure.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/Printable.h"
#include "kiv/platform/os/FailureReports.h"

namespace fs = std::filesystem;

namespace {

// The text is handed over as a C string, so it ends at the first NUL byte.
std::string Shown(const std::string &text) {
    return Printable(text.c_str(), PrintStyle::kLine);
}

// Gives an empty string for a regular file this process may read, otherwise words that fit after
// "is" in the report. RootFault compares the result with "missing", so that wording must change in
// both places. Links are followed, and the error_code overload keeps a failed lookup from
// throwing.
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
    // Set before the fault is known, because an unreadable file and one that did not load get the
    // same advice.
    help = "kivrep check " + Shown(file);
    if (!fault.empty())
        return fault;
    GRepository *repo = core.CurrentRepository();
    // The words kivrep uses for the same file.
    return repo ? LoadFailureText(repo->GetLoadFlaw()) : "could not be loaded";
}

// What the loader said about this image, if it said anything; shortages of descriptors or
// memory are told as such, since the image is not at fault then.
bool ImageReason(const std::vector<os::FailureReport> &reports, const std::string &image,
                 std::string &said, bool &shortage) {
    // The first report whose subject contains the image path wins. An empty path would match any
    // report, but StartFailure calls such an image missing before it asks here.
    for (const os::FailureReport &r : reports) {
        if (r.what.find(image) == std::string::npos)
            continue;
        // A loading report gives its bare reason; doing "opening", what "a.so" and reason "denied"
        // give "failed opening a.so: denied".
        said =
            r.doing == "loading" ? r.reason : "failed " + r.doing + " " + r.what + ": " + r.reason;
        shortage = r.error == EMFILE || r.error == ENFILE || r.error == ENOMEM;
        return true;
    }
    return false;
}

} // namespace

// The count is kept, not just a flag, so a hold made while another exception is already unwinding
// can still tell whether a new one ends its own scope.
StartReportHold::StartReportHold() : unwinding(std::uncaught_exceptions()) {
    os::hold_failure_reports(true);
}
StartReportHold::~StartReportHold() {
    // Must come before Release, which would otherwise write these reports.
    if (std::uncaught_exceptions() > unwinding)
        (void)os::take_failure_reports(); // the exception's line says why the start ended
    Release();
}
void StartReportHold::Release() {
    if (!holding)
        return;
    // Cleared first, so the destructor's call after an explicit Release does nothing.
    holding = false;
    os::hold_failure_reports(false);
    os::write_failure_reports(os::take_failure_reports());
}

// Takes the held reports and the add-on's throw first, then narrows the fault down: core, root
// repository, class entry, image. Each step relies on the one before having succeeded.
std::string StartFailure(const GId &clsid, const GId &iid, const char *what, const char *refused) {
    const std::vector<os::FailureReport> reports = os::take_failure_reports();
    const std::string thrown = TakeAddonThrow();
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
        // An assignment, not a comparison: the repository looks up the entry by componentId, and
        // on success the image path is read from probe.
        if (!(*repo = probe)) {
            fault = "no entry for " + cls;
            help = "kivrep register " + Shown(file) + " IMAGE.so";
        } else {
            fs::path image = reinterpret_cast<const char *>(probe.mdnmText);
            std::string imageFault = Readable(image), said;
            bool shortage = false;
            // The order matters: a refusal means the component was made, so it outranks all load
            // faults. ImageReason runs last and fills said and shortage for the two branches after
            // it; otherwise shortage stays false.
            if (refused)
                fault = "the " + std::string(what) + " component of image " + Shown(image) +
                        " did not start: " + Shown(refused);
            else if (!thrown.empty())
                fault = "image " + Shown(image) + " of " + cls + " will not load: " + Shown(thrown);
            else if (!imageFault.empty())
                fault = "image " + Shown(image) + " of " + cls + " is " + imageFault;
            else if (!ImageReason(reports, image.string(), said, shortage)) {
                // A factory that refuses often answers another interface id than the one asked.
                GString iface;
                iface << iid;
                fault = "image " + Shown(image) + " of " + cls +
                        " will not load or refused to make the " + what + " interface " +
                        iface.c_str();
            } else if (shortage)
                fault = "not enough system resources to load image " + Shown(image) + " of " + cls +
                        ": " + Shown(said);
            else
                fault = "image " + Shown(image) + " of " + cls + " will not load: " + Shown(said);
            help = shortage ? "ulimit -n, or free some memory" : "kivrep list " + Shown(file);
        }
    }
    std::string line = "kiv: could not start: " + Shown(file) + ": " + fault;
    // Only the "no core" case leaves help empty. A missing /srv/a.rep gives "kiv: could not start:
    // /srv/a.rep: no such repository (try: kivrep init /srv/a.rep, ...)".
    if (!help.empty())
        line += " (try: " + help + ")";
    return line + "\n";
}
