//===- platform/GString.h - The text type of the engine --------*- C++ -*-===//
// A string keeps no characters itself: its text is the buffer of the stream it is bound to.
// A default string owns a private memory stream; a string made from a stream is a view onto
// it, so Output writes straight to standard output. The order of the virtual operations is
// shared with add-ons; the non-virtual overloads below only pick the right one of them.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/core/GId.h"
#include "kiv/platform/GCompare.h"
#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

class KIV_API GString {
public:
    GString();
    GString(const unsigned char *text);
    GString(const char *text);
    GString(GStreamBase &stream);
    GString(GString const &other);
    explicit GString(unsigned char); // for the implementation class: makes no implementation

    virtual GString &operator<<(const char *text);
    virtual GString &operator<<(bool value);
    virtual GString &operator<<(char value);
    virtual GString &operator<<(short value);
    virtual GString &operator<<(long value);
    virtual GString &operator<<(unsigned char value);
    virtual GString &operator<<(unsigned short value);
    virtual GString &operator<<(unsigned long value);
    virtual GString &operator<<(float value);
    virtual GString &operator<<(double value);
    virtual GString &operator<<(const unsigned char *text);
    virtual GString &operator<<(const GId &id);
    virtual GString &operator<<(const GString &other);
    virtual GString &operator>>(char &out);
    virtual GString &operator>>(short &out);
    virtual GString &operator>>(long &out);
    virtual GString &operator>>(unsigned char &out);
    virtual GString &operator>>(unsigned short &out);
    virtual GString &operator>>(unsigned long &out);
    virtual GString &operator>>(float &out);
    virtual GString &operator>>(double &out);
    virtual GString &operator>>(unsigned char *&out);
    virtual GString &operator>>(GId &out);
    virtual GString &operator>>(GString &out);
    virtual GString operator+(const GString &other) const;
    virtual GString &operator+=(const GString &other);
    virtual void operator-(const GString &other) const;
    virtual GString &operator=(const GString &other);
    virtual GString &operator=(const unsigned char *text);
    virtual GString &operator=(const char *text);
    virtual bool operator==(GCompare how) const;
    virtual bool operator==(const GString &other) const;
    virtual unsigned long Size() const;
    virtual GStreamBase *GetStream() const;
    virtual ~GString();

    GString &operator<<(int value) { return *this << static_cast<long>(value); }
    GString &operator<<(unsigned int value) { return *this << static_cast<unsigned long>(value); }
    GString &operator<<(long long value) { return *this << static_cast<long>(value); }
    GString &operator<<(unsigned long long value) {
        return *this << static_cast<unsigned long>(value);
    }
    GString &operator>>(int &out) {
        long v;
        *this >> v;
        out = static_cast<int>(v);
        return *this;
    }
    GString &operator>>(unsigned int &out) {
        unsigned long v;
        *this >> v;
        out = static_cast<unsigned int>(v);
        return *this;
    }
    bool operator!=(const GString &other) const { return !(*this == other); }

    // The text; it belongs to the stream and holds until the string next changes.
    operator unsigned char *() const;
    // The same text, typed for the C library.
    const char *c_str() const;

protected:
    friend class WSGString;
    friend class GRepositoryEntry;
    // Room for one string's implementation made in place, and the tag that asks for it: an
    // empty string whose implementation lies in room (kPlacedRoom bytes, aligned as a pointer),
    // which the maker keeps until the string is destroyed and frees after. A repository makes
    // the strings of its loaded entries this way, beside the entries.
    static constexpr unsigned long kPlacedRoom = 24;
    enum PlacedTag { kPlaced };
    GString(void *room, PlacedTag);

    GString *impl;
};

extern KIV_API GString Output;
extern KIV_API GString Input;
