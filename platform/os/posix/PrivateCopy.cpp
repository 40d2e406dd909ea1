//===- platform/os/posix/PrivateCopy.cpp - A file copied where only we can reach it ---===//
#include "kiv/platform/os/PrivateCopy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

// Copies a file into a fresh folder of mode 0700 and takes both away again. Make() stamps the
// source before and after the copying and gives kBusy when the stamps differ. Publish() leaves the
// two paths in static buffers for OnFatal(), which deletes the copy if a fatal signal arrives,
// provided RemoveOnFatalSignals() has installed it. The atomic live tells whether those buffers
// may be read, and Remove() clears it before it deletes anything.
FileStamp StampFrom(const struct stat &info) {
    FileStamp s;
    s.device = info.st_dev;
    s.inode = info.st_ino;
    s.size = static_cast<uint64_t>(info.st_size);
    // One count of nanoseconds, so that two writes within the same second can differ: 2 s and 5 ns
    // give 2000000005.
    s.modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return s;
}

// A value that is not an absolute path is passed over, so the folder never depends on the working
// directory.
std::string Base() {
    for (const char *name : {"TMPDIR", "XDG_RUNTIME_DIR"})
        if (const char *v = std::getenv(name); v && *v == '/')
            return v;
    return "/tmp";
}

// Copies everything from in to out; false with errno set.
bool CopyAll(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t got = read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // write may take only part of the buffer; the rest is offered again from where it stopped.
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// The copy that exists now, for the fatal-signal handler: written only while no copy is
// published (live false), read by the handler only while one is.
char liveFile[PATH_MAX], liveFolder[PATH_MAX];
std::atomic<bool> live{false};

constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kFatalCount = sizeof kFatal / sizeof kFatal[0];
// Runs parallel to kFatal: previous[i] is what was installed for kFatal[i] before ours.
struct sigaction previous[kFatalCount];
std::atomic<bool> guarding{false};

void Publish(const std::string &file, const std::string &folder) {
    if (file.size() >= sizeof liveFile || folder.size() >= sizeof liveFolder)
        return; // mkdtemp's names are far shorter
    std::memcpy(liveFile, file.c_str(), file.size() + 1);
    std::memcpy(liveFolder, folder.c_str(), folder.size() + 1);
    // Set last: a signal that strikes during the copying above still finds false and leaves the
    // half-written names alone.
    live.store(true);
}

// Only async-signal-safe calls: unlink, rmdir, sigaction, raise.
void OnFatal(int sig, siginfo_t *info, void *context) {
    const int savedErrno = errno;
    // The exchange lets one thread alone do the deleting when two fail at once.
    if (live.exchange(false)) {
        unlink(liveFile);
        rmdir(liveFolder);
    }
    int at = 0;
    while (at < kFatalCount && kFatal[at] != sig)
        ++at;
    if (at == kFatalCount)
        return;
    const struct sigaction &before = previous[at];
    // The earlier handling is put back first, so the same signal, raised again, goes there and not
    // here.
    sigaction(sig, &before, nullptr);
    errno = savedErrno;
    if (before.sa_flags & SA_SIGINFO) {
        if (before.sa_sigaction)
            before.sa_sigaction(sig, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    } else {
        // The signal is blocked while its handler runs, so this one stays pending until the
        // return.
        raise(sig); // the default action once this returns
    }
    errno = savedErrno;
}

} // namespace

void PrivateCopy::RemoveOnFatalSignals() {
    // A second installation would store OnFatal as its own predecessor, and it would then call
    // itself.
    if (guarding.exchange(true))
        return;
    struct sigaction ours = {};
    ours.sa_sigaction = OnFatal;
    // SA_ONSTACK lets the handler run after a stack overflow, in a thread that has set up an
    // alternate stack.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&ours.sa_mask);
    for (int i = 0; i < kFatalCount; ++i) {
        struct sigaction now = {};
        // An ignored signal is left ignored.
        if (sigaction(kFatal[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        sigaction(kFatal[i], &ours, &previous[i]);
    }
}

bool stamp_of(const char *path, FileStamp &stamp) {
    struct stat info;
    if (stat(path, &info) != 0)
        return false;
    stamp = StampFrom(info);
    return true;
}

PrivateCopy::Outcome PrivateCopy::Make(const char *source, std::string &why) {
    Remove();
    int in = open(source, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat before, after;
    if (in < 0 || fstat(in, &before) != 0 || !S_ISREG(before.st_mode)) {
        why = in < 0 ? posix::reason_text(errno) : "not a regular file";
        if (in >= 0)
            close(in);
        return kFailed;
    }
    std::string made = Base() + "/kiv-reload-XXXXXX";
    if (!mkdtemp(made.data())) { // mode 0700
        why = "cannot make a private folder under " + Base() + ": " + posix::reason_text(errno);
        close(in);
        return kFailed;
    }
    folder = made;
    file = folder + "/image.so";
    Publish(file, folder);
    int out = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool copied = out >= 0 && CopyAll(in, out);
    // Kept now, since the close and fstat below may overwrite errno.
    int saved = errno;
    // close can report a write that failed late, so its failure counts as a failed copy.
    bool closed = out >= 0 && close(out) == 0;
    if (!closed && copied)
        saved = errno;
    // A source written to meanwhile could leave a mix of old and new bytes in the copy.
    bool same = fstat(in, &after) == 0 && StampFrom(before) == StampFrom(after);
    close(in);
    if (!copied || !closed) {
        why = "cannot copy it to " + folder + ": " + posix::reason_text(saved);
        Remove();
        return kFailed;
    }
    if (!same) {
        Remove();
        return kBusy;
    }
    stamp = StampFrom(before);
    return kCopied;
}

void PrivateCopy::Remove() {
    // Cleared first, so that the handler keeps off and a later Publish() may rewrite the buffers.
    live.store(false);
    if (!file.empty())
        unlink(file.c_str());
    if (!folder.empty())
        rmdir(folder.c_str());
    file.clear();
    folder.clear();
}

} // namespace os
