//===- persist/GRepository.cpp - A repository file and its entries in memory --===//
#include "persist/GRepository.h"

#include <string>

#include "core/GId.h"
#include "persist/FileOps.h"
#include "persist/FlatBytes.h"
#include "persist/FlatCheck.h"
#include "platform/GFileOptions.h"
#include "platform/GMemory.h"
#include "platform/GSaveFile.h"

namespace {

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
        return Flaw(loadFlaw, "header cannot be read", 0);
    if (!CheckRepositoryHeader(bytes, info.fileSize, &loadFlaw))
        return false;
    Mem.Copy(&header, bytes, sizeof header);
    return true;
}

// The entry area is read whole and checked before a single entry is made from it.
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
    unsigned long size = info.fileSize - header.entriesOffset;
    unsigned char *bytes = static_cast<unsigned char *>(Mem.Alloc(size ? size : 1));
    if (!bytes)
        return Flaw(loadFlaw, "no memory for the entries", header.entriesOffset);
    unsigned long done = 0;
    bool ok = size == 0 || (file.Read(size, 1, bytes, &done) && done == 1);
    if (!ok)
        Flaw(loadFlaw, "entries cannot be read", header.entriesOffset);
    else
        ok =
            CheckRepositoryEntries(bytes, size, header.entryCount, header.entriesOffset, &loadFlaw);
    for (unsigned long i = 0, at = 0; ok && i < header.entryCount; ++i) {
        unsigned long length = Flat::Get32(bytes + at);
        GRepositoryEntry *e = new GRepositoryEntry;
        e->SetBuffer(bytes + at, length);
        AddPath(*e);
        entries->Append(e);
        at += length;
    }
    Mem.Free(bytes);
    return ok;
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
bool GRepository::WriteEntries(GSaveFile &to, const GRepositoryFileHeader &head) {
    const unsigned long kStage = 1ul << 20;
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
    auto put = [&](const void *bytes, unsigned long size) {
        if (used + size > kStage)
            flush();
        if (size > kStage) { // larger than the block: out on its own
            ok = ok && to.Write(bytes, size);
        } else {
            Mem.Copy(stage + used, bytes, size);
            used += size;
        }
    };
    put(&head, sizeof head);
    for (unsigned long i = 0; ok && i < entries->Size(); ++i) {
        GRepositoryEntry *e = (*entries)[i];
        put(e->GetBuffer(), e->GetBufferSize());
    }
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
    children = new Gtl::List<GRepositoryEntry *>;
    entries = new Gtl::List<GRepositoryEntry *>;
    loaded = false;
    return true;
}

bool GRepository::DestroyCoreMemory() {
    file.Close();
    if (entries) {
        while (entries->Size() != 0)
            delete entries->RemoveFront();
        delete entries;
        entries = nullptr;
    }
    delete children;
    children = nullptr;
    loaded = false;
    return true;
}

bool GRepository::IsPath(GRepositoryEntry &e) {
    return e.type == 1 || e.type == 2;
}

void GRepository::AddPath(GRepositoryEntry &e) {
    if (IsPath(e))
        children->Append(&e);
}

void GRepository::NukePath(GRepositoryEntry &e) {
    unsigned long pos = 0;
    GRepositoryEntry *dropped = nullptr;
    if (IsPath(e) && children->Search(&e, pos))
        children->Remove(pos, dropped);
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
Gtl::List<GRepositoryEntry *> *GRepository::GetChildren() {
    return children;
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
    if (!entries || i >= header.entryCount || i >= entries->Size())
        return nullptr;
    return (*entries)[i];
}

bool GRepository::operator+(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    for (unsigned long i = 0; i < entries->Size(); ++i) {
        GRepositoryEntry *stored = (*entries)[i];
        if (e == *stored) {
            *stored = e;
            return true;
        }
    }
    GRepositoryEntry *copy = new GRepositoryEntry;
    *copy = e;
    AddPath(*copy);
    entries->Append(copy);
    ++header.entryCount;
    return true;
}

bool GRepository::operator-(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    for (unsigned long i = 0; i < entries->Size(); ++i) {
        GRepositoryEntry *stored = (*entries)[i];
        if (e == *stored) {
            NukePath(*stored);
            entries->Remove(i, stored);
            delete stored; // may be e itself: e is not touched again
            --header.entryCount;
            return true;
        }
    }
    return false;
}

bool GRepository::operator==(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    for (unsigned long i = 0; i < entries->Size(); ++i)
        if (e == *(*entries)[i])
            return true;
    return false;
}

bool GRepository::operator=(GRepositoryEntry &e) {
    if (!loaded)
        return false;
    e.Reset();
    for (unsigned long i = 0; i < entries->Size(); ++i) {
        GRepositoryEntry *stored = (*entries)[i];
        if (e == *stored) {
            e = *stored;
            return true;
        }
    }
    return false;
}

GRepository &GRepository::operator=(GRepository &other) {
    if (&other == this || !loaded || !other.loaded)
        return *this;
    while (entries->Size() != 0)
        delete entries->RemoveFront();
    children->Reset();
    for (unsigned long i = 0; i < other.entries->Size(); ++i) {
        GRepositoryEntry *copy = new GRepositoryEntry;
        *copy = *(*other.entries)[i];
        entries->Append(copy);
        AddPath(*copy);
    }
    header.entryCount = uint32_t(entries->Size());
    readOnly = other.readOnly;
    return *this;
}
