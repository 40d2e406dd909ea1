//===- platform/GFile.cpp - Portable side of files and their info record -----===//
#include "kiv/platform/GFile.h"

#include "kiv/platform/ws/WSGFile.h"

#pragma push_macro("EOF")
#undef EOF

// Forwards each file operation to a platform implementation and defines the value record that
// describes a file. A default-built GFile owns a WSGFile and passes it the arguments unchanged;
// the outer object holds nothing but that pointer. The info record starts as version 1 with zero
// sizes and is copied member by member.
GFileInfo::GFileInfo() : version(1), structSize(0), fileSize(0), reserved{0, 0, 0, 0} {}
// Delegates first, so every member has a value before the assignment fills them in.
GFileInfo::GFileInfo(const GFileInfo &other) : GFileInfo() {
    *this = other;
}
GFileInfo::~GFileInfo() {}

GFileInfo &GFileInfo::operator=(const GFileInfo &other) {
    if (this == &other)
        return *this;
    version = other.version;
    structSize = other.structSize;
    fileName = other.fileName;
    directory = other.directory;
    fileSize = other.fileSize;
    for (int i = 0; i < 4; ++i)
        reserved[i] = other.reserved[i];
    return *this;
}

GFile::GFile() : impl(std::make_unique<WSGFile>()) {}
// A WSGFile is itself a GFile: if its base part came from the default constructor, each one would
// make another without end. With impl null the forwarding bodies below must not run, so the
// implementation has to override what is called on it.
GFile::GFile(unsigned char) : impl(nullptr) {}
GFile::~GFile() = default;

bool GFile::Open(unsigned long flags) {
    return impl->Open(flags);
}
bool GFile::Open(GString name, unsigned long flags) {
    return impl->Open(name, flags);
}
bool GFile::Close() {
    return impl->Close();
}
bool GFile::Read(unsigned long size, unsigned long count, void *buffer, unsigned long *done) {
    return impl->Read(size, count, buffer, done);
}
bool GFile::Write(unsigned long size, unsigned long count, const void *data, unsigned long *done) {
    return impl->Write(size, count, data, done);
}
GFileInfo *GFile::GetFileInfo() {
    return impl->GetFileInfo();
}
bool GFile::GetFileInfo(GFileInfo &out) {
    return impl->GetFileInfo(out);
}
bool GFile::Jump(unsigned long distance, bool forward, unsigned long *newPos) {
    return impl->Jump(distance, forward, newPos);
}
bool GFile::Seek(long offset, GFILE_SEEK_POS from, unsigned long *newPos) {
    return impl->Seek(offset, from, newPos);
}
bool GFile::CurrPos(unsigned long &pos) {
    return impl->CurrPos(pos);
}
bool GFile::BOF() {
    return impl->BOF();
}
bool GFile::EOF() {
    return impl->EOF();
}
bool GFile::SetEOF() {
    return impl->SetEOF();
}

#pragma pop_macro("EOF")
