//===- persist/GRepositoryEntry.cpp - One record of a repository file ---------===//
#include "kiv/persist/GRepositoryEntry.h"

#include <cstring>

#include "kiv/core/GId.h"
#include "kiv/persist/FlatBytes.h"
#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/platform/GMemory.h"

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

GRepositoryEntry::GRepositoryEntry(unsigned char *soundBytes, unsigned long size,
                                   const FlatNotes &notes, void *stringRoom)
    : GDataMap(soundBytes, size), synced(true), type(0), path(stringRoom, GString::kPlaced),
      mime(static_cast<unsigned char *>(stringRoom) + GString::kPlacedRoom, GString::kPlaced) {
    GetSearchList().TakeStandard(3); // as KeyOnEntry, without its three searches
    SetSound(soundBytes, notes);
}

// What Set() reads, with the same texts on the output and the id cursor where its three
// searches leave it, from the records the check of bytes (this entry's map) noted, with
// nothing handed out.
void GRepositoryEntry::SetSound(const unsigned char *bytes, const FlatNotes &notes) {
    const char kRefused[] = "Could not reset the data structure.";
    auto payload = [&](int k, const unsigned char *&data, unsigned long &size) {
        if (!notes.first[k])
            return false;
        const unsigned char *rec = bytes + notes.at[k];
        data = bytes + Flat::Get32(rec + Flat::kRecDataOffset);
        size = static_cast<unsigned long>(rec[Flat::kRecElementSize]) *
               Flat::Get32(rec + Flat::kRecCount);
        return true;
    };
    const unsigned char *data = nullptr;
    unsigned long size = 0;
    type = 0;
    if (payload(0, data, size)) {
        int32_t value;
        if (size >= sizeof value) {
            std::memcpy(&value, data, sizeof value);
            type = uint32_t(value);
        } else {
            Output << kRefused;
        }
    }
    GString *texts[2] = {&path, &mime};
    for (int k = 1; k < 3; ++k) {
        if (!payload(k, data, size))
            continue; // the string stays empty
        if (size && data[0] == 0)
            continue; // an empty text over a string just made
        if (size && std::memchr(data, 0, size))
            *texts[k - 1] = data;
        else
            Output << kRefused;
    }
    PlaceIdCursor(notes.first[2] ? notes.first[2] - 1 : 0);
}

// SetSound's lines, and only those: the same tests of the same noted records.
void SayUnreadMembers(const unsigned char *bytes, const FlatNotes &notes) {
    const char kRefused[] = "Could not reset the data structure.";
    for (int k = 0; k < 3; ++k) {
        if (!notes.first[k])
            continue;
        const unsigned char *rec = bytes + notes.at[k];
        const unsigned char *data = bytes + Flat::Get32(rec + Flat::kRecDataOffset);
        unsigned long size = static_cast<unsigned long>(rec[Flat::kRecElementSize]) *
                             Flat::Get32(rec + Flat::kRecCount);
        bool read = k == 0 ? size >= sizeof(int32_t)
                           : (size && data[0] == 0) || (size && std::memchr(data, 0, size));
        if (!read)
            Output << kRefused;
    }
}

const uint32_t GRepositoryEntry::kNotedKeys[3] = {Id2Int("TYPE"), Id2Int("PATH"), Id2Int("MIME")};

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
    path = hasPath ? text.value : reinterpret_cast<const unsigned char *>("");
    bool hasMime = FindAttrib(&text, Id2Int("MIME"), SearchByIdCursor);
    mime = hasMime ? text.value : reinterpret_cast<const unsigned char *>("");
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
