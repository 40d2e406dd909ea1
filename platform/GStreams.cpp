//===- platform/GStreams.cpp - Portable sides of the bridged stream kinds ---===//
// Every operation passes straight to the implementation object.
//===----------------------------------------------------------------------===//
#include "kiv/platform/ws/WSGMemoryStream.h"
#include "kiv/platform/ws/WSGOutputConsoleStream.h"
#include "kiv/platform/ws/WSGOutputFileStream.h"
#include "kiv/platform/ws/WSInputConsoleStream.h"

namespace {
// Calls through the base name: the virtual call reaches the implementation's override, and
// a compiler does not mistake it for the forwarding function calling itself.
GStreamBase &Impl(GStreamBase *impl) {
    // Dereferences without a test. A stream made with the unsigned char constructor has a null
    // impl, so an object built that way needs its own overrides of these operations.
    return *impl;
}
} // namespace

// Defines the members that the stream classes share. The operators drop what the implementation
// returns and answer with *this, so in s << a << b the second write also enters through the
// portable object s. Assignment hands other to the existing implementation and never replaces impl
// itself. GetBuffer and MakeStream pass on the implementation's pointers uncopied, and a stream
// from MakeStream is the caller's to delete. Each line but the last needs its backslash, and a //
// comment inside would swallow the rest of the body, because lines are joined before comments are
// removed.
#define KIV_FORWARD_STREAM(Portable)                                                               \
    Portable::Portable(unsigned char) : impl(nullptr) {}                                           \
    Portable::~Portable() = default;                                                               \
    GStreamBase &Portable::operator=(GStreamBase &other) {                                         \
        Impl(impl.get()) = other;                                                                  \
        return *this;                                                                              \
    }                                                                                              \
    GStreamBase &Portable::operator<<(const unsigned char *text) {                                 \
        Impl(impl.get()) << text;                                                                  \
        return *this;                                                                              \
    }                                                                                              \
    GStreamBase &Portable::operator>>(GSizeStruct dest) {                                          \
        Impl(impl.get()) >> dest;                                                                  \
        return *this;                                                                              \
    }                                                                                              \
    unsigned char *Portable::GetBuffer() const {                                                   \
        return impl->GetBuffer();                                                                  \
    }                                                                                              \
    unsigned long Portable::GetBufferSize() const {                                                \
        return impl->GetBufferSize();                                                              \
    }                                                                                              \
    GStreamBase &Portable::flush() {                                                               \
        impl->flush();                                                                             \
        return *this;                                                                              \
    }                                                                                              \
    GStreamBase *Portable::MakeStream() const {                                                    \
        return impl->MakeStream();                                                                 \
    }

// The constructors that make an implementation stay outside the macro because they differ in class
// and argument. The function bodies close themselves, so no semicolon follows.
KIV_FORWARD_STREAM(GMemoryStream)
KIV_FORWARD_STREAM(GOutputConsoleStream)
KIV_FORWARD_STREAM(GInputConsoleStream)
KIV_FORWARD_STREAM(GOutputFileStream)

GMemoryStream::GMemoryStream() : impl(std::make_unique<WSGMemoryStream>()) {}
// make_unique throws when memory runs out, so a stream that finishes this constructor starts with
// an implementation.
GOutputConsoleStream::GOutputConsoleStream() : impl(std::make_unique<WSGOutputConsoleStream>()) {}
GInputConsoleStream::GInputConsoleStream() : impl(std::make_unique<WSInputConsoleStream>()) {}
// The one constructor here that needs an argument from its caller; the name goes to the
// implementation as given, and nothing about it is tested or stored at this level.
GOutputFileStream::GOutputFileStream(const unsigned char *name)
    : impl(std::make_unique<WSGOutputFileStream>(name)) {}
