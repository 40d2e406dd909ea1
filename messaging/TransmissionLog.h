//===- messaging/TransmissionLog.h - Transmissions kept as bytes -*- C++ -*-===//
// What the hub and the threaded receivers hold between a transmission's arrival and its
// delivery: each one's kind, code and flat map bytes appended to one private buffer, so
// keeping one allocates nothing once the buffer has held as much before. Each is rebuilt into
// a transmission of its own on the thread that delivers it, which makes and frees its map.
// Not part of the add-on contract: the hub and the receivers reach it through a pointer.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "kiv/messaging/GTransmission.h"

// The transmission a replay rebuilds records into. Kept from one replay to the next by a
// replayer that goes through few records at a time (the hub, once a turn), so a small map's
// block is made once rather than once a turn.
class TransmissionRoom {
public:
    TransmissionRoom() = default;
    TransmissionRoom(const TransmissionRoom &) = delete;
    TransmissionRoom &operator=(const TransmissionRoom &) = delete;
    ~TransmissionRoom() { Empty(); }

private:
    friend class TransmissionLog;
    void Empty() {
        if (t)
            t->~GTransmission();
        t = nullptr;
    }
    alignas(GTransmission) unsigned char room[sizeof(GTransmission)];
    GTransmission *t = nullptr;
};

class TransmissionLog {
public:
    TransmissionLog() = default;
    TransmissionLog(const TransmissionLog &) = delete;
    TransmissionLog &operator=(const TransmissionLog &) = delete;

    // Keeps t's kind, code and map bytes; t is not changed. False, with the log as it was,
    // when there is no memory for them.
    bool Append(GTransmission &t);
    unsigned long Count() const { return count; }
    // Forgets every record; the buffer stays for the next ones.
    void Clear() {
        used = 0;
        count = 0;
    }

    // Rebuilds the records in the order appended, one at a time, and hands each to deliver,
    // which answers whether to go on. A record whose map was known sound when appended (built
    // or checked here, no pointer into it handed out since) is rebuilt without a check, as a
    // copy of that map is; any other is checked, so one that was damaged when it was appended
    // arrives empty, as a copy of it always has. One transmission is refilled from record to
    // record while the receivers leave it as a fresh one would be (cursors at 0, no search
    // keys), so a small map costs no allocation; otherwise the next record gets a new one.
    template <class Deliver> void Replay(Deliver &&deliver) {
        TransmissionRoom room;
        Replay(room, deliver);
    }
    // The same into the transmission kept in room, which is left holding the last record.
    template <class Deliver> void Replay(TransmissionRoom &room, Deliver &&deliver) {
        GTransmission *&t = room.t;
        unsigned long at = 0;
        bool going = true;
        for (unsigned long i = 0; i < count && going; ++i) {
            Header h = HeaderAt(at);
            const unsigned char *map = bytes.get() + at + sizeof(Header);
            at += sizeof(Header) + h.size;
            if (t && AsFresh(*t)) {
                t->type = h.type;
                t->code = h.code;
            } else {
                room.Empty();
                t = new (room.room) GTransmission(h.type, h.code);
            }
            Refill(t->data, map, h);
            going = deliver(*t);
        }
    }

private:
    struct Header {
        uint32_t type;
        uint32_t code;
        uint32_t size;
        uint32_t marks; // the map's own when appended
    };
    Header HeaderAt(unsigned long at) const {
        Header h;
        std::memcpy(&h, bytes.get() + at, sizeof h); // records are not aligned
        return h;
    }
    static void Refill(GDataMap &map, const unsigned char *bytes, const Header &h);
    // Whether t is as a transmission just rebuilt would be, but for its kind, code and bytes.
    static bool AsFresh(GTransmission &t) {
        return t.data.GetIdCursor() == 0 && t.data.GetTypeCursor() == 0 &&
               t.data.GetSearchList().Size() == 0;
    }
    bool Reserve(unsigned long more);

    std::unique_ptr<unsigned char[]> bytes;
    unsigned long capacity = 0;
    unsigned long used = 0;
    unsigned long count = 0;
};
