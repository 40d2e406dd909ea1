//===- persist/FileOps.h - What loading a file needs beyond GFile -*- C++ -*-===//
// Internal to persist/. Saves go through GSaveFile.
//===----------------------------------------------------------------------===//
#pragma once

namespace FileOps {

bool Exists(const char *path);

// What is at path, told without blocking (a pipe with no writer is never waited on): 0 for a
// regular file that opens for reading, -1 for anything else that is there, or the errno value
// of the failed open (ENOENT for nothing at all).
int ProbeRegular(const char *path);

} // namespace FileOps
