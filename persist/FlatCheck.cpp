//===- persist/FlatCheck.cpp - Checks of flat maps and repository images ------===//
#include "kiv/persist/FlatCheck.h"

#include <cstdint>

#include "kiv/core/GId.h"
#include "kiv/persist/FlatBytes.h"

namespace {

// Id2Int at compile time, so the check of each map reads no guarded static.
constexpr uint32_t Tag(const char (&t)[5]) {
    // Each character goes through uint8_t first, so one above 127 cannot sign-extend over its
    // neighbours. The first character lands in the lowest byte, as Get32 reads it: "STR " gives
    // 0x20525453.
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// The result is false whatever the arguments, so a check can report and leave in one return. A
// null flaw means the caller wants only the verdict.
bool Fail(GFlaw *flaw, const char *reason, uint64_t offset) {
    if (flaw) {
        flaw->reason = reason;
        flaw->offset = static_cast<unsigned long>(offset);
    }
    return false;
}

// base: offset of bytes within the outermost checked block, so nested damage is located there.
bool CheckMap(const unsigned char *bytes, uint64_t size, uint64_t base, unsigned depth, GFlaw *flaw,
              FlatNotes *notes = nullptr) {
    using namespace Flat;
    // Comes before the two header words are read, since a shorter block may not hold them.
    if (size < kMapHeader)
        return Fail(flaw, "map shorter than its 8-byte header", base);
    uint64_t used = Get32(bytes);
    if (used != size)
        return Fail(flaw, "usedSize disagrees with the length", base);
    // Held in 64 bits so the table's size cannot wrap: 0x40000000 records need 2^32 bytes of
    // offsets, which 32 bits would see as 0 and let past the next test.
    uint64_t records = Get32(bytes + 4);
    uint64_t end = kMapHeader + 4 * records; // where the first record must start
    if (end > size)
        return Fail(flaw, "offset table past the end of the map", base + 4);
    const uint32_t kStr = Tag("STR "), kMap = Tag("DMAP");
    // The identifiers still to be noted, in a mask: once each is found (an entry's first
    // records, mostly), the rest of the records are not compared with them.
    uint32_t want[4] = {0, 0, 0, 0};
    unsigned pending = 0;
    if (notes) {
        for (unsigned k = 0; k < notes->n; ++k) {
            want[k] = notes->ids[k];
            pending |= 1u << k;
        }
    }
    for (uint64_t i = 0; i < records; ++i) {
        uint64_t entry = kMapHeader + 4 * i;
        uint64_t at = Get32(bytes + entry);
        // Each record must start exactly where the last one ended, which rules out gaps, overlaps
        // and reordering. With two records the first belongs at 8 + 4 * 2 = 16.
        if (at != end)
            return Fail(flaw, "record not where the one before it ends", base + entry);
        if (at + kRecordHeader > size)
            return Fail(flaw, "record header past the end of the map", base + at);
        const unsigned char *rec = bytes + at;
        if (pending) {
            uint32_t id = Get32(rec + kRecId);
            for (unsigned k = 0; k < 4; ++k)
                if ((pending >> k & 1) && id == want[k]) {
                    // Positions count from 1, so 0 is left to mean not found. Clearing the bit
                    // below makes the first record with an identifier win over later duplicates.
                    notes->first[k] = uint32_t(i + 1);
                    notes->at[k] = uint32_t(at);
                    pending &= ~(1u << k);
                }
        }
        if (Get32(rec + kRecDataOffset) != at + kRecordHeader)
            return Fail(flaw, "dataOffset not right after its record header",
                        base + at + kRecDataOffset);
        // At most 255 * (2^32 - 1), which fits easily in 64 bits. The subtraction below cannot go
        // under zero, because the record header was already found to end within size.
        uint64_t payload = uint64_t(rec[kRecElementSize]) * Get32(rec + kRecCount);
        uint64_t data = at + kRecordHeader;
        if (payload > size - data)
            return Fail(flaw, "payload past the end of the map", base + at + kRecCount);
        uint32_t type = Get32(rec + kRecType);
        // The empty payload is tested first; otherwise payload - 1 would index the byte before the
        // data.
        if (type == kStr && (payload == 0 || bytes[data + payload - 1] != 0))
            return Fail(flaw, "\"STR \" payload without its terminating zero", base + data);
        if (type == kMap) {
            if (rec[kRecElementSize] != 1)
                return Fail(flaw, "\"DMAP\" element size is not 1", base + at + kRecElementSize);
            // The outermost map has depth 0, so maps down to depth 64 pass, and one at depth 64
            // may not hold another.
            if (depth >= kMaxNesting)
                return Fail(flaw, "maps nested too deep", base + data);
            // A nested map is held to the same rules, with its payload length as its size. The
            // notes are not passed on, so only records of the outermost map are noted.
            if (!CheckMap(bytes + data, payload, base + data, depth + 1, flaw))
                return false;
        }
        end = data + payload;
    }
    // Catches bytes left over after the last record. A map without records passes only when it is
    // exactly 8 bytes long, as end then still stands at the header's end.
    if (end != used)
        return Fail(flaw, "usedSize disagrees with the end of the last record", base + end);
    return true;
}

} // namespace

bool CheckDataMap(const unsigned char *bytes, unsigned long size, GFlaw *flaw) {
    return CheckMap(bytes, size, 0, 0, flaw);
}

// Reads only the 16 header bytes; fileSize is the length of the whole file, against which
// entriesOffset is judged. An offset equal to fileSize passes, leaving room for no entries.
bool CheckRepositoryHeader(const unsigned char *header, unsigned long fileSize, GFlaw *flaw) {
    using Flat::Get32;
    if (fileSize < 16)
        return Fail(flaw, "file shorter than its 16-byte header", 0);
    if (Get32(header) != Id2Int("SUPP"))
        return Fail(flaw, "tag is not \"SUPP\"", 0);
    if (Get32(header + 4) != 16)
        return Fail(flaw, "headerSize is not 16", 4);
    uint32_t entriesOffset = Get32(header + 12);
    if (entriesOffset < 16)
        return Fail(flaw, "entriesOffset inside the header", 12);
    if (entriesOffset > fileSize)
        return Fail(flaw, "entriesOffset past the end of the file", 12);
    return true;
}

// Entries lie back to back, and an entry's length word is also the usedSize of its map, so the map
// check starts at that same word. Offsets reported in flaw are shifted by base, the place of bytes
// in the file.
bool CheckRepositoryEntries(const unsigned char *bytes, unsigned long size, unsigned long count,
                            unsigned long base, GFlaw *flaw) {
    uint64_t at = 0;
    for (unsigned long i = 0; i < count; ++i) {
        // at never passes size, since each length is held to what remains before it is added, so
        // this subtraction cannot wrap.
        if (size - at < 4)
            return Fail(flaw, "fewer entries in the file than entryCount", base + at);
        uint64_t length = Flat::Get32(bytes + at);
        if (length < Flat::kMapHeader)
            return Fail(flaw, "entry length below 8", base + at);
        if (length > size - at)
            return Fail(flaw, "entry reaches past the end of the file", base + at);
        if (!CheckMap(bytes + at, length, base + at, 0, flaw))
            return false;
        at += length;
    }
    return true;
}

// Checks the single entry at the start of bytes and notes where the wanted identifiers are. The
// noted offsets count from the entry's start, whereas flaw offsets include base. Notes may be
// partly filled when the check fails, so they count only after true.
bool CheckRepositoryEntry(const unsigned char *bytes, unsigned long size, unsigned long base,
                          GFlaw *flaw, FlatNotes &notes) {
    for (unsigned k = 0; k < 4; ++k)
        notes.first[k] = notes.at[k] = 0;
    // CheckMap's want array and mask have room for four identifiers.
    if (notes.n > 4)
        notes.n = 4;
    if (size < 4)
        return Fail(flaw, "fewer entries in the file than entryCount", base);
    uint64_t length = Flat::Get32(bytes);
    if (length < Flat::kMapHeader)
        return Fail(flaw, "entry length below 8", base);
    if (length > size)
        return Fail(flaw, "entry reaches past the end of the file", base);
    return CheckMap(bytes, length, base, 0, flaw, &notes);
}

bool CheckRepositoryImage(const unsigned char *bytes, unsigned long size, GFlaw *flaw) {
    if (size < 16)
        return Fail(flaw, "file shorter than its 16-byte header", 0);
    if (!CheckRepositoryHeader(bytes, size, flaw))
        return false;
    // The header check has put first between 16 and size, so the remaining length below cannot
    // wrap.
    uint32_t first = Flat::Get32(bytes + 12);
    return CheckRepositoryEntries(bytes + first, size - first, Flat::Get32(bytes + 8), first, flaw);
}
