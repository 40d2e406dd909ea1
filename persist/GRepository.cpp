//===- persist/GRepository.cpp - A repository file and its entries in memory --===//
#include "persist/GRepository.h"

#include <cstring>
#include <new>
#include <string>

#include "core/GId.h"
#include "persist/FileOps.h"
#include "persist/FlatBytes.h"
#include "persist/FlatCheck.h"
#include "persist/RepositoryStore.h"
#include "platform/GFileOptions.h"
#include "platform/GMemory.h"
#include "platform/GSaveFile.h"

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

} // namespace

GRepository::GRepository()
    : children(nullptr), entries(nullptr), header{0, 0, 0, 0}, loaded(false), readOnly(false) {}

GRepository::~GRepository() {
    if (loaded)
        Write();
    DestroyCoreMemory();
}

bool GRepository::Init(GString name, bool create, bool ro) {
    readOnly = ro;
    loadFlaw = GFlaw();
    DestroyCoreMemory(); // a repository loaded before is dropped, not leaked
    // A repository that will never be saved needs only to read its file, so one the user may
    // not write (a system-wide kiv.rep, say) still loads.
    bool opened = file.Open(name, ro ? (unsigned long)GFILE_READ_ONLY : 0ul);
    fileName = name;
    if (opened)
        return Load();
    if (FileOps::Exists(name.c_str()))
        return Flaw(loadFlaw, "file cannot be opened", 0); // and is never replaced
    if (!create)
        return Flaw(loadFlaw, "no such file", 0);
    // A file object of its own: one that was once told to create never forgets it, and `file`
    // must not create a missing file on a later Init without create.
    GFile maker;
    if (!maker.Open(name, GFILE_CREATE) || !maker.Close())
        return Flaw(loadFlaw, "file cannot be created", 0);
    header = GRepositoryFileHeader{Id2Int("SUPP"), 16, 0, 16};
    CreateCoreMemory();
    loaded = true;
    return true;
}

// Whatever fails, nothing loaded so far stays behind.
bool GRepository::Load() {
    CreateCoreMemory();
    bool ok = LoadHeader() && LoadDataMaps();
    bool closed = file.Close();
    if (ok && !closed)
        ok = Flaw(loadFlaw, "file cannot be closed", 0);
    if (!ok) {
        DestroyCoreMemory();
        header = GRepositoryFileHeader{0, 0, 0, 0};
        return false;
    }
    loaded = true;
    return true;
}

bool GRepository::LoadHeader() {
    GFileInfo info;
    if (!file.GetFileInfo(info))
        return Flaw(loadFlaw, "file cannot be measured", 0);
    if (info.fileSize < sizeof header)
        return Flaw(loadFlaw, "file shorter than its 16-byte header", 0);
    unsigned char bytes[sizeof header];
    unsigned long done = 0;
    if (!file.Read(sizeof bytes, 1, bytes, &done) || done != 1)
        return Flaw(loadFlaw, kFlawReadFailed, sizeof bytes);
    if (!CheckRepositoryHeader(bytes, info.fileSize, &loadFlaw))
        return false;
    Mem.Copy(&header, bytes, sizeof header);
    return true;
}

namespace {

// Reads the entry area front to back into blocks that are kept: the loaded entries' maps are
// the bytes read, in place. Reads never go past the end the header implies: each asks at most
// for what the entries still to come must hold at least (the one being read, then 8 bytes for
// every later one), so bytes after the last entry are never read. The first block is as large
// as the rest of the file (up to kBlock), so a file whose entries end where it ends is read
// into one block.
class EntryReader {
public:
    EntryReader(GFile &f, unsigned long start, unsigned long end, RepositoryStore &keep,
                GFlaw &flaw)
        : file(f), at(start), fileEnd(end), keep(keep), flaw(flaw) {}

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
        // A piece at a time: its entries are checked and made while it is still in the cache.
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
    static const unsigned long kBlock = 64ul << 20, kLeast = 256ul << 10, kPiece = 2048ul << 10;

    // A block for the rest of the file (within kBlock, at least n bytes), or failing that a
    // smaller one; the bytes read but not yet taken move into it. The store frees it.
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
    RepositoryStore &keep;
    GFlaw &flaw;
    unsigned char *block = nullptr;
    unsigned long capacity = 0, first = 0, have = 0; // have bytes from block + first are at
};

} // namespace

// Each entry is checked once, as it arrives, and made straight from the checked bytes; the
// flaws and their offsets are those a check of the whole area gives.
bool GRepository::LoadDataMaps() {
    if (header.entryCount == 0)
        return true;
    GFileInfo info;
    unsigned long pos = 0;
    if (!file.GetFileInfo(info) || info.fileSize < header.entriesOffset)
        return Flaw(loadFlaw, "file cannot be measured", 0);
    if (!file.CurrPos(pos) || pos != header.entriesOffset)
        if (!file.Seek(long(header.entriesOffset), GFILE_SEEK_BEGIN, nullptr))
            return Flaw(loadFlaw, "entries cannot be reached", header.entriesOffset);
    EntryReader in(file, header.entriesOffset, info.fileSize, *entries, loadFlaw);
    unsigned long count = header.entryCount;
    // Every entry takes 8 bytes or more, so no more than this many can be in the file.
    unsigned long fits = (info.fileSize - header.entriesOffset) / Flat::kMapHeader;
    FlatNotes notes = RepositoryStore::Notes();
    try {
        for (unsigned long i = 0; i < count; ++i) {
            unsigned long later = 8 * (count - i - 1);
            if (in.Left() < 4)
                return Flaw(loadFlaw, "fewer entries in the file than entryCount", in.At());
            if (!in.Need(4, 8 + later))
                return false;
            unsigned long length = Flat::Get32(in.Bytes());
            if (length < Flat::kMapHeader)
                return Flaw(loadFlaw, "entry length below 8", in.At());
            if (length > in.Left())
                return Flaw(loadFlaw, "entry reaches past the end of the file", in.At());
            if (!in.Need(length, length + later))
                return false;
            if (!CheckRepositoryEntry(in.Bytes(), length, in.At(), &loadFlaw, notes))
                return false;
            // Room for entries: first for as many as the header counts and the file can hold;
            // short of memory, in blocks that double, each no larger than what is left.
            unsigned long made = entries->Size(), left = count - i;
            unsigned long room = made ? made : (count < fits ? count : fits);
            if (room > left)
                room = left;
            if (!entries->Reserve(room) && (room <= 64 || !entries->Reserve(64)))
                return Flaw(loadFlaw, kFlawNoMemory, room * sizeof(GRepositoryEntry));
            GRepositoryEntry *e = entries->MakeLoaded(in.Bytes(), length, notes, PathKind);
            if (children && PathKind(*e))
                children->Append(e);
            in.Skip(length);
        }
    } catch (const std::bad_alloc &) {
        return Flaw(loadFlaw, kFlawNoMemory, in.Left());
    }
    return true;
}

bool GRepository::Write() {
    if (!loaded || readOnly)
        return false;
    file.Close();

    GRepositoryFileHeader out = header;
    out.entryCount = uint32_t(entries->Size());
    out.entriesOffset = sizeof header; // entries always follow the header directly

    // A new file beside the old one, put in its place only once it is whole and on the disk;
    // the save holds the writers' lock, so two saves of one file never interleave.
    GSaveFile save;
    if (!save.Begin(fileName) || !WriteEntries(save, out) || !save.Commit()) {
        save.Abandon();
        return false;
    }
    header = out;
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
    const unsigned long n = entries->Size(), kAhead = 8;
    for (unsigned long i = 0; ok && i < n; ++i) {
        // Each entry and its map's header is read once, in turn: asking for them some places
        // ahead keeps the walk from waiting on memory at every entry.
        if (i + 2 * kAhead < n)
            __builtin_prefetch((*entries)[i + 2 * kAhead]);
        if (i + kAhead < n)
            __builtin_prefetch(static_cast<GDataMap *>((*entries)[i + kAhead])->store);
        GRepositoryEntry *e = (*entries)[i];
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
    GString name(fileName);
    if (name.Size() != 0)
        Init(name, false, readOnly);
    return true;
}

bool GRepository::CreateCoreMemory() {
    DestroyLists();
    entries = std::make_unique<RepositoryStore>();
    loaded = false;
    return true;
}

bool GRepository::DestroyCoreMemory() {
    file.Close();
    DestroyLists();
    loaded = false;
    return true;
}

bool GRepository::IsPath(GRepositoryEntry &e) {
    return PathKind(e);
}

void GRepository::AddPath(GRepositoryEntry &e) {
    if (IsPath(e) && GetChildren())
        children->Append(&e);
}

void GRepository::NukePath(GRepositoryEntry &e) {
    unsigned long pos = 0;
    GRepositoryEntry *dropped = nullptr;
    if (IsPath(e) && GetChildren() && children->Search(&e, pos))
        children->Remove(pos, dropped);
}

// A new stored entry: at the end of the entries, and a child when its kind says so.
bool GRepository::Stored(GRepositoryEntry *e, bool loaded) {
    bool child = IsPath(*e);
    entries->Append(e, child, loaded);
    if (child && children)
        children->Append(e);
    return true;
}

// Out of both lists, then destroyed. The children list is searched by address whatever the
// entry's kind is now, so no pointer to a destroyed entry stays in it.
void GRepository::Unstored(long place) {
    GRepositoryEntry *e = entries->Entry(place), *dropped = nullptr;
    unsigned long pos = 0;
    if (children && children->Search(e, pos))
        children->Remove(pos, dropped);
    entries->Remove(place);
    --header.entryCount;
}

void GRepository::DestroyLists() {
    entries.reset();
    children.reset();
}

void GRepository::GetRepositoryFileHeader(GRepositoryFileHeader &out) {
    out = header;
}
GString GRepository::GetFileName() {
    return GString(file.GetFileInfo()->fileName);
}
unsigned long GRepository::GetEntries() {
    return header.entryCount;
}
// Built from the entries when first asked for: loads and registrations that nobody lists never
// pay for it.
Gtl::List<GRepositoryEntry *> *GRepository::GetChildren() {
    if (!entries)
        return nullptr;
    if (!children) {
        children = std::make_unique<Gtl::List<GRepositoryEntry *>>();
        entries->EachChild([this](GRepositoryEntry *e) { children->Append(e); });
    }
    return children.get();
}
void GRepository::SetReadOnly(bool on) {
    readOnly = on;
}
bool GRepository::ReadOnly() {
    return readOnly;
}
void GRepository::SetCreate(bool) {}
bool GRepository::Create() {
    return false;
}

GRepositoryEntry *GRepository::operator[](unsigned long i) {
    if (!entries || i >= header.entryCount)
        return nullptr;
    return entries->At(i);
}

bool GRepository::operator+(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    long place = entries->Find(e);
    if (place >= 0) {
        *entries->Entry(place) = e;
        entries->Changed(place);
        return true;
    }
    GRepositoryEntry *copy = new GRepositoryEntry;
    *copy = e;
    Stored(copy, false);
    ++header.entryCount;
    return true;
}

bool GRepository::operator-(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    long place = entries->Find(e);
    if (place < 0)
        return false;
    Unstored(place); // may be e itself: e is not touched again
    return true;
}

bool GRepository::operator==(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    return entries->Find(e) >= 0;
}

bool GRepository::operator=(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    long place = entries->Find(e);
    if (place < 0)
        return false;
    e = *entries->Entry(place);
    return true;
}

const unsigned char *GRepository::FindComponentImage(const GId &clsid) {
    return loaded ? entries->ComponentImage(clsid) : nullptr;
}

uint64_t GRepository::LookupStamp() {
    return loaded ? entries->Stamp() : 0;
}

GRepository &GRepository::operator=(GRepository &other) {
    if (&other == this || !loaded || !other.loaded)
        return *this;
    entries->Clear();
    if (children)
        children->Reset();
    for (unsigned long i = 0; i < other.entries->Size(); ++i) {
        GRepositoryEntry *copy = new GRepositoryEntry;
        *copy = *other.entries->Peek(i);
        Stored(copy, false);
    }
    header.entryCount = uint32_t(entries->Size());
    readOnly = other.readOnly;
    return *this;
}
