//===- persist/FileOps.h - What saving a file safely needs beyond GFile -*- C++ -*-===//
// Internal to persist/. A repository is saved by writing a complete file beside the old one
// and renaming it over it, so the old file stays whole until the new one is on disk.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

namespace FileOps {

bool Exists(const char *path);
// A name in the same folder as path that no other process saving path uses.
std::string TempNameFor(const char *path);
// Gives to the file at to the permission bits of the file at from, when from exists.
void CopyMode(const char *from, const char *to);
// Forces the file's bytes to the disk.
bool Sync(const char *path);
// Renames from over to and makes the rename itself durable.
bool ReplaceWith(const char *from, const char *to);
void Remove(const char *path);

} // namespace FileOps
