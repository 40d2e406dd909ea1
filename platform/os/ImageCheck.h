//===- platform/os/ImageCheck.h - An add-on image looked at before it is mapped -*- C++ -*-===//
// The loader maps an image's segments straight from its file, so a file cut short turns into
// SIGBUS at the first touch of a missing page, and a pipe at the name blocks the loader for
// ever. This looks first: a regular file (opened without blocking), an ELF shared object for
// this machine whose program headers and loaded segments all lie inside the file.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

namespace os {

// 0 when the file may go to the loader. Otherwise why not, in why: an errno value for a file
// that could not be opened or read (ENOENT, EACCES, EMFILE...), or -1 for one that is no
// image the loader can map safely.
int check_image_file(const char *path, std::string &why);

} // namespace os
