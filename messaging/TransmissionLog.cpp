//===- messaging/TransmissionLog.cpp - Transmissions kept as bytes -----------===//
#include "messaging/TransmissionLog.h"

#include <cstring>

void TransmissionLog::Append(GTransmission &t) {
    Header h{t.type, t.code, uint32_t(t.data.GetBufferSize())};
    Reserve(sizeof h + h.size);
    std::memcpy(bytes.get() + used, &h, sizeof h);
    std::memcpy(bytes.get() + used + sizeof h, t.data.GetBuffer(), h.size);
    used += sizeof h + h.size;
    ++count;
}

TransmissionLog::Header TransmissionLog::HeaderAt(unsigned long at) const {
    Header h;
    std::memcpy(&h, bytes.get() + at, sizeof h); // records are not aligned
    return h;
}

void TransmissionLog::Reserve(unsigned long more) {
    if (used + more <= capacity)
        return;
    // Doubling: a steady stream of transmissions stops allocating after a few turns.
    unsigned long grown = capacity ? capacity : 1024;
    while (grown < used + more)
        grown *= 2;
    std::unique_ptr<unsigned char[]> fresh(new unsigned char[grown]);
    if (used)
        std::memcpy(fresh.get(), bytes.get(), used);
    bytes = std::move(fresh);
    capacity = grown;
}
