//===- platform/ws/WSGString.h - String implementation ---------*- C++ -*-===//
#pragma once

#include "kiv/platform/GString.h"
#include "kiv/platform/ws/WSGMemoryStream.h"

// A string that makes its own stream keeps it in this object, so the string and its text
// (up to the memory stream's inline size) are one allocation.

class WSGString : public GString {
public:
    WSGString();                               // owns a new memory stream
    explicit WSGString(GStreamBase &stream);   // borrows an outside stream
    WSGString(GStreamBase *stream, bool owns); // takes a made stream
    // A new, empty implementation whose stream is of the same kind as other's.
    static WSGString *MakeLike(const GString &other);
    // An empty string's implementation made in room (GString::kPlacedRoom bytes), which its
    // delete leaves alone.
    static GString *MakeIn(void *room);
    WSGString(const WSGString &) = delete;
    ~WSGString() override;

    GString &operator<<(const char *text) override;
    GString &operator<<(bool value) override;
    GString &operator<<(char value) override;
    GString &operator<<(short value) override;
    GString &operator<<(long value) override;
    GString &operator<<(unsigned char value) override;
    GString &operator<<(unsigned short value) override;
    GString &operator<<(unsigned long value) override;
    GString &operator<<(float value) override;
    GString &operator<<(double value) override;
    GString &operator<<(const unsigned char *text) override;
    GString &operator<<(const GId &id) override;
    GString &operator<<(const GString &other) override;
    GString &operator>>(char &out) override;
    GString &operator>>(short &out) override;
    GString &operator>>(long &out) override;
    GString &operator>>(unsigned char &out) override;
    GString &operator>>(unsigned short &out) override;
    GString &operator>>(unsigned long &out) override;
    GString &operator>>(float &out) override;
    GString &operator>>(double &out) override;
    GString &operator>>(unsigned char *&out) override;
    GString &operator>>(GId &out) override;
    GString &operator>>(GString &out) override;
    GString operator+(const GString &other) const override;
    GString &operator+=(const GString &other) override;
    void operator-(const GString &other) const override;
    GString &operator=(const GString &other) override;
    GString &operator=(const unsigned char *text) override;
    GString &operator=(const char *text) override;
    bool operator==(GCompare how) const override;
    unsigned long Size() const override;
    GStreamBase *GetStream() const override;

    using GString::operator<<;
    using GString::operator>>;
    using GString::operator==;

private:
    bool OwnText() const { return stream == &own; }
    const unsigned char *Text() const;
    void Append(const unsigned char *text, unsigned long n);
    void AppendCopy(const GString &other); // appends other's text as it was before the call
    long ParseInteger() const;

    GStreamBase *stream; // &own, or a stream made or lent by someone else
    bool ownsStream;
    WSGMemoryStream own;
};
