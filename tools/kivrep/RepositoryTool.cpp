//===- tools/kivrep/RepositoryTool.cpp - The verbs of kivrep -----------------===//
// Listing and checking read the file through a repository of their own, read-only, so the
// file is never written. Registration goes through a core whose root is the file, the way
// the host's add-ons reach it.
//===----------------------------------------------------------------------===//
#include "RepositoryTool.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ComponentImages.h"
#include "core/GComponent.h"
#include "core/GCoreSystem.h"
#include "persist/GRepository.h"
#include "persist/reGComponent.h"
#include "platform/GFileLock.h"
#include "platform/Printable.h"

namespace fs = std::filesystem;

namespace {

const unsigned char *Text(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.c_str());
}

void Say(const std::string &line) {
    std::cerr << "kivrep: " << line << "\n";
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

// Why a file did not load: its damage, or memory or reading that failed it.
RepositoryTool::Status NotLoaded(const std::string &file, const GFlaw &flaw) {
    const std::string bytes = std::to_string(flaw.offset) + " bytes";
    if (flaw.reason == kFlawNoMemory) {
        Say(file + ": " + kFlawNoMemory + " " + bytes);
        return RepositoryTool::kResourceFault;
    }
    if (flaw.reason == kFlawReadFailed) {
        Say(file + ": " + bytes + " " + kFlawReadFailed);
        return RepositoryTool::kResourceFault;
    }
    Say(file + ": damaged at byte " + std::to_string(flaw.offset) + ": " +
        (flaw.reason ? flaw.reason : "cannot be loaded"));
    return RepositoryTool::kDamaged;
}

// Texts come from the file: control bytes are shown escaped, never sent to the terminal.
std::string Printable(const unsigned char *text) {
    std::string quoted(1, '"'); // built by appends: GCC 12 warns falsely on "..." + string
    quoted += ::Printable(text, PrintStyle::kQuoted);
    quoted += '"';
    return quoted;
}

// The cells of a table, row by row, in one block of text: a listing of many entries holds a
// few bytes per cell, not a string object each.
class Table {
public:
    explicit Table(size_t n) : columns(n), width(n, 0) {}
    void Cell(const std::string &text) {
        width[ends.size() % columns] = std::max(width[ends.size() % columns], text.size());
        cells += text;
        ends.push_back(cells.size());
    }
    // Every row, its cells padded to their column's width and two spaces apart.
    void Print(std::ostream &out) const {
        std::string lines;
        size_t at = 0;
        for (size_t i = 0; i < ends.size(); ++i) {
            size_t column = i % columns, size = ends[i] - at;
            lines.append(cells, at, size);
            at = ends[i];
            if (column + 1 < columns)
                lines.append(width[column] - size + 2, ' ');
            else
                lines += '\n';
            if (lines.size() >= kChunk) {
                out.write(lines.data(), std::streamsize(lines.size()));
                lines.clear();
            }
        }
        out.write(lines.data(), std::streamsize(lines.size()));
    }

private:
    static constexpr size_t kChunk = 1 << 16;
    size_t columns;
    std::vector<size_t> width;
    std::string cells;
    std::vector<size_t> ends; // where each cell's text ends in cells
};

// Whether the image an entry names is a plain file. An image's classes are mostly listed one
// after the other, so the answer for the name before is kept for the next entry that names it.
class ImagesPresent {
public:
    bool operator()(const unsigned char *name) {
        const char *text = reinterpret_cast<const char *>(name);
        if (known && last == text)
            return present;
        last = text;
        known = true;
        // Relative names are looked up from here, as the host would from its working folder.
        std::error_code ec;
        present = fs::is_regular_file(last, ec);
        return present;
    }

private:
    std::string last;
    bool known = false, present = false;
};

void Describe(unsigned long index, GRepositoryEntry &stored, ImagesPresent &present, Table &t) {
    reGComponent c;
    c = stored; // reads every member back from a copy of the stored map
    auto has = [&c](const char *tag) { return c.FindAttrib(Id2Int(tag), SearchByIdCursor); };
    t.Cell(std::to_string(index));
    t.Cell(has("TYPE") ? std::to_string(stored.type) : "-");
    if (has("COMP")) {
        GString id;
        id << c.componentId;
        t.Cell(id.c_str());
    } else {
        t.Cell("-");
    }
    t.Cell(has("FRNM") ? Printable(c.frnmText) : "-");
    t.Cell(has("VRID") ? Printable(c.vridText) : "-");
    bool named = has("MDNM") && c.mdnmText[0] != 0;
    t.Cell(has("MDNM") ? Printable(c.mdnmText) : "-");
    if (!named)
        t.Cell("-");
    else
        t.Cell(present(c.mdnmText) ? "present" : "missing");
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
    std::cout << (reg ? "registered " : "unregistered ") << path << "\n";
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
    // Written at once (Reset saves, then lets go), so the file loads from now on.
    if (!repo.Reset(true)) {
        fs::remove(file, ec);
        Say(file + ": cannot be written");
        return kFileFault;
    }
    std::cout << file << ": new empty repository\n";
    return kDone;
}

RepositoryTool::Status RepositoryTool::List(const std::string &file) {
    GRepository repo;
    Status status = LoadForReading(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << file << ": " << n << (n == 1 ? " entry" : " entries") << "\n";
    if (n == 0)
        return kDone;
    Table rows(7);
    for (const char *head : {"#", "kind", "class id", "FRNM", "VRID", "MDNM", "image"})
        rows.Cell(head);
    ImagesPresent present;
    for (unsigned long i = 0; i < n; ++i)
        if (GRepositoryEntry *stored = repo[i])
            Describe(i, *stored, present, rows);
    rows.Print(std::cout);
    return kDone;
}

RepositoryTool::Status RepositoryTool::Check(const std::string &file) {
    GRepository repo;
    Status status = LoadForReading(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << file << ": sound, " << n << (n == 1 ? " entry" : " entries") << "\n";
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
            std::cout << file << ": saved, " << n << (n == 1 ? " entry" : " entries") << "\n";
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
