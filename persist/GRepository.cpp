//===- persist/GRepository.cpp - A repository file and its entries in memory --===//
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GRepositoryBytes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kiv/core/GId.h"
#include "kiv/persist/FileOps.h"
#include "kiv/persist/FlatBytes.h"
#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/RepositoryStore.h"
#include "kiv/platform/GFileOptions.h"
#include "kiv/platform/GMemory.h"
#include "kiv/platform/GSaveFile.h"

namespace {

// The kinds of entry that are children of the repository.
bool PathKind(const GRepositoryEntry &e) {
    return e.type == 1 || e.type == 2;
}

bool Flaw(GFlaw &flaw, const char *reason, unsigned long offset) {
    flaw.reason = reason;
    flaw.offset = offset;
    return false;
}

// Opens an existing file to load it: 1 when open, 0 when nothing is there, -1 with the flaw.
// Loading only reads: a save writes a new file beside this one. So a repository the user may
// read but not write (a shared one, on a read-only mount) still loads.
int OpenToLoad(const GString &name, GFile &file, GFlaw &flaw) {
    int kind = FileOps::ProbeRegular(name.c_str());
    if (kind == -1) {
        Flaw(flaw, kFlawNotRegular, 0); // and is never replaced
        return -1;
    }
    if (kind == 0) {
        errno = 0;
        if (file.Open(name, GFILE_READ_ONLY))
            return 1;
        kind = errno ? errno : EIO;
    }
    if (kind == ENOENT)
        return 0;
    Flaw(flaw, kFlawOpenFailed, static_cast<unsigned long>(kind));
    return -1;
}

// The 16-byte header of the open file, checked.
bool ReadHeader(GFile &file, GRepositoryFileHeader &header, GFlaw &flaw) {
    GFileInfo info;
    if (!file.GetFileInfo(info))
        return Flaw(flaw, "file cannot be measured", 0);
    if (info.fileSize < sizeof header)
        return Flaw(flaw, "file shorter than its 16-byte header", 0);
    unsigned char bytes[sizeof header];
    unsigned long done = 0;
    if (!file.Read(sizeof bytes, 1, bytes, &done) || done != 1)
        return Flaw(flaw, kFlawReadFailed, sizeof bytes);
    if (!CheckRepositoryHeader(bytes, info.fileSize, &flaw))
        return false;
    Mem.Copy(&header, bytes, sizeof header);
    return true;
}

} // namespace

// What a repository keeps: private, so it may change without moving anything add-ons see.
struct GRepository::Fields {
    GString fileName;
    // Made when GetChildren first asks (or AddPath, NukePath); kept up to date from then on.
    Gtl::List<GRepositoryEntry *> *children = nullptr;
    // The entries in stored order with an index by class id.
    RepositoryStore *entries = nullptr;
    GRepositoryFileHeader header{0, 0, 0, 0};
    bool loaded = false;
    GFile file;
    bool readOnly = false;
    GRepository::SaveOutcome lastSave = GRepository::kSaveNone;
    bool saveFailed = false; // the last Write failed and nothing changed since
    GFlaw loadFlaw;
};

GRepository::GRepository() : d(std::make_unique<Fields>()) {}

const GFlaw &GRepository::GetLoadFlaw() const {
    return d->loadFlaw;
}

GRepository::SaveOutcome GRepository::LastSave() const {
    return d->lastSave;
}

// The save on destruction, unless the last save failed and was told: nothing writes the
// file again behind that report.
GRepository::~GRepository() {
    if (d->loaded && !d->saveFailed)
        Write();
    DestroyCoreMemory();
}

bool GRepository::Init(GString name, bool create, bool ro) {
    d->readOnly = ro;
    d->loadFlaw = GFlaw();
    d->saveFailed = false;
    DestroyCoreMemory(); // a repository loaded before is dropped, not leaked
    d->fileName = name;
    int opened = OpenToLoad(name, d->file, d->loadFlaw);
    if (opened > 0)
        return Load();
    if (opened < 0)
        return false;
    if (!create)
        return Flaw(d->loadFlaw, kFlawNoFile, 0);
    // A file object of its own: one that was once told to create never forgets it, and `file`
    // must not create a missing file on a later Init without create.
    GFile maker;
    if (!maker.Open(name, GFILE_CREATE))
        return Flaw(d->loadFlaw, "file cannot be created", 0);
    if (!maker.Close()) {
        ::unlink(name.c_str()); // ours, made just now: no empty file stays behind
        return Flaw(d->loadFlaw, "file cannot be created", 0);
    }
    d->header = GRepositoryFileHeader{Id2Int("SUPP"), 16, 0, 16};
    CreateCoreMemory();
    d->loaded = true;
    return true;
}

// What was read stays checked, but a file the system cannot close is no file to trust a
// save's old copy to: an I/O failure, said as one.
namespace {
bool CloseLoaded(GFile &file, bool ok, GFlaw &flaw) {
    errno = 0;
    bool closed = file.Close();
    const int closeError = errno ? errno : EIO;
    if (ok && !closed)
        return Flaw(flaw, kFlawCloseFailed, static_cast<unsigned long>(closeError));
    return ok;
}
} // namespace

// Whatever fails, nothing loaded so far stays behind.
bool GRepository::Load() {
    CreateCoreMemory();
    bool ok = LoadHeader() && LoadDataMaps();
    ok = CloseLoaded(d->file, ok, d->loadFlaw);
    if (!ok) {
        DestroyCoreMemory();
        d->header = GRepositoryFileHeader{0, 0, 0, 0};
        return false;
    }
    d->loaded = true;
    return true;
}

bool GRepository::LoadHeader() {
    return ReadHeader(d->file, d->header, d->loadFlaw);
}

namespace {

// Reads the entry area front to back into blocks that are kept: the loaded entries' maps are
// the bytes read, in place. Reads never go past the end the header implies: each asks at most
// for what the entries still to come must hold at least (the one being read, then 8 bytes for
// every later one), so bytes after the last entry are never read. The first block is as large
// as the rest of the file (up to kBlock), so a file whose entries end where it ends is read
// into one block.
template <class Keeper> class EntryReader {
public:
    EntryReader(GFile &f, unsigned long start, unsigned long end, Keeper &store, GFlaw &flawOut)
        : file(f), at(start), fileEnd(end), keep(store), flaw(flawOut) {}

    // Makes the n bytes from at() readable at Bytes(); least is how many bytes from at() the
    // entries still to come hold at the least (n or more). False with a resource flaw.
    bool Need(unsigned long n, unsigned long least) {
        if (have >= n)
            return true;
        if (capacity - first < n && !NewBlock(n))
            return false;
        unsigned long want = least < fileEnd - at ? least : fileEnd - at;
        if (want > capacity - first)
            want = capacity - first;
        // A piece at a time: its entries are checked and made while it is still in the cache,
        // small enough to stay in a core's own cache beside the entries being written.
        if (want - have > kPiece)
            want = n > have + kPiece ? n : have + kPiece;
        unsigned long size = want - have, done = 0;
        if (!file.Read(size, 1, block + first + have, &done) || done != 1)
            return Flaw(flaw, kFlawReadFailed, size);
        have = want;
        return true;
    }
    unsigned char *Bytes() const { return block + first; }
    unsigned long At() const { return at; }
    unsigned long Left() const { return fileEnd - at; }
    void Skip(unsigned long n) {
        at += n;
        first += n;
        have -= n;
    }

private:
    static const unsigned long kBlock = 64ul << 20, kLeast = 256ul << 10, kPiece = 256ul << 10;

    // A block for the rest of the file (within kBlock, at least n bytes), or failing that a
    // smaller one; the bytes read but not yet taken move into it. The keeper frees it.
    bool NewBlock(unsigned long n) {
        unsigned long size = Left() < kBlock ? Left() : kBlock;
        if (size < n)
            size = n;
        unsigned char *fresh = static_cast<unsigned char *>(Mem.Alloc(size));
        if (!fresh && size > n) {
            size = n > kLeast ? n : kLeast;
            fresh = static_cast<unsigned char *>(Mem.Alloc(size));
        }
        if (!fresh || !keep.KeepArea(fresh))
            return Flaw(flaw, kFlawNoMemory, size);
        RepositoryStore::AdviseLarge(fresh, size);
        if (have)
            Mem.Copy(fresh, block + first, have);
        block = fresh;
        capacity = size;
        first = 0;
        return true;
    }

    GFile &file;
    unsigned long at, fileEnd; // file offsets: the next unconsumed byte, the end of the file
    Keeper &keep;
    GFlaw &flaw;
    unsigned char *block = nullptr;
    unsigned long capacity = 0, first = 0, have = 0; // have bytes from block + first are at
};

// Each entry is checked once, as it arrives, and handed to make (the sound map's bytes, their
// size, what the check noted, the entry's number, and how many entries the header counts and
// the file can hold), which answers false with a flaw of its own; the flaws and their offsets
// are those a check of the whole area gives.
template <class Keeper, class Make>
bool ReadEntries(GFile &file, const GRepositoryFileHeader &header, Keeper &keep, GFlaw &flaw,
                 Make make) {
    if (header.entryCount == 0)
        return true;
    GFileInfo info;
    unsigned long pos = 0;
    if (!file.GetFileInfo(info) || info.fileSize < header.entriesOffset)
        return Flaw(flaw, "file cannot be measured", 0);
    if (!file.CurrPos(pos) || pos != header.entriesOffset)
        if (!file.Seek(long(header.entriesOffset), GFILE_SEEK_BEGIN, nullptr))
            return Flaw(flaw, "entries cannot be reached", header.entriesOffset);
    EntryReader<Keeper> in(file, header.entriesOffset, info.fileSize, keep, flaw);
    unsigned long count = header.entryCount;
    // Every entry takes 8 bytes or more, so no more than this many can be in the file.
    unsigned long fits = (info.fileSize - header.entriesOffset) / Flat::kMapHeader;
    FlatNotes notes = RepositoryStore::Notes();
    try {
        for (unsigned long i = 0; i < count; ++i) {
            unsigned long later = 8 * (count - i - 1);
            if (in.Left() < 4)
                return Flaw(flaw, "fewer entries in the file than entryCount", in.At());
            if (!in.Need(4, 8 + later))
                return false;
            unsigned long length = Flat::Get32(in.Bytes());
            if (length < Flat::kMapHeader)
                return Flaw(flaw, "entry length below 8", in.At());
            if (length > in.Left())
                return Flaw(flaw, "entry reaches past the end of the file", in.At());
            if (!in.Need(length, length + later))
                return false;
            if (!CheckRepositoryEntry(in.Bytes(), length, in.At(), &flaw, notes))
                return false;
            if (!make(in.Bytes(), length, notes, i, count < fits ? count : fits))
                return false;
            in.Skip(length);
        }
    } catch (const std::bad_alloc &) {
        return Flaw(flaw, kFlawNoMemory, in.Left());
    }
    return true;
}

} // namespace

bool GRepository::LoadDataMaps() {
    auto make = [this](unsigned char *bytes, unsigned long length, const FlatNotes &notes,
                       unsigned long i, unsigned long counted) {
        // Room for entries: first for as many as the header counts and the file can hold;
        // short of memory, in blocks that double, each no larger than what is left.
        unsigned long made = d->entries->Size(), left = d->header.entryCount - i;
        unsigned long room = made ? made : counted;
        if (room > left)
            room = left;
        if (!d->entries->Reserve(room) && (room <= 64 || !d->entries->Reserve(64)))
            return Flaw(d->loadFlaw, kFlawNoMemory, room * sizeof(GRepositoryEntry));
        GRepositoryEntry *e = d->entries->MakeLoaded(bytes, length, notes, PathKind);
        if (d->children && PathKind(*e))
            d->children->Append(e);
        return true;
    };
    return ReadEntries(d->file, d->header, *d->entries, d->loadFlaw, make);
}

// What GRepositoryBytes keeps; the loader's keeper of the blocks it reads into.
struct GRepositoryBytes::Fields {
    std::vector<unsigned char *> areas;
    std::vector<const unsigned char *> starts;
    GFlaw flaw;

    ~Fields() { Release(); }
    void Release() {
        for (unsigned char *block : areas)
            Mem.Free(block);
        areas.clear();
        starts.clear();
        starts.shrink_to_fit();
    }
    bool KeepArea(unsigned char *block) { return RepositoryStore::KeepBlock(areas, block); }
};

GRepositoryBytes::GRepositoryBytes() : d(std::make_unique<Fields>()) {}

GRepositoryBytes::~GRepositoryBytes() = default;

const GFlaw &GRepositoryBytes::GetLoadFlaw() const {
    return d->flaw;
}

unsigned long GRepositoryBytes::GetEntries() const {
    return d->starts.size();
}

const unsigned char *GRepositoryBytes::GetEntry(unsigned long i) const {
    return i < d->starts.size() ? d->starts[i] : nullptr;
}

bool GRepositoryBytes::Load(GString name) {
    d->Release();
    d->flaw = GFlaw();
    GFile file;
    int opened = OpenToLoad(name, file, d->flaw);
    if (opened == 0)
        return Flaw(d->flaw, kFlawNoFile, 0);
    if (opened < 0)
        return false;
    GRepositoryFileHeader header{0, 0, 0, 0};
    auto make = [this](unsigned char *bytes, unsigned long, const FlatNotes &notes, unsigned long i,
                       unsigned long counted) {
        if (i == 0)
            d->starts.reserve(counted);
        d->starts.push_back(bytes);
        SayUnreadMembers(bytes, notes); // the lines a loaded entry would write
        return true;
    };
    bool ok = ReadHeader(file, header, d->flaw) && ReadEntries(file, header, *d, d->flaw, make);
    ok = CloseLoaded(file, ok, d->flaw);
    if (!ok)
        d->Release();
    return ok;
}

bool GRepository::Write() {
    if (!d->loaded || d->readOnly)
        return false;
    d->file.Close();

    GRepositoryFileHeader out = d->header;
    out.entryCount = uint32_t(d->entries->Size());
    out.entriesOffset = sizeof d->header; // entries always follow the header directly

    // A new file beside the old one, put in its place only once it is whole and on the disk;
    // the save holds the writers' lock, so two saves of one file never interleave.
    GSaveFile save;
    if (!save.Begin(d->fileName) || !WriteEntries(save, out) || !save.Commit()) {
        bool replaced = save.Replaced();
        save.Abandon();
        if (replaced)
            d->header = out; // the file holds these entries now, though maybe not on the disk
        d->lastSave = replaced ? kSaveNotDurable : kSaveLeft;
        d->saveFailed = true;
        return false;
    }
    d->header = out;
    d->lastSave = kSaveDone;
    d->saveFailed = false;
    return true;
}

// The entries go out through a staging block of 1 MB: few writes, and no copy of the whole file.
// Entries whose bytes lie one right after the other (loaded ones the file's order keeps) go
// out as one run, straight from where they lie once the run is large.
bool GRepository::WriteEntries(GSaveFile &to, const GRepositoryFileHeader &head) {
    const unsigned long kStage = 1ul << 20, kDirect = 64ul << 10;
    unsigned char *stage = static_cast<unsigned char *>(Mem.Alloc(kStage));
    if (!stage)
        return false;
    unsigned long used = 0;
    bool ok = true;
    auto flush = [&] {
        if (used)
            ok = ok && to.Write(stage, used);
        used = 0;
    };
    auto put = [&](const unsigned char *bytes, unsigned long size) {
        if (used + size > kStage || size >= kDirect)
            flush();
        if (size >= kDirect) {
            ok = ok && to.Write(bytes, size);
        } else {
            Mem.Copy(stage + used, bytes, size);
            used += size;
        }
    };
    put(reinterpret_cast<const unsigned char *>(&head), sizeof head);
    const unsigned char *run = nullptr;
    unsigned long runSize = 0;
    const unsigned long n = d->entries->Size(), kAhead = 8;
    for (unsigned long i = 0; ok && i < n; ++i) {
        // Each entry and its map's header is read once, in turn: asking for them some places
        // ahead keeps the walk from waiting on memory at every entry.
        if (i + 2 * kAhead < n)
            __builtin_prefetch((*d->entries)[i + 2 * kAhead]);
        if (i + kAhead < n)
            __builtin_prefetch(static_cast<GDataMap *>((*d->entries)[i + kAhead])->Bytes());
        GRepositoryEntry *e = (*d->entries)[i];
        const unsigned char *bytes = e->GetBuffer();
        unsigned long size = e->GetBufferSize();
        // Each entry's bytes stay where they are while later entries are asked for theirs.
        if (run && bytes == run + runSize) {
            runSize += size;
            continue;
        }
        if (run)
            put(run, runSize);
        run = bytes;
        runSize = size;
    }
    if (ok && run)
        put(run, runSize);
    flush();
    Mem.Free(stage);
    return ok;
}

bool GRepository::Reset(bool release) {
    if (!Write())
        return false;
    DestroyCoreMemory();
    if (release)
        return true;
    GString name(d->fileName);
    if (name.Size() != 0)
        Init(name, false, d->readOnly);
    return true;
}

bool GRepository::CreateCoreMemory() {
    DestroyLists();
    d->entries = new RepositoryStore;
    d->loaded = false;
    return true;
}

bool GRepository::DestroyCoreMemory() {
    d->file.Close();
    DestroyLists();
    d->loaded = false;
    return true;
}

bool GRepository::IsPath(GRepositoryEntry &e) {
    return PathKind(e);
}

void GRepository::AddPath(GRepositoryEntry &e) {
    if (IsPath(e) && GetChildren())
        d->children->Append(&e);
}

void GRepository::NukePath(GRepositoryEntry &e) {
    unsigned long pos = 0;
    GRepositoryEntry *dropped = nullptr;
    if (IsPath(e) && GetChildren() && d->children->Search(&e, pos))
        d->children->Remove(pos, dropped);
}

// A new stored entry: at the end of the entries, and a child when its kind says so.
bool GRepository::Stored(GRepositoryEntry *e, bool wasLoaded) {
    bool child = IsPath(*e);
    d->entries->Append(e, child, wasLoaded);
    if (child && d->children)
        d->children->Append(e);
    return true;
}

// Out of both lists, then destroyed. The children list is searched by address whatever the
// entry's kind is now, so no pointer to a destroyed entry stays in it.
void GRepository::Unstored(long place) {
    GRepositoryEntry *e = d->entries->Entry(place), *dropped = nullptr;
    unsigned long pos = 0;
    if (d->children && d->children->Search(e, pos))
        d->children->Remove(pos, dropped);
    d->entries->Remove(place);
    --d->header.entryCount;
}

void GRepository::DestroyLists() {
    delete d->entries;
    d->entries = nullptr;
    delete d->children;
    d->children = nullptr;
}

void GRepository::GetRepositoryFileHeader(GRepositoryFileHeader &out) {
    out = d->header;
}
GString GRepository::GetFileName() {
    return d->fileName;
}
unsigned long GRepository::GetEntries() {
    return d->header.entryCount;
}
// Built from the entries when first asked for: loads and registrations that nobody lists never
// pay for it.
Gtl::List<GRepositoryEntry *> *GRepository::GetChildren() {
    if (!d->entries)
        return nullptr;
    if (!d->children) {
        d->children = new Gtl::List<GRepositoryEntry *>;
        d->entries->EachChild([this](GRepositoryEntry *e) { d->children->Append(e); });
    }
    return d->children;
}
void GRepository::SetReadOnly(bool on) {
    d->readOnly = on;
}
bool GRepository::ReadOnly() {
    return d->readOnly;
}
void GRepository::SetCreate(bool) {}
bool GRepository::Create() {
    return false;
}

GRepositoryEntry *GRepository::operator[](unsigned long i) {
    if (!d->entries || i >= d->header.entryCount)
        return nullptr;
    return d->entries->At(i);
}

bool GRepository::operator+(GRepositoryEntry &e) {
    if (!d->loaded)
        return false;
    d->saveFailed = false; // a change the failed save did not carry: the normal road again
    e.Reset();
    long place = d->entries->Find(e);
    if (place >= 0) {
        *d->entries->Entry(place) = e;
        d->entries->Changed(place);
        return true;
    }
    GRepositoryEntry *copy = new GRepositoryEntry;
    *copy = e;
    Stored(copy, false);
    ++d->header.entryCount;
    return true;
}

bool GRepository::operator-(GRepositoryEntry &e) {
    if (!d->loaded)
        return false;
    e.Reset();
    long place = d->entries->Find(e);
    if (place < 0)
        return false;
    d->saveFailed = false;
    Unstored(place); // may be e itself: e is not touched again
    return true;
}

bool GRepository::operator==(GRepositoryEntry &e) {
    if (!d->loaded)
        return false;
    e.Reset();
    return d->entries->Find(e) >= 0;
}

bool GRepository::operator=(GRepositoryEntry &e) {
    if (!d->loaded)
        return false;
    e.Reset();
    long place = d->entries->Find(e);
    if (place < 0)
        return false;
    e = *d->entries->Entry(place);
    return true;
}

const unsigned char *GRepository::FindComponentImage(const GId &clsid) {
    return d->loaded ? d->entries->ComponentImage(clsid) : nullptr;
}

uint64_t GRepository::LookupStamp() {
    return d->loaded ? d->entries->Stamp() : 0;
}

GRepository &GRepository::operator=(GRepository &other) {
    if (&other == this || !d->loaded || !other.d->loaded)
        return *this;
    d->saveFailed = false;
    d->entries->Clear();
    if (d->children)
        d->children->Reset();
    for (unsigned long i = 0; i < other.d->entries->Size(); ++i) {
        GRepositoryEntry *copy = new GRepositoryEntry;
        *copy = *other.d->entries->Peek(i);
        Stored(copy, false);
    }
    d->header.entryCount = uint32_t(d->entries->Size());
    d->readOnly = other.d->readOnly;
    return *this;
}
