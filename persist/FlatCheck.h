//===- persist/FlatCheck.h - Checks of flat maps and repository images -*- C++ -*-===//
// Bytes from files and other components pass these before anything reads through them. A
// sound map has the exact shape AddAttrib builds: records back to back after the offset table,
// each payload right behind its header, "STR " payloads ending in a zero, "DMAP" payloads sound
// maps themselves, and usedSize equal to both the length given and the end of the last record.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>

#include "kiv/persist/GFlaw.h"
#include "kiv/platform/KivApi.h"

// The tests and fuzzers call the two whole checks, hence KIV_INTERNAL.
// True when the size bytes at bytes form a sound map; otherwise false with the first damage in
// flaw (when flaw is not null), its offset counted from bytes.
KIV_INTERNAL bool CheckDataMap(const unsigned char *bytes, unsigned long size, GFlaw *flaw);

// True when the size bytes at bytes form a sound repository file: a header that passes the
// loader's checks, then entryCount sound maps from entriesOffset on. Offsets are file offsets.
KIV_INTERNAL bool CheckRepositoryImage(const unsigned char *bytes, unsigned long size, GFlaw *flaw);

// The two halves of CheckRepositoryImage, for the loader, which reads the header first.
// header: the first 16 bytes of a file of fileSize bytes (fileSize of 16 or more).
bool CheckRepositoryHeader(const unsigned char *header, unsigned long fileSize, GFlaw *flaw);
// count maps back to back in the size bytes at bytes, which start at file offset base.
bool CheckRepositoryEntries(const unsigned char *bytes, unsigned long size, unsigned long count,
                            unsigned long base, GFlaw *flaw);

// What a check of one map notes on the way, for the loader, which makes an entry of it: of the
// first record with each of the n identifiers in ids (n up to 4), its position in the offset
// table plus one (0 for none) and where it starts.
struct FlatNotes {
    const uint32_t *ids;
    unsigned n;
    uint32_t first[4];
    uint32_t at[4];
};
// CheckRepositoryEntries of one map, noting as it goes.
bool CheckRepositoryEntry(const unsigned char *bytes, unsigned long size, unsigned long base,
                          GFlaw *flaw, FlatNotes &notes);

// The lines on Output that making a loaded entry of the sound map at bytes writes (for a TYPE
// too short for a number, a PATH or MIME that is no text), with the notes its check took (of
// GRepositoryEntry's noted keys) and nothing made (persist/GRepositoryEntry.cpp).
void SayUnreadMembers(const unsigned char *bytes, const FlatNotes &notes);
