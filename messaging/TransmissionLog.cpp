//===- messaging/TransmissionLog.cpp - Transmissions kept as bytes -----------===//
#include "kiv/messaging/TransmissionLog.h"

#include <cstring>

// The bytes are read in place: asking the map for its buffer would count as handing it out,
// and the caller's map would lose its marks for nothing.
bool TransmissionLog::Append(GTransmission &t) {
    const GDataMap &m = t.data;
    Header h{t.type, t.code, m.Used(), uint32_t(m.Flags() & GDataMap::kMarks)};
    if (!Reserve(sizeof h + h.size))
        return false;
    std::memcpy(bytes.get() + used, &h, sizeof h);
    std::memcpy(bytes.get() + used + sizeof h, m.Bytes(), h.size);
    used += sizeof h + h.size;
    ++count;
    return true;
}

// Nothing but this log writes its bytes, so marks taken with them still hold, as they do
// for a map copied from a sound one.
void TransmissionLog::Refill(GDataMap &map, const unsigned char *bytes, const Header &h) {
    if (!(h.marks & GDataMap::kKnownSound))
        map.SetBuffer(bytes, h.size);
    else if (!map.CopyIn(bytes, h.size, h.marks))
        map.MakeEmpty(); // out of memory, as a failed check leaves it
}

bool TransmissionLog::Reserve(unsigned long more) {
    if (used + more <= capacity)
        return true;
    // Doubling: a steady stream of transmissions stops allocating after a few turns.
    unsigned long grown = capacity ? capacity : 1024;
    while (grown < used + more)
        grown *= 2;
    std::unique_ptr<unsigned char[]> fresh(new (std::nothrow) unsigned char[grown]);
    if (!fresh)
        return false;
    if (used)
        std::memcpy(fresh.get(), bytes.get(), used);
    bytes = std::move(fresh);
    capacity = grown;
    return true;
}
