//===- tools/kivrep/RepositoryTool.cpp - The verbs of kivrep -----------------===//
// Listing and checking read the file through a repository of their own, read-only, so the
// file is never written. Registration goes through a core whose root is the file, the way
// the host's add-ons reach it.
//===----------------------------------------------------------------------===//
#include "RepositoryTool.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "core/ComponentImages.h"
#include "core/GComponent.h"
#include "core/GCoreSystem.h"
#include "persist/GRepository.h"
#include "persist/LoadFailure.h"
#include "persist/reGComponent.h"
#include "platform/GFileLock.h"
#include "platform/Printable.h"

namespace fs = std::filesystem;

namespace {

const unsigned char *Text(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.c_str());
}

// Paths come from the command line and from the file: shown escaped, never obeyed.
std::string Shown(const std::string &text) {
    return ::Printable(text.c_str(), PrintStyle::kLine);
}

void Say(const std::string &line) {
    std::cerr << "kivrep: " << Shown(line) << "\n";
}

// The file a verb works on must be there and be a plain file we may read and write: the
// repository opens it for both even to load it.
bool UsableFile(const std::string &file, bool write) {
    std::error_code ec;
    fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        Say(file + ": no such file (make one with: kivrep init " + file + ")");
        return false;
    }
    if (!fs::is_regular_file(st)) {
        Say(file + ": not a regular file");
        return false;
    }
    if (::access(file.c_str(), write ? R_OK | W_OK : R_OK) != 0) {
        Say(file + (write ? ": cannot be read and written" : ": cannot be read"));
        return false;
    }
    return true;
}

// Why a file did not load: its damage; memory, descriptors or the disk that failed it; or a
// file that went or changed since it was looked at (while a writer waited for the lock).
RepositoryTool::Status NotLoaded(const std::string &file, const GFlaw &flaw) {
    Say(file + ": " + LoadFailureText(flaw));
    switch (LoadFaultOf(flaw)) {
    case LoadFault::kDamaged:
        return RepositoryTool::kDamaged;
    case LoadFault::kResource:
        return RepositoryTool::kResourceFault;
    default:
        return RepositoryTool::kFileFault;
    }
}

// Texts come from the file: control bytes are shown escaped, never sent to the terminal.
std::string Printable(const unsigned char *text) {
    std::string quoted(1, '"'); // built by appends: GCC 12 warns falsely on "..." + string
    quoted += ::Printable(text, PrintStyle::kQuoted);
    quoted += '"';
    return quoted;
}

using Row = std::vector<std::string>;

void PrintTable(const std::vector<Row> &rows) {
    std::vector<size_t> width;
    for (const Row &r : rows)
        for (size_t i = 0; i < r.size(); ++i) {
            if (width.size() <= i)
                width.push_back(0);
            width[i] = std::max(width[i], r[i].size());
        }
    for (const Row &r : rows) {
        std::string line;
        for (size_t i = 0; i < r.size(); ++i) {
            line += r[i];
            if (i + 1 < r.size())
                line += std::string(width[i] - r[i].size() + 2, ' ');
        }
        std::cout << line << "\n";
    }
}

Row Describe(unsigned long index, GRepositoryEntry &stored) {
    reGComponent c;
    c = stored; // reads every member back from a copy of the stored map
    auto has = [&c](const char *tag) { return c.FindAttrib(Id2Int(tag), SearchByIdCursor); };
    Row row{std::to_string(index), has("TYPE") ? std::to_string(stored.type) : "-"};
    if (has("COMP")) {
        GString id;
        id << c.componentId;
        row.push_back(id.c_str());
    } else {
        row.push_back("-");
    }
    row.push_back(has("FRNM") ? Printable(c.frnmText) : "-");
    row.push_back(has("VRID") ? Printable(c.vridText) : "-");
    bool named = has("MDNM") && c.mdnmText[0] != 0;
    row.push_back(has("MDNM") ? Printable(c.mdnmText) : "-");
    if (!named) {
        row.push_back("-");
    } else {
        // Relative names are looked up from here, as the host would from its working folder.
        std::error_code ec;
        row.push_back(fs::is_regular_file(reinterpret_cast<const char *>(c.mdnmText), ec)
                          ? "present"
                          : "missing");
    }
    return row;
}

// Loads the file read-only: a failed load or a later end leaves the file as it was.
RepositoryTool::Status LoadForReading(GRepository &repo, const std::string &file) {
    if (!UsableFile(file, false))
        return RepositoryTool::kFileFault;
    if (!repo.Init(GString(file.c_str()), false, true))
        return NotLoaded(file, repo.GetLoadFlaw());
    return RepositoryTool::kDone;
}

RepositoryTool::Status RegisterOne(GCore &core, const std::string &file, const std::string &image,
                                   bool reg) {
    std::error_code ec;
    fs::path absolute = fs::absolute(image, ec).lexically_normal();
    if (ec || !fs::is_regular_file(absolute, ec)) {
        Say(image + ": no such image file");
        return RepositoryTool::kImageFault;
    }
    const std::string path = absolute.string();
    GComponent component; // loads the image once; the core's call below finds it loaded
    if (!component.LoadComponent(Text(path))) {
        Say(path + ": will not load as an add-on image");
        return RepositoryTool::kImageFault;
    }
    const char *exportName = reg ? "WCRegisterServer" : "WCUnregisterServer";
    void *address = nullptr;
    if (!component.GetProcAddress(Text(exportName), &address)) {
        Say(path + ": exports no " + exportName + ", so it is not an add-on");
        return RepositoryTool::kImageFault;
    }
    if (!core.RegisterComponent(GString(path.c_str()), reg)) {
        Say(path + (reg ? ": refused to register its classes"
                        : ": could not remove its classes; are they registered in " + file + "?"));
        return RepositoryTool::kImageFault;
    }
    std::cout << (reg ? "registered " : "unregistered ") << Shown(path) << "\n";
    return RepositoryTool::kDone;
}

} // namespace

RepositoryTool::Status RepositoryTool::Init(const std::string &file) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(file, ec))) {
        Say(file + ": already exists; remove it first to start afresh");
        return kFileFault;
    }
    GRepository repo;
    if (!repo.Init(GString(file.c_str()), true, false)) {
        const GFlaw &flaw = repo.GetLoadFlaw();
        Say(file + ": cannot be created" + (flaw.reason ? std::string(": ") + flaw.reason : ""));
        return kFileFault;
    }
    // Written at once (Reset saves, then lets go), so the file loads from now on. A failed
    // save is not tried again when the repository goes, so the removal is the last word.
    if (!repo.Reset(true)) {
        fs::remove(file, ec);
        Say(file + ": cannot be written; no file was made");
        return kFileFault;
    }
    std::cout << Shown(file) << ": new empty repository\n";
    return kDone;
}

RepositoryTool::Status RepositoryTool::List(const std::string &file) {
    GRepository repo;
    Status status = LoadForReading(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << Shown(file) << ": " << n << (n == 1 ? " entry" : " entries") << "\n";
    if (n == 0)
        return kDone;
    std::vector<Row> rows{{"#", "kind", "class id", "FRNM", "VRID", "MDNM", "image"}};
    for (unsigned long i = 0; i < n; ++i)
        if (GRepositoryEntry *stored = repo[i])
            rows.push_back(Describe(i, *stored));
    PrintTable(rows);
    return kDone;
}

RepositoryTool::Status RepositoryTool::Check(const std::string &file) {
    GRepository repo;
    Status status = LoadForReading(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << Shown(file) << ": sound, " << n << (n == 1 ? " entry" : " entries") << "\n";
    return kDone;
}

RepositoryTool::Status RepositoryTool::Register(const std::string &file,
                                                const std::vector<std::string> &images, bool reg) {
    if (!UsableFile(file, true))
        return kFileFault;
    // Held from before the load until after the save, so no other writer's change is lost
    // between the two; the save's own lock is this one again.
    GFileLock lock;
    if (!lock.Lock(GString(file.c_str()))) {
        Say(file + ": cannot be locked for writing");
        return kFileFault;
    }

    // The file is the core's root from the start: no kiv.rep of the working folder is loaded,
    // and the core never saves its root.
    GCoreSystem core((unsigned long)argc, reinterpret_cast<unsigned char **>(argv),
                     GString(file.c_str()));
    gCore = &core;

    Status status = kDone;
    if (!core.IsRootLoaded())
        status = NotLoaded(file, core.CurrentRepository()->GetLoadFlaw());
    for (size_t i = 0; status == kDone && i < images.size(); ++i)
        status = RegisterOne(core, file, images[i], reg);
    if (status == kDone) {
        GRepository *repo = core.CurrentRepository();
        if (repo && repo->Write()) {
            unsigned long n = repo->GetEntries();
            std::cout << Shown(file) << ": saved, " << n << (n == 1 ? " entry" : " entries")
                      << "\n";
        } else if (repo && repo->LastSave() == GRepository::kSaveNotDurable) {
            // The reason is on the line before; the change is in the file, perhaps not on disk.
            Say(file + ": replaced by the new file, which may not be on the disk yet");
            status = kFileFault;
        } else {
            Say(file + ": could not be saved; left as it was");
            status = kFileFault;
        }
    } else if (core.IsRootLoaded()) {
        Say(file + ": left as it was");
    }

    // As the host ends: no add-on code runs after its image goes.
    FreeComponents();
    gCore = nullptr;
    return status;
}
