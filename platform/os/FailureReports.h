//===- platform/os/FailureReports.h - The OS layer's failure lines, held back -*- C++ -*-===//
// The OS layer writes "Failed <doing> <what>: <reason>" to standard error as each call fails.
// A caller that will sum a failure up in one line of its own (the host's start) holds them
// on its thread instead and takes them, to put what they say inside that line.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>
#include <vector>

namespace os {

struct FailureReport {
    std::string doing;  // "loading", "finding", ...
    std::string what;   // as given: may hold any bytes (a path from a file)
    std::string reason; // the system's or the loader's words
    int error = 0;      // the errno value behind it, where there was one
};

// On: this thread's reports are kept, not written. Off: written again (the kept stay kept).
void hold_failure_reports(bool on);
// This thread's kept reports, oldest first; they are forgotten here.
std::vector<FailureReport> take_failure_reports();
// Writes them to standard error as they would have been written.
void write_failure_reports(const std::vector<FailureReport> &reports);

} // namespace os
