//===- platform/ws/WSImageSwap.cpp - A new build of an image, loaded beside the old ===//
#include "kiv/core/ImageSwap.h"

#include <cstring>

#include "kiv/core/AddonExports.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/ComponentImages.h"
#include "kiv/core/GComponent.h"
#include "kiv/core/GCore.h"
#include "kiv/core/GFactory.h"
#include "kiv/platform/os/FailureReports.h"
#include "kiv/platform/os/Library.h"

namespace {

// The loader's words of the last held report, or fallback.
std::string LastReason(const char *fallback) {
    std::vector<os::FailureReport> reports = os::take_failure_reports();
    return reports.empty() ? fallback : reports.back().reason;
}

} // namespace

// The outcome hangs on classObject alone. It is looked up last, so a refused load or a missing
// entry point leaves it null, and why then names the first step that failed.
bool StageImage(const char *path, StagedImage &staged, std::string &why) {
    staged = StagedImage{};
    // No path returns before the matching call that ends the hold, so a failed load cannot leave
    // reports held.
    os::hold_failure_reports(true);
    os::LibraryHandle image = os::load_library(path);
    void *entry = nullptr, *classObject = nullptr;
    if (image <= 0) {
        why = LastReason("the loader refused it");
    } else if (os::find_code_symbol(image, "WCEntryPoint", &entry) != os::kOk) {
        why = "it exports no WCEntryPoint";
    } else if (os::find_code_symbol(image, "WCGetClassObject", &classObject) != os::kOk) {
        why = "it exports no WCGetClassObject";
    }
    // Takes whatever reports the symbol lookups left, so they are not there when the hold ends.
    os::take_failure_reports();
    os::hold_failure_reports(false);
    if (!classObject) {
        if (image > 0)
            os::unload_library(image);
        return false;
    }
    staged.image = image;
    staged.entry = entry;
    staged.classObject = classObject;
    return true;
}

// Takes an image that StageImage accepted, since the entry address is called without a null check.
void EnterStaged(const StagedImage &staged) {
    GComponent owner; // as the first load's: a handle that lives for the call
    // As the first load does: the entry point's answer is its own business.
    GuardAddonCall("WCEntryPoint", false, [&] {
        return reinterpret_cast<WCEntryPointFunc>(staged.entry)(&owner, nullptr, gCore);
    });
    // The text is dropped on purpose: left in place, it could be read as the reason for a later
    // guarded call.
    TakeAddonThrow();
}

bool MakeFromStaged(const StagedImage &staged, const GId &clsid, const GId &iid, const char *what,
                    GBaseInterface **out, std::string &why) {
    *out = nullptr;
    void *made = nullptr;
    auto classObject = reinterpret_cast<WCGetClassObjectFunc>(staged.classObject);
    // A true answer with a null pointer counts as failure too, as does a throw, for which the
    // guard is given false.
    bool ok = GuardAddonCall("WCGetClassObject", false,
                             [&] { return classObject(clsid, GId_IClassGFactory, &made); }) &&
              made;
    std::string thrown = TakeAddonThrow();
    if (!ok) {
        why = std::string("it gives no factory for the ") + what + " class" +
              (thrown.empty() ? "" : " (" + thrown + ")");
        return false;
    }
    // The kit's export converts to GFactory * before void *, so this cast must name the same type
    // to get the right address back.
    auto *factory = static_cast<GFactory *>(made);
    GBaseInterface *object = nullptr;
    ok = GuardAddonCall("CreateInstance", false,
                        [&] { return factory->CreateInstance(nullptr, iid, &object); }) &&
         object;
    thrown = TakeAddonThrow();
    // Gives back the reference from WCGetClassObject whether or not an object was made. The throw
    // text was taken just before, so a throw in here cannot replace the reason reported below.
    GuardAddonCall("the factory's Release", 0ul, [&] { return factory->Release(); });
    TakeAddonThrow();
    if (!ok) {
        why = std::string("its factory refused to make the ") + what +
              (thrown.empty() ? "" : " (" + thrown + ")");
        return false;
    }
    *out = object;
    return true;
}

// Does nothing to an image already handed over by ListStaged, which empties staged.
void DropStaged(StagedImage &staged) {
    if (staged.image > 0)
        os::unload_library(staged.image);
    staged = StagedImage{};
}

bool ImageListed(const char *listed) {
    for (unsigned long i = 0; i < GComponentNamesList.Size(); ++i)
        if (std::strcmp(GComponentNamesList[i].c_str(), listed) == 0)
            return true;
    return false;
}

// The two lists run in parallel by index. If listed is found at index 2, only handle 2 changes and
// the old one is returned for the caller to unload; a new name is appended to both and gives 0.
int32_t ListStaged(const char *listed, StagedImage &staged) {
    int32_t replaced = 0;
    bool found = false;
    for (unsigned long i = 0; i < GComponentNamesList.Size() && !found; ++i)
        if (std::strcmp(GComponentNamesList[i].c_str(), listed) == 0) {
            replaced = static_cast<int32_t>(GComponentList[i]);
            GComponentList[i] = staged.image;
            found = true;
        }
    if (!found) {
        GComponentList.Append(staged.image);
        GComponentNamesList.Append(GString(listed));
    }
    MoveImagesGeneration();
    // The component list holds the handle from here on.
    staged = StagedImage{};
    return replaced;
}

// True means the image stayed loaded despite the unload.
bool UnloadReplaced(int32_t image, const char *loadedFrom) {
    os::unload_library(image);
    return os::library_still_loaded(loadedFrom);
}
