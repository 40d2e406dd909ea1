//===- platform/ws/WSGSaveFile.cpp - Whole-file saves on the OS layer ---------===//
#include "kiv/platform/ws/WSGSaveFile.h"

// Forwards each step of a save to the OS layer's object and turns its status codes into true or
// false.
bool WSGSaveFile::Begin(GString target) {
    return save.Begin(target.c_str()) == os::kOk;
}
bool WSGSaveFile::Write(const void *data, unsigned long size) {
    // Null data is refused here, even with a size of 0.
    return data && save.Write(data, size) == os::kOk;
}
bool WSGSaveFile::Commit() {
    return save.Commit() == os::kOk;
}
bool WSGSaveFile::Replaced() {
    return save.Replaced();
}
bool WSGSaveFile::Abandon() {
    save.Abandon();
    return true;
}
