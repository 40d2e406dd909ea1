//===- platform/os/posix/Library.cpp - Libraries on the dynamic loader --------===//
// dlopen with RTLD_NOW so a broken image fails at load, not at its first call, and
// RTLD_LOCAL so two add-ons never see each other's symbols.
//===----------------------------------------------------------------------===//
#include "kiv/platform/os/Library.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kiv/platform/os/ImageCheck.h"
#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

struct ImageRecord {
    void *handle = nullptr;
    std::string path; // as given, for messages
    // Code symbols found before: an image asked again and again for its factory entry is
    // spared the loader's look-up and the checks of the address.
    std::vector<std::pair<std::string, void *>> symbols;
};

struct Registry {
    std::mutex lock; // also held across dlsym, so an unload cannot pull the image away
    std::unordered_map<LibraryHandle, ImageRecord> images;
    LibraryHandle lastId = 0;
};

Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// Why the address cannot serve as a code symbol of the image, or null when it can.
const char *refuse_symbol(void *handle, void *address) {
    struct link_map *own = nullptr;
    void *where = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(address, &info, &where, RTLD_DL_LINKMAP) || where != own)
        return "the symbol is not defined in this image";
    void *entry = nullptr;
    if (dladdr1(address, &info, &entry, RTLD_DL_SYMENT) && entry) {
        // Same bit layout in the 32- and 64-bit forms.
        unsigned type = ELF64_ST_TYPE(static_cast<const ElfW(Sym) *>(entry)->st_info);
        if (type == STT_OBJECT || type == STT_TLS || type == STT_COMMON)
            return "not a code symbol";
    }
    return nullptr;
}

} // namespace

LibraryHandle load_library(const char *path) {
    if (!path || !*path) {
        posix::report_failure("loading", path ? "\"\"" : "(null)", "no path given");
        return kBadValue;
    }
    std::string file;
    try {
        file = path;
        // Without a slash the loader would search the library path, not the working directory.
        if (file.find('/') == std::string::npos)
            file.insert(0, "./");
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }

    // The loader would block on a pipe and die of SIGBUS on a file cut short: look first.
    std::string why;
    if (int refused = check_image_file(file.c_str(), why)) {
        posix::report_failure("loading", path, why, refused > 0 ? refused : 0);
        if (refused == ENOENT)
            return kNotFound;
        bool shortage = refused > 0 && posix::result_from_errno(refused) == kNoMemory;
        return shortage ? kNoMemory : kNotALibrary;
    }

    dlerror(); // forget any older message
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string reason = posix::reason_text(0);
        struct stat info;
        Result status =
            stat(file.c_str(), &info) != 0 && errno == ENOENT ? kNotFound : kNotALibrary;
        posix::report_failure("loading", path, reason);
        return status;
    }

    try {
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.lastId == INT32_MAX) {
            dlclose(handle);
            return kNoMemory;
        }
        LibraryHandle id = r.lastId + 1;
        r.images.emplace(id, ImageRecord{handle, path, {}});
        r.lastId = id;
        return id;
    } catch (const std::bad_alloc &) {
        dlclose(handle);
        return kNoMemory;
    }
}

Result find_code_symbol(LibraryHandle image, const char *name, void **address) {
    if (!name || !address)
        return kBadValue;
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.images.find(image);
    if (it == r.images.end())
        return kNoSuchLibrary;

    for (const auto &known : it->second.symbols)
        if (std::strcmp(known.first.c_str(), name) == 0) {
            *address = known.second;
            return kOk;
        }

    dlerror();
    void *found = dlsym(it->second.handle, name);
    std::string reason;
    if (!found)
        reason = posix::reason_text(0);
    else if (const char *refusal = refuse_symbol(it->second.handle, found))
        reason = refusal;
    if (!reason.empty()) {
        posix::report_failure("finding", std::string(name) + " in " + it->second.path, reason);
        return kNotFound;
    }
    try {
        it->second.symbols.emplace_back(name, found);
    } catch (const std::bad_alloc &) {
        // not kept: found again next time
    }
    *address = found;
    return kOk;
}

Result unload_library(LibraryHandle image) {
    ImageRecord record;
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> hold(r.lock);
        auto it = r.images.find(image);
        if (it == r.images.end())
            return kNoSuchLibrary;
        record = std::move(it->second);
        r.images.erase(it);
    }
    // Outside the lock: the image's destructors run here and may call back into us.
    dlerror();
    if (dlclose(record.handle) != 0) {
        posix::report_failure("unloading", record.path, posix::reason_text(0));
        return kError;
    }
    return kOk;
}

bool library_still_loaded(const char *path) {
    if (!path || !*path)
        return false;
    void *handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_LOCAL);
    if (handle)
        dlclose(handle); // only the count this look added
    dlerror();
    return handle != nullptr;
}

} // namespace os
