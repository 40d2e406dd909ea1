//===- tools/kivrep/RepositoryTool.cpp - The verbs of kivrep -----------------===//
// Listing and checking read the file's bytes as a repository loads them, read-only and with no
// entry objects made, so the file is never written. Registration goes through a core whose
// root is the file, the way the host's add-ons reach it.
//===----------------------------------------------------------------------===//
#include "RepositoryTool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/components/ComponentIds.h"
#include "kiv/core/GComponent.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GRepositoryBytes.h"
#include "kiv/persist/LoadFailure.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/GFileLock.h"
#include "kiv/platform/Printable.h"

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

    // The text of cell i, counted over every row.
    std::string Text(size_t i) const {
        size_t from = i == 0 ? 0 : ends[i - 1];
        return cells.substr(from, ends[i] - from);
    }
    size_t Cells() const { return ends.size(); }

private:
    static constexpr size_t kChunk = 1 << 16;
    size_t columns;
    std::vector<size_t> width;
    std::string cells;
    std::vector<size_t> ends; // where each cell's text ends in cells
};

// Whether the image an entry names is a plain file. An image's classes are mostly listed one
// after the other, so the answer for the name before is kept for the next entry that names it;
// and a folder that is not there holds no image, so it is looked at once for all the names in
// it (a repository whose add-ons' folder went names thousands of them).
class ImagesPresent {
public:
    bool operator()(const unsigned char *name) {
        const char *text = reinterpret_cast<const char *>(name);
        if (known && last == text)
            return present;
        last = text;
        known = true;
        present = Look();
        return present;
    }

private:
    // Relative names are looked up from here, as the host would from its working folder.
    bool Look() {
        struct stat st;
        size_t slash = last.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            std::string_view in(last.data(), slash);
            if (!folderKnown || in != folder) {
                folder.assign(in);
                folderKnown = true;
                folderThere = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (!folderThere) // then no name below it resolves either
                return false;
        }
        return ::stat(last.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    std::string last, folder;
    bool known = false, present = false, folderKnown = false, folderThere = false;
};

std::string IdText(const GId &id) {
    GString text;
    text << id;
    return text.c_str();
}

// What kiv asks the repository for; any other class it never loads.
const char *LoadedAs(const GId &clsid) {
    if (clsid == CLSID_GScreen)
        return "screen";
    if (clsid == CLSID_GInput)
        return "input";
    if (clsid == CLSID_GTimer)
        return "timer";
    return nullptr;
}

// A class id as the list shows it, {0x72150880, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}, or its four
// words with dashes between, with or without braces, 0x and spaces.
bool ParseClassId(const std::string &text, GId &id) {
    std::string words;
    for (char c : text)
        if (c != ' ' && c != '\t')
            words += c;
    if (words.size() >= 2 && words.front() == '{' && words.back() == '}')
        words = words.substr(1, words.size() - 2);
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at >= words.size() || (words[at] != ',' && words[at] != '-'))
                return false;
            ++at;
        }
        if (words.compare(at, 2, "0x") == 0 || words.compare(at, 2, "0X") == 0)
            at += 2;
        size_t digits = 0;
        uint32_t value = 0;
        while (at < words.size() && std::isxdigit(static_cast<unsigned char>(words[at]))) {
            if (++digits > 8)
                return false;
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(words[at++])));
            value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        if (digits == 0)
            return false;
        id.words[i] = value;
    }
    return at == words.size();
}

// The component entries of a repository, as registration leaves them.
struct Held {
    GId clsid;
    std::string frnm, mdnm;
    bool operator==(const Held &o) const {
        return clsid == o.clsid && frnm == o.frnm && mdnm == o.mdnm;
    }
};

std::vector<Held> Components(GRepository &repo) {
    std::vector<Held> held;
    for (unsigned long i = 0; i < repo.GetEntries(); ++i) {
        GRepositoryEntry *stored = repo[i];
        if (!stored)
            continue;
        reGComponent c;
        c = *stored;
        if (stored->type != 1 || !c.FindAttrib(Id2Int("COMP"), SearchByIdCursor))
            continue;
        auto text = [](const unsigned char *t) {
            return t ? std::string(reinterpret_cast<const char *>(t)) : std::string();
        };
        held.push_back({c.componentId, text(c.frnmText), text(c.mdnmText)});
    }
    return held;
}

// One line a class: its id, its friendly name, whether kiv loads it, and for a registration
// the other image its entry named before, if any.
void TellClasses(const std::string &image, const std::vector<Held> &classes, bool reg,
                 const std::vector<Held> &before = {}) {
    std::cout << (reg ? "registered " : "unregistered ") << Shown(image) << ": " << classes.size()
              << (classes.size() == 1 ? " class" : " classes") << "\n";
    for (const Held &h : classes) {
        const char *as = LoadedAs(h.clsid);
        std::string was;
        for (const Held &old : before)
            if (old.clsid == h.clsid && old.mdnm != h.mdnm)
                was = "  (in place of " +
                      Printable(reinterpret_cast<const unsigned char *>(old.mdnm.c_str())) + ")";
        std::cout << "  " << IdText(h.clsid) << "  "
                  << Printable(reinterpret_cast<const unsigned char *>(h.frnm.c_str())) << "  "
                  << (as ? std::string("kiv's ") + as : "not loaded by kiv") << was << "\n";
        if (reg && !as)
            Say(image + ": class " + IdText(h.clsid) +
                " is not the screen, input or timer class, so kiv never loads it");
    }
}

// One entry as a listing shows it, read from its sound map the way a copy of the entry into a
// reGComponent reads it: of each key the first record, a number from a TYPE of four bytes or
// more, an id from a COMP of sixteen or more, a text up to the first zero of a payload that
// holds one; a record it cannot read writes the copy's line on Output and shows as the copy's
// default (0, the null id, an empty text).
class EntryView {
public:
    enum Key { kType, kPath, kMime, kComp, kFrnm, kVrid, kMdnm, kKeys };

    explicit EntryView(const unsigned char *map) : bytes(map) {
        static const uint32_t kIds[kKeys] = {Id2Int("TYPE"), Id2Int("PATH"), Id2Int("MIME"),
                                             Id2Int("COMP"), Id2Int("FRNM"), Id2Int("VRID"),
                                             Id2Int("MDNM")};
        uint32_t n = Word(4);
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = bytes + Word(8 + 4ul * i);
            uint32_t id = Get(rec);
            for (int k = 0; k < kKeys; ++k)
                if (id == kIds[k] && !found[k])
                    found[k] = rec;
        }
    }

    bool Has(Key k) const { return found[k] != nullptr; }
    // The copy's lines for what it cannot read, in the order it reads the keys.
    void SayUnread() const {
        for (int k = 0; k < kKeys; ++k) {
            if (!found[k])
                continue;
            unsigned long size = Payload(Key(k));
            bool read = k == kType ? size >= 4 : k == kComp ? size >= 16 : TextIn(Key(k), size);
            if (!read)
                Output << "Could not reset the data structure.";
        }
    }
    uint32_t Type() const { return Has(kType) && Payload(kType) >= 4 ? Get(Data(kType)) : 0; }
    GId Comp() const {
        GId id = NULLID;
        if (Has(kComp) && Payload(kComp) >= 16)
            std::memcpy(&id, Data(kComp), sizeof id);
        return id;
    }
    // "" for a text the copy cannot read.
    const unsigned char *Text(Key k) const {
        static const unsigned char kEmpty[1] = {0};
        return Has(k) && TextIn(k, Payload(k)) ? Data(k) : kEmpty;
    }

private:
    static uint32_t Get(const unsigned char *p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint32_t Word(unsigned long at) const { return Get(bytes + at); }
    // Record header: id, type, element size (1 byte), count, data offset.
    unsigned long Payload(Key k) const {
        return static_cast<unsigned long>(found[k][8]) * Get(found[k] + 9);
    }
    const unsigned char *Data(Key k) const { return bytes + Get(found[k] + 13); }
    bool TextIn(Key k, unsigned long size) const {
        return size != 0 && std::memchr(Data(k), 0, size) != nullptr;
    }

    const unsigned char *bytes;
    const unsigned char *found[kKeys] = {};
};

// A class id as GString writes one: {0x..., 0x..., 0x..., 0x...}, lower-case hex without
// leading zeros (snprintf's %x, by hand: a listing writes one per entry, twice).
void PutId(std::string &out, const GId &id) {
    static const char kHex[] = "0123456789abcdef";
    char text[64];
    size_t n = 0;
    for (int w = 0; w < 4; ++w) {
        const char *lead = w == 0 ? "{0x" : ", 0x";
        while (*lead)
            text[n++] = *lead++;
        uint32_t v = id.words[w];
        int shift = 28;
        while (shift > 0 && (v >> shift) == 0)
            shift -= 4;
        for (; shift >= 0; shift -= 4)
            text[n++] = kHex[(v >> shift) & 0xf];
    }
    text[n++] = '}';
    out.append(text, n);
}

// A text from the file between double quotes, its control bytes escaped; most texts have none.
void PutQuoted(std::string &out, const unsigned char *text) {
    out += '"';
    const unsigned char *p = text;
    while (*p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\')
        ++p;
    if (*p == 0)
        out.append(reinterpret_cast<const char *>(text), static_cast<size_t>(p - text));
    else
        out += ::Printable(text, PrintStyle::kQuoted);
    out += '"';
}

// The seven cells of an entry's row, each appended to out and ended where ends says; the image
// cell from present, asked only when MDNM names something.
template <class Present>
void Cells(unsigned long index, const EntryView &e, Present &&present, std::string &out,
           size_t ends[7]) {
    out += std::to_string(index);
    ends[0] = out.size();
    out += e.Has(EntryView::kType) ? std::to_string(e.Type()) : "-";
    ends[1] = out.size();
    if (e.Has(EntryView::kComp))
        PutId(out, e.Comp());
    else
        out += '-';
    ends[2] = out.size();
    const EntryView::Key texts[3] = {EntryView::kFrnm, EntryView::kVrid, EntryView::kMdnm};
    for (int t = 0; t < 3; ++t) {
        if (e.Has(texts[t]))
            PutQuoted(out, e.Text(texts[t]));
        else
            out += '-';
        ends[3 + t] = out.size();
    }
    bool named = e.Has(EntryView::kMdnm) && e.Text(EntryView::kMdnm)[0] != 0;
    out += !named ? "-" : present(e.Text(EntryView::kMdnm)) ? "present" : "missing";
    ends[6] = out.size();
}

// A listing that did not get out is no listing: standard output is flushed and checked.
RepositoryTool::Status Written() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return RepositoryTool::kDone;
    Say("standard output: cannot be written");
    return RepositoryTool::kFileFault;
}

// Loads the file's bytes read-only, as a repository would load it for reading.
RepositoryTool::Status LoadBytes(GRepositoryBytes &repo, const std::string &file) {
    if (!UsableFile(file, false))
        return RepositoryTool::kFileFault;
    if (!repo.Load(GString(file.c_str())))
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
    GRepository *repo = core.CurrentRepository();
    const std::vector<Held> before = Components(*repo);
    if (!core.RegisterComponent(GString(path.c_str()), reg)) {
        Say(path + (reg ? ": refused to register its classes"
                        : ": could not remove its classes; are they registered in " + file + "?"));
        return RepositoryTool::kImageFault;
    }
    // The image's classes: what it added or changed, and what names it; or what it removed.
    const std::vector<Held> after = Components(*repo);
    std::vector<Held> classes;
    auto in = [](const std::vector<Held> &all, const Held &h) {
        return std::find(all.begin(), all.end(), h) != all.end();
    };
    for (const Held &h : reg ? after : before)
        if (reg ? h.mdnm == path || !in(before, h) : !in(after, h))
            classes.push_back(h);
    TellClasses(path, classes, reg, reg ? before : std::vector<Held>());
    return RepositoryTool::kDone;
}

// Removes the component entries that match: one class id, or every entry naming an image.
RepositoryTool::Status RemoveEntries(GCore &core, const std::string &file,
                                     const std::string &item) {
    GRepository *repo = core.CurrentRepository();
    GId clsid = NULLID;
    const bool byClass = ParseClassId(item, clsid);
    std::error_code ec;
    const std::string path = byClass ? "" : fs::absolute(item, ec).lexically_normal().string();
    std::vector<Held> gone;
    for (const Held &h : Components(*repo))
        if (byClass ? h.clsid == clsid : h.mdnm == path || h.mdnm == item)
            gone.push_back(h);
    if (gone.empty()) {
        Say(byClass ? "class " + IdText(clsid) + ": no entry for it in " + file
                    : item + ": no such image file, and no entry of " + file + " names it");
        return RepositoryTool::kImageFault;
    }
    for (const Held &h : gone) {
        reGComponent probe;
        probe.componentId = h.clsid;
        if (!core.RegisterComponent(probe, false)) {
            Say("class " + IdText(h.clsid) + ": could not be removed from " + file);
            return RepositoryTool::kImageFault;
        }
    }
    if (byClass)
        std::cout << "unregistered class " << IdText(clsid) << " (image "
                  << Printable(reinterpret_cast<const unsigned char *>(gone[0].mdnm.c_str()))
                  << ")\n";
    else
        TellClasses(path + " (image gone)", gone, false);
    return RepositoryTool::kDone;
}

// The images named: a folder stands for every .so file in it (not below it), in name order,
// so that where two images serve one class the outcome does not depend on the file system.
// Empty when a folder holds none (said on the way).
std::vector<std::string> ImagesIn(const std::vector<std::string> &names) {
    std::vector<std::string> images;
    for (const std::string &name : names) {
        std::error_code ec;
        if (!fs::is_directory(name, ec)) {
            images.push_back(name);
            continue;
        }
        std::vector<std::string> found;
        for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".so" && it->is_regular_file(ec))
                found.push_back(it->path().string());
        if (ec || found.empty()) {
            Say(name +
                (ec ? ": cannot be read: " + ec.message() : ": holds no add-on image (.so)"));
            return {};
        }
        std::sort(found.begin(), found.end());
        images.insert(images.end(), found.begin(), found.end());
    }
    return images;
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

// Two passes over the file's bytes, so no cell is kept: the first writes the lines the entries
// ask for and measures the columns, the second writes the rows through one buffer.
RepositoryTool::Status RepositoryTool::List(const std::string &file) {
    GRepositoryBytes repo;
    Status status = LoadBytes(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << Shown(file) << ": " << n << (n == 1 ? " entry" : " entries") << "\n";
    if (n == 0)
        return Written();
    const char *const heads[7] = {"#", "kind", "class id", "FRNM", "VRID", "MDNM", "image"};
    size_t width[7];
    for (int c = 0; c < 7; ++c)
        width[c] = std::strlen(heads[c]);
    std::vector<bool> there(n);
    ImagesPresent present;
    std::string row;
    size_t ends[7];
    for (unsigned long i = 0; i < n; ++i) {
        EntryView e(repo.GetEntry(i));
        e.SayUnread();
        row.clear();
        auto look = [&](const unsigned char *name) {
            bool found = present(name);
            there[i] = found;
            return found;
        };
        Cells(i, e, look, row, ends);
        for (int c = 0; c < 7; ++c)
            width[c] = std::max(width[c], ends[c] - (c ? ends[c - 1] : 0));
    }

    const size_t kChunk = 1 << 16;
    std::string lines;
    lines.reserve(kChunk + 4096);
    bool ok = true;
    auto put = [&](const std::string &cells, const size_t cellEnds[7]) {
        for (int c = 0; c < 7; ++c) {
            size_t from = c ? cellEnds[c - 1] : 0, size = cellEnds[c] - from;
            lines.append(cells, from, size);
            if (c < 6)
                lines.append(width[c] - size + 2, ' ');
        }
        lines += '\n';
        if (lines.size() >= kChunk) {
            ok = ok && std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
            lines.clear();
        }
    };
    row.clear();
    for (int c = 0; c < 7; ++c) {
        row += heads[c];
        ends[c] = row.size();
    }
    put(row, ends);
    for (unsigned long i = 0; i < n && ok; ++i) {
        row.clear();
        Cells(
            i, EntryView(repo.GetEntry(i)), [&](const unsigned char *) { return bool(there[i]); },
            row, ends);
        put(row, ends);
    }
    ok = ok && std::fwrite(lines.data(), 1, lines.size(), stdout) == lines.size();
    return Written(); // a failed write is an error on stdout too
}

RepositoryTool::Status RepositoryTool::Check(const std::string &file) {
    GRepositoryBytes repo;
    Status status = LoadBytes(repo, file);
    if (status != kDone)
        return status;
    unsigned long n = repo.GetEntries();
    std::cout << Shown(file) << ": sound, " << n << (n == 1 ? " entry" : " entries") << "\n";
    // Sound bytes can still name images that were moved or deleted since: kiv would not start.
    unsigned long missing = 0;
    Table described(7);
    ImagesPresent present;
    std::string row;
    size_t ends[7];
    for (unsigned long i = 0; i < n; ++i) {
        EntryView e(repo.GetEntry(i));
        e.SayUnread();
        row.clear();
        Cells(i, e, present, row, ends);
        for (int c = 0; c < 7; ++c)
            described.Cell(row.substr(c ? ends[c - 1] : 0, ends[c] - (c ? ends[c - 1] : 0)));
    }
    if (described.Cells() > 0) {
        // #, class id, MDNM, and the entry's status
        Table rows(4);
        for (const char *head : {"#", "class id", "MDNM", "status"})
            rows.Cell(head);
        for (size_t at = 0; at < described.Cells(); at += 7) {
            const std::string image = described.Text(at + 6);
            if (image == "missing")
                ++missing;
            rows.Cell(described.Text(at));
            rows.Cell(described.Text(at + 2));
            rows.Cell(described.Text(at + 5));
            rows.Cell(image == "present"   ? "ok"
                      : image == "missing" ? "image missing"
                                           : "no image");
        }
        rows.Print(std::cout);
    }
    if (missing == 0)
        return kDone;
    Say(file + ": " + std::to_string(missing) + (missing == 1 ? " entry names" : " entries name") +
        " an image that is missing (try: kivrep unregister " + file +
        " IMAGE, then register the image where it is now)");
    return kImageMissing;
}

RepositoryTool::Status RepositoryTool::Register(const std::string &file,
                                                const std::vector<std::string> &items, bool reg) {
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
    GCoreSystem core(static_cast<unsigned long>(argc), reinterpret_cast<unsigned char **>(argv),
                     GString(file.c_str()));
    gCore = &core;

    Status status = kDone;
    if (!core.IsRootLoaded())
        status = NotLoaded(file, core.CurrentRepository()->GetLoadFlaw());
    const std::vector<std::string> each = status == kDone ? ImagesIn(items) : items;
    if (each.empty())
        status = kImageFault;
    for (size_t i = 0; status == kDone && i < each.size(); ++i) {
        // Not an image to load: a class id, or the name of an image that is gone.
        std::error_code ec;
        GId clsid;
        if (!reg && (ParseClassId(each[i], clsid) || !fs::is_regular_file(each[i], ec)))
            status = RemoveEntries(core, file, each[i]);
        else
            status = RegisterOne(core, file, each[i], reg);
    }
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
