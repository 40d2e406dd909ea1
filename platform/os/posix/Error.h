//===- platform/os/posix/Error.h - System reasons as text ------------*- C++ -*-===//
// The one place where errno and the loader's messages turn into text and codes.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

#include "kiv/platform/os/Result.h"

namespace os::posix {

// Why a call failed: with errnum 0 the loader's pending message (dlerror), else the system's
// text for errnum. Never empty.
std::string reason_text(int errnum);

// Writes "Failed <doing> <what>: <reason>\n" to standard error in one piece, or keeps it while
// the thread holds its reports (FailureReports.h); error is the errno behind it, if any.
void report_failure(const char *doing, const std::string &what, const std::string &reason,
                    int error = 0);

// The status code closest to an errno value.
Result result_from_errno(int errnum);

} // namespace os::posix
