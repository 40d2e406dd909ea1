//===- persist/FileOps.h - What loading a file needs beyond GFile -*- C++ -*-===//
// Internal to persist/. Saves go through GSaveFile.
//===----------------------------------------------------------------------===//
#pragma once

namespace FileOps {

bool Exists(const char *path);

} // namespace FileOps
