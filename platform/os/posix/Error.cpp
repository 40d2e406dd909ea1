//===- platform/os/posix/Error.cpp - System reasons as text -----------------===//
#include "kiv/platform/os/posix/Error.h"

#include <new>
#include <vector>

#include "kiv/platform/os/FailureReports.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kiv/platform/Printable.h"

namespace os {

const char *result_text(Result status) {
    switch (status) {
    case kOk:
        return "no error";
    case kError:
        return "the system refused";
    case kBadValue:
        return "bad argument";
    case kNoMemory:
        return "out of memory or system resources";
    case kNotAllowed:
        return "not allowed here";
    case kNoSuchThread:
        return "no such thread";
    case kNoSuchSemaphore:
        return "no such semaphore";
    case kNoSuchLibrary:
        return "no such image";
    case kNotFound:
        return "not found";
    case kNotALibrary:
        return "not a loadable image";
    case kEndRequested:
        return "the thread was asked to end";
    default:
        return status > 0 ? "no error" : "unknown error";
    }
}

namespace posix {

std::string reason_text(int errnum) {
    if (errnum == 0) {
        // dlerror is per thread and forgets its message once read.
        const char *message = dlerror();
        return message && *message ? message : "unknown reason";
    }
    char buffer[256];
    // The GNU form: the result may point at a static text instead of the buffer.
    const char *text = strerror_r(errnum, buffer, sizeof buffer);
    return text && *text ? text : "unknown reason";
}

namespace {

// Nothing to destroy: a thread_local with a destructor is registered with the C library on the
// thread's first use, and that ends the process when memory is short. The list is taken.
struct HeldReports {
    bool on;
    std::vector<FailureReport> *kept;
};
thread_local HeldReports held;

void Write(const FailureReport &r) {
    // The name and the loader's message may hold bytes of a file: kiv.rep's image paths.
    std::string line = "Failed " + r.doing + " " + Printable(r.what.c_str(), PrintStyle::kLine) +
                       ": " + Printable(r.reason.c_str(), PrintStyle::kLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

void report_failure(const char *doing, const std::string &what, const std::string &reason,
                    int error) {
    try {
        FailureReport r{doing, what, reason, error};
        if (held.on) {
            if (!held.kept)
                held.kept = new std::vector<FailureReport>();
            held.kept->push_back(std::move(r));
            return;
        }
        Write(r);
    } catch (const std::bad_alloc &) {
        std::fputs("Failed for want of memory\n", stderr);
    }
}

} // namespace posix

void hold_failure_reports(bool on) {
    posix::held.on = on;
}

std::vector<FailureReport> take_failure_reports() {
    std::vector<FailureReport> out;
    if (std::vector<FailureReport> *kept = posix::held.kept) {
        posix::held.kept = nullptr;
        out.swap(*kept);
        delete kept;
    }
    return out;
}

void write_failure_reports(const std::vector<FailureReport> &reports) {
    for (const FailureReport &r : reports)
        posix::Write(r);
}

namespace posix {

Result result_from_errno(int errnum) {
    switch (errnum) {
    case 0:
        return kOk;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return kNoMemory;
    case EINVAL:
        return kBadValue;
    case EPERM:
    case EACCES:
        return kNotAllowed;
    case ENOENT:
    case ESRCH:
        return kNotFound;
    default:
        return kError;
    }
}

} // namespace posix
} // namespace os
