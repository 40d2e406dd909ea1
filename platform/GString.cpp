//===- platform/GString.cpp - Portable side of the string ---------------------===//
// Every operation passes to the implementation and answers with this string, so chains keep
// going through the portable object.
//===----------------------------------------------------------------------===//
#include "kiv/platform/GString.h"

#include "kiv/platform/TextFunctions.h"
#include "kiv/platform/ws/WSGString.h"

// Puts a portable face on a second string object, held in impl, that does the work behind the same
// virtual interface. The public constructors make that object and the destructor deletes it, so it
// is never shared between two strings. Equality of two strings and the conversions to raw text are
// worked out here instead, from the buffer of the stream that GetStream returns.
GString::GString() : impl(new WSGString) {}
GString::GString(const unsigned char *text) : impl(new WSGString) {
    *impl << text;
}
GString::GString(const char *text) : impl(new WSGString) {
    *impl << text;
}
GString::GString(GStreamBase &stream) : impl(new WSGString(stream)) {}
GString::GString(GString const &other) : impl(WSGString::MakeLike(other)) {
    *impl = other;
}
GString::GString(unsigned char) : impl(nullptr) {}
GString::GString(void *room, PlacedTag) : impl(WSGString::MakeIn(room)) {}
GString::~GString() {
    // A string made with the unsigned char constructor has a null impl, and deleting null does
    // nothing, so destroying an implementation built that way goes no further.
    delete impl;
}

#define KIV_FORWARD(Op, Type)                                                                      \
    GString &GString::Op(Type value) {                                                             \
        impl->Op(value);                                                                           \
        return *this;                                                                              \
    }

// Each Type must match its declaration exactly, so that the call on impl picks the same overload
// again. For example, s << 7 enters the header's int overload, becomes the long 7 and arrives at
// operator<<(long).
KIV_FORWARD(operator<<, bool)
KIV_FORWARD(operator<<, char)
KIV_FORWARD(operator<<, short)
KIV_FORWARD(operator<<, long)
KIV_FORWARD(operator<<, unsigned char)
KIV_FORWARD(operator<<, unsigned short)
KIV_FORWARD(operator<<, unsigned long)
KIV_FORWARD(operator<<, float)
KIV_FORWARD(operator<<, double)
KIV_FORWARD(operator<<, const unsigned char *)
KIV_FORWARD(operator<<, const GId &)
KIV_FORWARD(operator<<, const GString &)
KIV_FORWARD(operator>>, char &)
KIV_FORWARD(operator>>, short &)
KIV_FORWARD(operator>>, long &)
KIV_FORWARD(operator>>, unsigned char &)
KIV_FORWARD(operator>>, unsigned short &)
KIV_FORWARD(operator>>, unsigned long &)
KIV_FORWARD(operator>>, float &)
KIV_FORWARD(operator>>, double &)
KIV_FORWARD(operator>>, unsigned char *&)
KIV_FORWARD(operator>>, GId &)
KIV_FORWARD(operator>>, GString &)
KIV_FORWARD(operator+=, const GString &)
KIV_FORWARD(operator=, const unsigned char *)
KIV_FORWARD(operator=, const char *)

// A plain text goes on as unsigned characters.
GString &GString::operator<<(const char *text) {
    // The cast makes plain and unsigned text meet at one operation of the implementation.
    impl->operator<<(reinterpret_cast<const unsigned char *>(text));
    return *this;
}

GString &GString::operator=(const GString &other) {
    // Assigning a string to itself leaves the implementation untouched. The test compares objects,
    // so two strings bound to one stream still go through.
    if (this != &other)
        impl->operator=(other);
    return *this;
}

GString GString::operator+(const GString &other) const {
    return impl->operator+(other);
}
void GString::operator-(const GString &other) const {
    impl->operator-(other);
}
bool GString::operator==(GCompare how) const {
    return impl->operator==(how);
}
unsigned long GString::Size() const {
    return impl->Size();
}
GStreamBase *GString::GetStream() const {
    return impl->GetStream();
}

bool GString::operator==(const GString &other) const {
    // Both sides convert to their stream's text, so comparison ends at the first zero byte and the
    // kind of stream does not matter.
    return StrCmp(*this, other) == 0;
}

GString::operator unsigned char *() const {
    static unsigned char empty[1] = {0};
    unsigned char *text = GetStream()->GetBuffer();
    // The one empty buffer serves every such string, so callers must not write to it; it also
    // keeps null away from StrLen and StrCmp.
    return text ? text : empty; // a stream that keeps no text reads as empty
}

const char *GString::c_str() const {
    return reinterpret_cast<const char *>(static_cast<unsigned char *>(*this));
}
