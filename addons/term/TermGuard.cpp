//===- addons/term/TermGuard.cpp - What this image changed in the terminal -----===//
#include "TermGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TermLayout.h"

namespace {

// The guard the handlers undo; set once they are installed.
std::atomic<TermGuard *> gArmed{nullptr};

// A write(2) of every byte that the terminal takes; nothing else, so a handler may call it.
void WriteAllSafe(int fd, const char *bytes, size_t n) {
    while (n > 0) {
        ssize_t done = write(fd, bytes, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return; // a terminal that is gone takes nothing
        bytes += done;
        n -= size_t(done);
    }
}

// What the guardian is told: what is set now, and the settings to put back. A note that asks
// for an answer is answered once every note before it has been dealt with.
constexpr unsigned char kRawSet = 1, kScreenSet = 2, kAnswer = 4;
struct GuardNote {
    unsigned char state;
    termios settings;
};

// How often the guardian looks whether the engine was stopped (SIGSTOP, which no handler
// sees), only while the engine has the terminal.
constexpr int kStopLookMs = 100;

// Whether /proc/<pid>/stat, held open at stat, says the process is stopped by a signal (not
// traced: a debugger keeps the terminal as it wants). Its state follows the last ')'.
bool Stopped(int stat) {
    char text[512];
    ssize_t n = pread(stat, text, sizeof text - 1, 0);
    if (n <= 0)
        return false;
    text[n] = '\0';
    const char *close = nullptr;
    for (const char *c = text; *c; ++c)
        if (*c == ')')
            close = c;
    return close && close[1] == ' ' && close[2] == 'T';
}

// The guardian's whole life, in a child of a multithreaded process: async-signal-safe calls
// only. It keeps the terminal, its line and the engine's stat and nothing else, so no pipe,
// lock or file of the engine is held open by it; it ends when the line does.
[[noreturn]] void RunGuardian(int line, int tty, int stat, const char *restore,
                              size_t restoreSize) {
    setsid(); // the terminal's and the shell's signals to the job are not for it
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &dfl, nullptr); // the engine's handlers are not its own
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int keep[3] = {line, tty, stat};
    const int kept = stat >= 0 ? 3 : 2;
    for (int i = 0; i < kept; ++i)
        for (int j = i + 1; j < kept; ++j)
            if (keep[j] < keep[i]) {
                int t = keep[i];
                keep[i] = keep[j];
                keep[j] = t;
            }
    int from = 0;
    for (int i = 0; i < kept; ++i) {
        if (keep[i] > from)
            close_range(unsigned(from), unsigned(keep[i] - 1), 0);
        from = keep[i] + 1;
    }
    close_range(unsigned(from), ~0U, 0);
    if (chdir("/") != 0) {
        // no folder is kept busy either way
    }
    GuardNote now = {};
    bool known = false;
    for (;;) {
        // While the engine has the terminal, it is looked at now and then: stopped, it gives
        // the terminal back to the shell, until the engine, continued, says what is set again.
        // Otherwise nothing wakes the guardian but the line.
        const bool watch = stat >= 0 && known && (now.state & (kRawSet | kScreenSet)) != 0;
        pollfd wait = {line, POLLIN, 0};
        int ready = poll(&wait, 1, watch ? kStopLookMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            if (Stopped(stat)) {
                if (now.state & kRawSet)
                    tcsetattr(tty, TCSANOW, &now.settings);
                if (now.state & kScreenSet)
                    WriteAllSafe(tty, restore, restoreSize);
                now.state = 0; // lent: a death while stopped leaves the shell's terminal alone
            }
            continue;
        }
        GuardNote note = {};
        ssize_t n = recv(line, &note, sizeof note, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != ssize_t(sizeof note))
            break; // the end of the line: the engine is gone, however it went
        if (note.state & kAnswer) {
            const char done = 1;
            send(line, &done, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        note.state = static_cast<unsigned char>(note.state & ~kAnswer);
        now = note;
        known = true;
    }
    if (known && (now.state & kRawSet))
        tcsetattr(tty, TCSANOW, &now.settings);
    if (known && (now.state & kScreenSet))
        WriteAllSafe(tty, restore, restoreSize);
    _exit(0);
}

} // namespace

TermGuard &TermGuard::Instance() {
    static TermGuard guard; // goes with the image, or at exit, restoring what is left
    return guard;
}

TermGuard::~TermGuard() {
    RestoreAll();
    Disarm(); // the handlers' code goes with the image
    int line = guardian.exchange(-1);
    if (line >= 0)
        close(line); // nothing set: the guardian ends and touches nothing
}

bool TermGuard::EnterRaw(int fd) {
    std::lock_guard<std::mutex> hold(lock);
    if (rawFd.load() >= 0)
        return true;
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    saved = t;
    Arm();
    Guard(fd);
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    rawSettings = t;
    // Published before the change, so a signal between the two still puts the settings back.
    rawFd.store(fd);
    Tell(State());
    // TCSANOW, not TCSAFLUSH: keys typed while the engine started are kept.
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        rawFd.store(-1);
        Tell(State());
        return false;
    }
    return true;
}

void TermGuard::LeaveRaw() {
    std::lock_guard<std::mutex> hold(lock);
    int fd = rawFd.exchange(-1);
    if (fd >= 0)
        tcsetattr(fd, TCSANOW, &saved);
    Tell(State());
}

void TermGuard::ScreenUp(int fd) {
    std::lock_guard<std::mutex> hold(lock);
    Arm();
    Guard(fd);
    screenFd.store(fd);
    Tell(State());
}

void TermGuard::ScreenDown() {
    std::lock_guard<std::mutex> hold(lock);
    screenFd.store(-1);
    // A handler on another thread may still be writing to the descriptor: the screen closes
    // it once we return, so wait for that write to end (a handler never waits for us).
    while (screenWriters.load(std::memory_order_acquire) != 0)
        sched_yield();
    Tell(State());
}

unsigned char TermGuard::State() const {
    return static_cast<unsigned char>((rawFd.load() >= 0 ? kRawSet : 0) |
                                      (screenFd.load() >= 0 ? kScreenSet : 0));
}

// One message, never waiting: a guardian that is gone or stopped costs the engine nothing.
void TermGuard::Tell(unsigned char state) {
    int line = guardian.load();
    if (line < 0)
        return;
    GuardNote note = {};
    note.state = state;
    note.settings = saved;
    ssize_t sent;
    do
        sent = send(line, &note, sizeof note, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
}

// Tell, then wait a little for the guardian's answer: once it has answered, a stop it saw
// before has been dealt with, and it gives nothing back behind us.
void TermGuard::TellAndWait(unsigned char state) {
    int line = guardian.load();
    if (line < 0)
        return;
    char stale;
    while (recv(line, &stale, 1, MSG_DONTWAIT) > 0) {
        // answers to waits that gave up
    }
    Tell(static_cast<unsigned char>(state | kAnswer));
    pollfd wait = {line, POLLIN, 0};
    int ready;
    do
        ready = poll(&wait, 1, 500); // a guardian that is stuck or gone costs this once
    while (ready < 0 && errno == EINTR);
    if (ready > 0)
        recv(line, &stale, 1, MSG_DONTWAIT);
}

// Only for the controlling terminal: that is the one the shell gets back. The guardian holds
// it opened for reading and writing, whichever way fd was opened. Called with the lock held.
void TermGuard::Guard(int fd) {
    if (guardian.load() >= 0)
        return;
    if (tcgetsid(fd) < 0) // not the controlling terminal
        return;
    int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        close(tty);
        return;
    }
    // Held open, it names this process and no later one with the same id; without it the
    // guardian still covers the deaths, only not a SIGSTOP.
    int stat = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    // Twice: the guardian is no child of the engine, so it never lingers as one, and whoever
    // reaps orphans reaps it.
    pid_t middle = fork();
    if (middle == 0) {
        close(ends[0]);
        pid_t guard = _Fork();
        if (guard == 0)
            RunGuardian(ends[1], tty, stat, TermLayout::kEmergencyRestore, restoreSize);
        _exit(guard < 0 ? 1 : 0);
    }
    close(ends[1]);
    close(tty);
    if (stat >= 0)
        close(stat);
    int status = 0;
    bool started = middle > 0;
    while (started && waitpid(middle, &status, 0) < 0)
        if (errno != EINTR) {
            started = false;
            break;
        }
    if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        close(ends[0]);
        return; // no guardian: the handlers still cover what they can
    }
    guardian.store(ends[0]);
}

// Lock-free: exit may come while a component holds the lock, and a signal at any point.
// Each part is undone once, whoever comes first.
void TermGuard::RestoreAll() {
    screenWriters.fetch_add(1, std::memory_order_acq_rel);
    int screen = screenFd.exchange(-1);
    if (screen >= 0)
        WriteAllSafe(screen, TermLayout::kEmergencyRestore, restoreSize);
    screenWriters.fetch_sub(1, std::memory_order_release);
    int raw = rawFd.exchange(-1);
    if (raw >= 0)
        tcsetattr(raw, TCSANOW, &saved);
    Tell(State());
}

void TermGuard::Arm() {
    if (armed)
        return;
    armed = true;
    restoreSize = std::strlen(TermLayout::kEmergencyRestore); // strlen is no handler's call
    gArmed.store(this);
    // quick_exit runs no destructors, only these: an add-on's quick_exit, and the host's end
    // when a stuck call keeps the driver from ending, still give the terminal back.
    static bool registered = false;
    if (!registered)
        registered = std::at_quick_exit([] {
                         if (TermGuard *guard = gArmed.load())
                             guard->RestoreAll();
                     }) == 0;
    struct sigaction ours = {};
    ours.sa_sigaction = OnFatal;
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK; // a stack overflow still gets its alternate stack
    sigemptyset(&ours.sa_mask);
    for (int i = 0; i < kFatalCount; ++i) {
        struct sigaction now = {};
        // A signal the process ignores ends nothing: it stays ignored.
        if (sigaction(kFatal[i], nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
            continue;
        installed[i] = sigaction(kFatal[i], &ours, &previous[i]) == 0;
    }
    // Job control: only where the shell left it at its default (an orphaned group ignores it).
    const int job[2] = {SIGTSTP, SIGCONT};
    void (*handlers[2])(int) = {OnStop, OnContinue};
    for (int i = 0; i < 2; ++i) {
        struct sigaction now = {};
        if (sigaction(job[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;
        struct sigaction act = {};
        act.sa_handler = handlers[i];
        act.sa_flags = SA_RESTART | SA_ONSTACK;
        sigemptyset(&act.sa_mask);
        jobInstalled[i] = sigaction(job[i], &act, &jobPrevious[i]) == 0;
    }
}

void TermGuard::Lend() {
    screenWriters.fetch_add(1, std::memory_order_acq_rel);
    int screen = screenFd.load();
    if (screen >= 0)
        WriteAllSafe(screen, TermLayout::kEmergencyRestore, restoreSize);
    screenWriters.fetch_sub(1, std::memory_order_release);
    int raw = rawFd.load();
    if (raw >= 0)
        tcsetattr(raw, TCSANOW, &saved);
    Tell(0); // lent: a death while stopped leaves the shell's terminal alone
}

void TermGuard::Retake() {
    TellAndWait(State()); // before the change, as on the way in
    int raw = rawFd.load();
    if (raw >= 0)
        tcsetattr(raw, TCSANOW, &rawSettings);
    resumed.store(true);
}

// Only async-signal-safe calls: write, send, recv, poll, tcsetattr, sigaction, sigprocmask,
// raise.
void TermGuard::OnStop(int) {
    const int savedErrno = errno;
    TermGuard *guard = gArmed.load();
    if (guard)
        guard->Lend();
    // Stopped here by the default action, then on from here once continued.
    struct sigaction dfl = {}, ours = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // as it was in this handler
    sigaction(SIGTSTP, &ours, nullptr);
    if (guard)
        guard->Retake();
    errno = savedErrno;
}

void TermGuard::OnContinue(int) {
    const int savedErrno = errno;
    if (TermGuard *guard = gArmed.load())
        guard->Retake();
    errno = savedErrno;
}

void TermGuard::Disarm() {
    if (!armed)
        return;
    for (int i = 0; i < kFatalCount; ++i) {
        struct sigaction now = {};
        // Someone who came after us keeps theirs.
        if (installed[i] && sigaction(kFatal[i], nullptr, &now) == 0 &&
            (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnFatal)
            sigaction(kFatal[i], &previous[i], nullptr);
        installed[i] = false;
    }
    const int job[2] = {SIGTSTP, SIGCONT};
    for (int i = 0; i < 2; ++i) {
        if (jobInstalled[i])
            sigaction(job[i], &jobPrevious[i], nullptr);
        jobInstalled[i] = false;
    }
    gArmed.store(nullptr);
    armed = false;
}

// Only async-signal-safe calls: write, tcsetattr, sigaction, raise.
void TermGuard::OnFatal(int sig, siginfo_t *info, void *context) {
    const int savedErrno = errno;
    TermGuard *guard = gArmed.load();
    int at = 0;
    while (at < kFatalCount && kFatal[at] != sig)
        ++at;
    if (!guard || at == kFatalCount) {
        errno = savedErrno;
        return;
    }
    guard->RestoreAll();
    const struct sigaction &before = guard->previous[at];
    sigaction(sig, &before, nullptr);
    if (before.sa_flags & SA_SIGINFO) {
        // The handler that was there first decides, with what the signal told us.
        if (before.sa_sigaction) {
            errno = savedErrno;
            before.sa_sigaction(sig, info, context);
        }
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        errno = savedErrno;
        before.sa_handler(sig);
    } else {
        // The default action, once this handler returns and the signal is unblocked: a core
        // dump or the end of the process, with the status the signal gives. A fault raised by
        // an instruction comes again on return and meets the default too.
        raise(sig);
    }
    errno = savedErrno;
}
