//===- platform/ws/WSGFile.cpp - Files on the C library's buffered streams ---===//
#include "kiv/platform/ws/WSGFile.h"

#include "kiv/platform/os/FileCalls.h"

#pragma push_macro("EOF")
#undef EOF

// Keeps one C library stream per object and carries every operation out on it. Open closes
// whatever was open, picks a mode from the flags and records the file's size, which Write then
// keeps up to date. Moves and size queries go through Seek, which ends by asking CurrPos for the
// new position. Without an open file most calls just return false.
WSGFile::WSGFile() : GFile(static_cast<unsigned char>(0)), file(nullptr) {
    info.structSize = sizeof(GFileInfo);
}

// Closing here keeps a forgotten Close from leaking the handle and its unwritten bytes.
WSGFile::~WSGFile() {
    Close();
}

bool WSGFile::Open(GString name, unsigned long flags) {
    info.fileName = name;
    // Open(flags) puts the directory in front of the name, so it must be empty for the name to be
    // taken as given.
    info.directory = "";
    return Open(flags);
}

bool WSGFile::Open(unsigned long flags) {
    // Callers can change info through the pointer GetFileInfo returns; a mismatch is refused
    // before the open file is touched.
    if (info.version != 1 || info.structSize != sizeof(GFileInfo))
        return false;
    // The last matching test below decides the mode: append together with truncate ends as "w".
    const char *mode = "r+";
    if (flags & GFILE_CREATE)
        options.create = true;
    if (flags & GFILE_READ_ONLY) {
        options.readOnly = true;
        mode = "r";
    }
    if (flags & GFILE_APPEND) {
        options.append = true;
        mode = "a+";
    }
    if (flags & GFILE_TRUNCATE) {
        options.truncate = true;
        mode = "w";
    }
    // One handle per object: an earlier file is closed rather than left open behind us.
    Close();
    info.fileName = info.directory + info.fileName;
    const os::FileCalls &calls = os::file_calls();
    file = calls.fopen(info.fileName.c_str(), mode);
    // "r+" does not make a missing file, so create falls back to "w+", which does.
    if (!file && options.create)
        file = calls.fopen(info.fileName.c_str(), "w+");
    if (!file)
        return false;
    info.fileSize = FileSize();
    return true;
}

// Goes to the end and back: at position 10 of a 300-byte file it returns 300 and leaves the
// position at 10.
unsigned long WSGFile::FileSize() {
    unsigned long here = 0, size = 0;
    CurrPos(here);
    Seek(0, GFILE_SEEK_END, &size);
    Seek(static_cast<long>(here), GFILE_SEEK_BEGIN, nullptr);
    return size;
}

// The stream's error mark, the flush of what is still buffered and the close itself each
// say whether bytes were lost; a close that loses any is a failed close.
bool WSGFile::Close() {
    if (!file)
        return true;
    bool written = !std::ferror(file);
    // The flush stands first in the condition so that it runs even after an earlier error.
    written = std::fflush(file) == 0 && written;
    bool closed = os::file_calls().fclose(file) == 0;
    file = nullptr;
    return closed && written;
}

bool WSGFile::Read(unsigned long size, unsigned long count, void *buffer, unsigned long *done) {
    if (!file)
        return false;
    // Counts whole items, not bytes: with 10 bytes left, items of 4 give 2.
    unsigned long n = std::fread(buffer, size, count, file);
    if (done)
        *done = n;
    return true;
}

bool WSGFile::Write(unsigned long size, unsigned long count, const void *data,
                    unsigned long *done) {
    if (!file || options.readOnly)
        return false;
    unsigned long n = std::fwrite(data, size, count, file);
    if (done)
        *done = n;
    unsigned long pos = 0;
    // Only a write past the old end grows the size: in a 100-byte file, 20 bytes at 90 make it
    // 110, at 10 they leave it.
    if (CurrPos(pos) && pos > info.fileSize)
        info.fileSize = pos;
    return true;
}

GFileInfo *WSGFile::GetFileInfo() {
    return &info;
}

bool WSGFile::GetFileInfo(GFileInfo &out) {
    if (!file)
        return false;
    out = info;
    return true;
}

bool WSGFile::Jump(unsigned long distance, bool forward, unsigned long *newPos) {
    long offset = forward ? static_cast<long>(distance) : -static_cast<long>(distance);
    return Seek(offset, GFILE_SEEK_CURRENT, newPos);
}

bool WSGFile::Seek(long offset, GFILE_SEEK_POS from, unsigned long *newPos) {
    if (!file)
        return false;
    int whence;
    switch (from) {
    case GFILE_SEEK_BEGIN:
        whence = SEEK_SET;
        break;
    case GFILE_SEEK_END:
        whence = SEEK_END;
        break;
    case GFILE_SEEK_CURRENT:
        whence = SEEK_CUR;
        break;
    default:
        return false; // no other origin exists
    }
    if (std::fseek(file, offset, whence) != 0)
        return false;
    unsigned long local = 0;
    // CurrPos needs somewhere to write, so a null newPos gets a local.
    return CurrPos(newPos ? *newPos : local);
}

bool WSGFile::CurrPos(unsigned long &pos) {
    if (!file)
        return false;
    long at = std::ftell(file);
    pos = static_cast<unsigned long>(at);
    return at != -1;
}

bool WSGFile::BOF() {
    unsigned long pos = 0;
    return CurrPos(pos) && pos == 0;
}

bool WSGFile::EOF() {
    // Set only once a read has tried to pass the end; a successful seek clears it.
    return file && std::feof(file);
}

bool WSGFile::SetEOF() {
    unsigned long pos = 0;
    if (!CurrPos(pos))
        return false;
    std::fpos_t fpos;
    if (std::fgetpos(file, &fpos) != 0)
        return false;
    return std::fsetpos(file, &fpos) == 0;
}

#pragma pop_macro("EOF")
