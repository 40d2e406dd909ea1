//===- host/StartFailure.h - Why the run could not start -------*- C++ -*-===//
// The driver's fixed lines on standard output say only that a component did not load; this
// tells standard error why, in one line: the repository's absolute path, what is wrong with
// it or with the class's entry or image, and the kivrep command that would help.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include "kiv/core/GId.h"

// The line for the class that failed to load (what names it: "timer", "input", "screen"; iid
// is the interface asked of its factory), found by looking at the root repository and the image it
// names, with what the loader said about that image while the reports were held. Ends in a line
// feed. refused: when the component was made but would not start, the wrapper's words for it.
std::string StartFailure(const GId &clsid, const GId &iid, const char *what,
                         const char *refused = nullptr);

// While one lives, the OS layer's failure lines of this thread (the loader's) are held, so a
// failed start tells them inside its one line; Release writes any still held, as they would
// have been written, and holds no more. Left by an exception, it drops them: the run then
// ends on the one line that names the exception.
class StartReportHold {
public:
    StartReportHold();
    ~StartReportHold();
    StartReportHold(const StartReportHold &) = delete;
    StartReportHold &operator=(const StartReportHold &) = delete;
    void Release();

private:
    bool holding = true;
    int unwinding; // exceptions under way when made
};
