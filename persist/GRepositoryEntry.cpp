//===- persist/GRepositoryEntry.cpp - One record of a repository file ---------===//
#include "persist/GRepositoryEntry.h"

#include "core/GId.h"
#include "persist/GIntAttrib.h"
#include "persist/GStringAttrib.h"

namespace {
// The key list of every entry; a shared constant list, so it costs the entry no memory.
void KeyOnEntry(GSearchList &keys) {
    keys.Insert(Id2Int("TYPE"));
    keys.Insert(Id2Int("PATH"));
    keys.Insert(Id2Int("MIME"));
}
} // namespace

GRepositoryEntry::GRepositoryEntry(unsigned long kind, GString pathText, GString mimeText)
    : synced(false), type(uint32_t(kind)), path(pathText), mime(mimeText) {
    KeyOnEntry(GetSearchList());
}

GRepositoryEntry::GRepositoryEntry() : synced(false), type(0) {
    KeyOnEntry(GetSearchList());
}

GRepositoryEntry::GRepositoryEntry(const unsigned char *soundBytes, unsigned long size, SoundTag)
    : GDataMap(soundBytes, size), synced(true), type(0) {
    KeyOnEntry(GetSearchList());
    GRepositoryEntry::Set();
}

GRepositoryEntry::~GRepositoryEntry() {}

bool GRepositoryEntry::Reset() {
    GIntAttrib kind;
    kind.id = Id2Int("TYPE");
    kind.value = int32_t(type);
    GStringAttrib pathText, mimeText;
    pathText.id = Id2Int("PATH");
    pathText.value = path;
    mimeText.id = Id2Int("MIME");
    mimeText.value = mime;
    bool all = AddAttrib(kind);
    all = AddAttrib(pathText) && all;
    all = AddAttrib(mimeText) && all;
    synced = true;
    return all;
}

// A record the map lacks (foreign bytes) leaves the member at its constructor's value.
bool GRepositoryEntry::Set() {
    GIntAttrib kind;
    bool hasType = FindAttrib(&kind, Id2Int("TYPE"), SearchByIdCursor);
    type = hasType ? uint32_t(kind.value) : 0;
    GStringAttrib text;
    bool hasPath = FindAttrib(&text, Id2Int("PATH"), SearchByIdCursor);
    path = hasPath ? text.value : (const unsigned char *)"";
    bool hasMime = FindAttrib(&text, Id2Int("MIME"), SearchByIdCursor);
    mime = hasMime ? text.value : (const unsigned char *)"";
    return hasType && hasPath && hasMime;
}

unsigned char *GRepositoryEntry::GetBuffer() {
    if (!synced)
        Reset();
    return GDataMap::GetBuffer();
}

unsigned long GRepositoryEntry::GetBufferSize() {
    if (!synced)
        Reset();
    return GDataMap::GetBufferSize();
}

void GRepositoryEntry::SetBuffer(const unsigned char *bytes, unsigned long size) {
    GDataMap::SetBuffer(bytes, size);
    synced = true;
    Set();
}

GRepositoryEntry &GRepositoryEntry::operator=(GRepositoryEntry &other) {
    SetBuffer(other.GetBuffer(), other.GetBufferSize());
    return *this;
}
