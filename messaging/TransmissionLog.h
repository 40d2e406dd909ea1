//===- messaging/TransmissionLog.h - Transmissions kept as bytes -*- C++ -*-===//
// What the hub and the threaded receivers hold between a transmission's arrival and its
// delivery: each one's kind, code and flat map bytes appended to one private buffer, so
// keeping one allocates nothing once the buffer has held as much before. Each is rebuilt into
// a transmission of its own on the thread that delivers it, which makes and frees its map.
// Not part of the add-on contract: the hub and the receivers reach it through a pointer.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <memory>

#include "messaging/GTransmission.h"

class TransmissionLog {
public:
    TransmissionLog() = default;
    TransmissionLog(const TransmissionLog &) = delete;
    TransmissionLog &operator=(const TransmissionLog &) = delete;

    // Keeps t's kind, code and map bytes; t is not changed.
    void Append(GTransmission &t);
    unsigned long Count() const { return count; }
    // Forgets every record; the buffer stays for the next ones.
    void Clear() {
        used = 0;
        count = 0;
    }

    // Rebuilds the records in the order appended, one at a time, and hands each to deliver,
    // which answers whether to go on. A record's map is checked as it is rebuilt: one that was
    // damaged when it was appended arrives empty, as a copy of it always has.
    template <class Deliver> void Replay(Deliver &&deliver) {
        unsigned long at = 0;
        for (unsigned long i = 0; i < count; ++i) {
            Header h = HeaderAt(at);
            GTransmission t(h.type, h.code, bytes.get() + at + sizeof(Header), h.size);
            at += sizeof(Header) + h.size;
            if (!deliver(t))
                return;
        }
    }

private:
    struct Header {
        uint32_t type;
        uint32_t code;
        uint32_t size;
    };
    Header HeaderAt(unsigned long at) const;
    void Reserve(unsigned long more);

    std::unique_ptr<unsigned char[]> bytes;
    unsigned long capacity = 0;
    unsigned long used = 0;
    unsigned long count = 0;
};
