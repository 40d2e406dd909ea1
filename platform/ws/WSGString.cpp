//===- platform/ws/WSGString.cpp - String implementation ----------------------===//
#include "kiv/platform/ws/WSGString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "kiv/platform/GMemory.h"
#include "kiv/platform/TextFunctions.h"

// The memory stream's implementation serves as the stream itself: a portable wrapper around
// it, or a block of its own, would only add allocations to every string.
WSGString::WSGString() : GString(static_cast<unsigned char>(0)), stream(&own), ownsStream(true) {}
WSGString::WSGString(GStreamBase &s)
    : GString(static_cast<unsigned char>(0)), stream(&s), ownsStream(false) {}
WSGString::WSGString(GStreamBase *s, bool owns)
    : GString(static_cast<unsigned char>(0)), stream(s), ownsStream(owns) {}

WSGString::~WSGString() {
    if (ownsStream && !OwnText())
        delete stream;
}

WSGString *WSGString::MakeLike(const GString &other) {
    // A plain memory stream would make a plain memory stream: the one inside the new string is
    // of that kind. Any other kind, a derived memory stream included, makes its own.
    const GStreamBase *s = other.GetStream();
    const std::type_info &kind = typeid(*s);
    if (kind == typeid(WSGMemoryStream) || kind == typeid(GMemoryStream))
        return new WSGString;
    return new WSGString(s->MakeStream(), true);
}

namespace {

// A string in someone else's room that makes its implementation only when it is first used or
// its stream asked for: the texts of loaded repository entries are mostly empty and never read.
// Made once, by whichever thread gets there first, so reading from two threads stays safe.
// Deleting it runs the destructors and leaves the room to its owner.
class PlacedString final : public GString {
public:
    PlacedString() : GString(static_cast<unsigned char>(0)) {}
    ~PlacedString() override { delete real.load(std::memory_order_acquire); }
    static void operator delete(void *) {}

#define KIV_PLACED(Op, Type)                                                                       \
    GString &Op(Type value) override {                                                             \
        Real().Op(value);                                                                          \
        return *this;                                                                              \
    }
    KIV_PLACED(operator<<, const char *)
    KIV_PLACED(operator<<, bool)
    KIV_PLACED(operator<<, char)
    KIV_PLACED(operator<<, short)
    KIV_PLACED(operator<<, long)
    KIV_PLACED(operator<<, unsigned char)
    KIV_PLACED(operator<<, unsigned short)
    KIV_PLACED(operator<<, unsigned long)
    KIV_PLACED(operator<<, float)
    KIV_PLACED(operator<<, double)
    KIV_PLACED(operator<<, const unsigned char *)
    KIV_PLACED(operator<<, const GId &)
    KIV_PLACED(operator<<, const GString &)
    KIV_PLACED(operator>>, char &)
    KIV_PLACED(operator>>, short &)
    KIV_PLACED(operator>>, long &)
    KIV_PLACED(operator>>, unsigned char &)
    KIV_PLACED(operator>>, unsigned short &)
    KIV_PLACED(operator>>, unsigned long &)
    KIV_PLACED(operator>>, float &)
    KIV_PLACED(operator>>, double &)
    KIV_PLACED(operator>>, unsigned char *&)
    KIV_PLACED(operator>>, GId &)
    KIV_PLACED(operator>>, GString &)
    KIV_PLACED(operator+=, const GString &)
#undef KIV_PLACED

    // An empty text over a string never used changes nothing: a load assigns many.
    GString &operator=(const GString &other) override {
        if (real.load(std::memory_order_acquire) || *static_cast<unsigned char *>(other))
            Real() = other;
        return *this;
    }
    GString &operator=(const unsigned char *text) override {
        if (real.load(std::memory_order_acquire) || !text || *text)
            Real() = text;
        return *this;
    }
    GString &operator=(const char *text) override {
        return *this = reinterpret_cast<const unsigned char *>(text);
    }
    GString operator+(const GString &other) const override {
        return Real() + other;
    }
    void operator-(const GString &other) const override {
        Real() - other;
    }
    bool operator==(GCompare how) const override {
        return Real() == how;
    }
    bool operator==(const GString &other) const override {
        return Real() == other;
    }
    unsigned long Size() const override {
        WSGString *made = real.load(std::memory_order_acquire);
        return made ? made->Size() : 0;
    }
    GStreamBase *GetStream() const override {
        return Real().GetStream();
    }

private:
    WSGString &Real() const {
        WSGString *made = real.load(std::memory_order_acquire);
        if (made)
            return *made;
        WSGString *fresh = new WSGString;
        if (real.compare_exchange_strong(made, fresh, std::memory_order_acq_rel))
            return *fresh;
        delete fresh; // another thread made it first
        return *made;
    }

    mutable std::atomic<WSGString *> real{nullptr};
};

} // namespace

GString *WSGString::MakeIn(void *room) {
    static_assert(sizeof(PlacedString) <= kPlacedRoom, "the room a maker keeps for it");
    static_assert(alignof(PlacedString) <= alignof(void *), "rooms are aligned as pointers");
    return new (room) PlacedString;
}

const unsigned char *WSGString::Text() const {
    if (OwnText())
        return own.Text();
    const unsigned char *text = stream->GetBuffer();
    return text ? text : reinterpret_cast<const unsigned char *>("");
}

void WSGString::Append(const unsigned char *text, unsigned long n) {
    if (OwnText())
        own.Append(text, n);
    else
        *stream << text;
}

GString &WSGString::operator<<(const unsigned char *text) {
    if (text) // no text adds nothing
        Append(text, std::strlen(reinterpret_cast<const char *>(text)));
    return *this;
}
GString &WSGString::operator<<(const char *text) {
    return *this << reinterpret_cast<const unsigned char *>(text);
}
GString &WSGString::operator<<(bool value) {
    return *this << (value ? "true" : "false");
}

GString &WSGString::operator<<(char value) {
    return *this << static_cast<unsigned char>(value);
}
GString &WSGString::operator<<(unsigned char value) {
    const unsigned char text[2] = {value, 0}; // the zero character appends nothing
    Append(text, value ? 1 : 0);
    return *this;
}

GString &WSGString::operator<<(short value) {
    return *this << static_cast<long>(value);
}
GString &WSGString::operator<<(long value) {
    unsigned char text[kIntTextSize];
    return *this << itoa(value, text, 10);
}
GString &WSGString::operator<<(unsigned short value) {
    return *this << static_cast<unsigned long>(value);
}
GString &WSGString::operator<<(unsigned long value) {
    unsigned char text[kIntTextSize];
    return *this << utoa(value, text);
}

GString &WSGString::operator<<(float value) {
    return *this << static_cast<double>(value);
}
GString &WSGString::operator<<(double value) {
    // fcvt's text lives in this thread's buffer; the stream copies it at once.
    return *this << fcvt(value);
}

GString &WSGString::operator<<(const GId &id) {
    unsigned char word[kIntTextSize];
    *this << "{0x" << itoa(id.words[0], word, 16);
    *this << ", 0x" << itoa(id.words[1], word, 16);
    *this << ", 0x" << itoa(id.words[2], word, 16);
    *this << ", 0x" << itoa(id.words[3], word, 16);
    return *this << "}";
}

void WSGString::AppendCopy(const GString &other) {
    const unsigned char *text = other;
    unsigned long n = StrLen(text);
    if (n == 0)
        return;
    if (OwnText()) {
        own.Append(text, n); // reads the old text before it lets go of it
        return;
    }
    // Copy first: the other string may share this string's stream, and appending may move
    // its buffer.
    unsigned char *copy = static_cast<unsigned char *>(Mem.Alloc(n + 1));
    if (!copy)
        return; // out of memory: this string stays as it was
    Mem.Copy(copy, text, n + 1);
    *stream << copy;
    Mem.Free(copy);
}

GString &WSGString::operator<<(const GString &other) {
    AppendCopy(other);
    return *this;
}
GString &WSGString::operator+=(const GString &other) {
    AppendCopy(other);
    return *this;
}

long WSGString::ParseInteger() const {
    // strtol rather than atoi: same digits, but a long run of them saturates instead of
    // overflowing.
    return std::strtol(reinterpret_cast<const char *>(Text()), nullptr, 10);
}

GString &WSGString::operator>>(char &out) {
    out = static_cast<char>(ParseInteger());
    return *this;
}
GString &WSGString::operator>>(short &out) {
    out = static_cast<short>(ParseInteger());
    return *this;
}
GString &WSGString::operator>>(long &out) {
    out = ParseInteger();
    return *this;
}
GString &WSGString::operator>>(unsigned char &out) {
    out = static_cast<unsigned char>(ParseInteger());
    return *this;
}
GString &WSGString::operator>>(unsigned short &out) {
    out = static_cast<unsigned short>(ParseInteger());
    return *this;
}
GString &WSGString::operator>>(unsigned long &out) {
    out = static_cast<unsigned long>(ParseInteger());
    return *this;
}
GString &WSGString::operator>>(float &out) {
    out = static_cast<float>(std::atof(reinterpret_cast<const char *>(Text())));
    return *this;
}
GString &WSGString::operator>>(double &out) {
    out = std::atof(reinterpret_cast<const char *>(Text()));
    return *this;
}
GString &WSGString::operator>>(unsigned char *&out) {
    out = *this;
    return *this;
}
GString &WSGString::operator>>(GId &) {
    return *this;
}
GString &WSGString::operator>>(GString &out) {
    out << *this;
    return *this;
}

GString WSGString::operator+(const GString &other) const {
    GString sum(static_cast<unsigned char>(0));
    sum.impl = MakeLike(*this);
    sum << *this << other;
    return sum;
}

void WSGString::operator-(const GString &) const {}

GString &WSGString::operator=(const GString &other) {
    if (&other == this)
        return *this;
    if (OwnText()) {
        const unsigned char *text = other;
        own.Assign(text, StrLen(text)); // the text may be this string's own
        return *this;
    }
    // Take the text before the flush empties it: other may share this string's stream.
    std::string text(reinterpret_cast<const char *>(static_cast<unsigned char *>(other)));
    stream->flush();
    return *this << text.c_str();
}
GString &WSGString::operator=(const unsigned char *text) {
    if (!text)
        text = reinterpret_cast<const unsigned char *>(""); // no text: the empty one
    if (OwnText()) {
        own.Assign(text, StrLen(text));
        return *this;
    }
    std::string copy(reinterpret_cast<const char *>(text));
    stream->flush();
    return *this << copy.c_str();
}
GString &WSGString::operator=(const char *text) {
    return *this = reinterpret_cast<const unsigned char *>(text);
}

bool WSGString::operator==(GCompare) const {
    return false;
}
unsigned long WSGString::Size() const {
    return StrLen(Text());
}
GStreamBase *WSGString::GetStream() const {
    return stream;
}
