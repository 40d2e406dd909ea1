//===- host/StartFailure.h - Why the run could not start -------*- C++ -*-===//
// The driver's fixed lines on standard output say only that a component did not load; this
// tells standard error why, in one line: the repository's absolute path, what is wrong with
// it or with the class's entry or image, and the kivrep command that would help.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include "core/GId.h"

// The line for the class that failed to load (what names it: "timer", "input", "screen"; iid
// is the interface asked of its factory), found by looking at the root repository and the
// image it names. Ends in a line feed.
std::string StartFailure(const GId &clsid, const GId &iid, const char *what);
