//===- tests/bundled_addons/TermGuardTest.cpp - The terminal given back when a signal ends the process
//---===//
// Each case runs in a child of its own (the guard arms once a process): it sets a disposition,
// lets the guard change a pseudo-terminal, and raises the signal. The parent reads what the
// child wrote to the terminal and what the terminal's settings are afterwards.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "TermGuard.h"
#include "TermLayout.h"

namespace {

// These tests run a terminal guard in forked children, each on a fresh pseudo-terminal, and judge
// it from the parent. One test walks a table of signals and earlier dispositions, the other ends
// the child with quick_exit. In both, the child makes the terminal raw and marks the screen as up
// before it ends, and the parent waits for it before reading the output and settings. The handlers
// report through heard, which starts at 0 in each child because the parent raises no signal
// itself.
volatile sig_atomic_t heard = 0;

void Plain(int sig) {
    heard = sig;
}
// A missing siginfo or a wrong si_signo stores -1, so the child exits with 12 rather than the 11
// that means no handler ran.
void WithInfo(int sig, siginfo_t *info, void *) {
    heard = info && info->si_signo == sig ? sig : -1;
}

enum class Before { Default, Ignored, Handler, InfoHandler };

// One row sets up the child and says what the parent must see. The SIGPIPE row, for example,
// expects exit status 11, no restore bytes and a terminal that is still raw.
struct Case {
    const char *what;
    int sig;
    Before before;
    bool dies;     // of sig
    bool chained;  // the handler there before ran
    bool restored; // settings and screen put back
} const kCases[] = {
    {"the default action still happens", SIGUSR2, Before::Default, true, false, true},
    {"a fault signal too", SIGSEGV, Before::Default, true, false, true},
    {"a signal the process ignores ends nothing and changes nothing", SIGPIPE, Before::Ignored,
     false, false, false},
    {"a handler that was there runs after the terminal is back", SIGUSR1, Before::Handler, false,
     true, true},
    {"and one that wants the signal's information gets it", SIGALRM, Before::InfoHandler, false,
     true, true},
};

// The zero timeout makes this return once nothing is waiting, where a plain read could block
// because the parent still holds the other side open. Call it only after waitpid, or output yet to
// be written is missed.
std::string Drain(int fd) {
    std::string out;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, size_t(n));
    }
    return out;
}

TEST(TermGuard, FatalSignalsGiveTheTerminalBack) {
    // Up to the line end, which the terminal's output processing turns into two.
    std::string restore = TermLayout::kEmergencyRestore;
    restore = restore.substr(0, restore.find('\r'));
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // The parent keeps this descriptor open past the child's death, so the terminal and its
        // settings survive to be read afterwards.
        int side = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(side, 0);
        termios initial{};
        ASSERT_EQ(tcgetattr(side, &initial), 0);
        // Without line mode at the start, the later check that ICANON is off would prove nothing.
        ASSERT_TRUE(initial.c_lflag & ICANON);

        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            struct sigaction act = {};
            sigemptyset(&act.sa_mask);
            if (c.before == Before::Ignored)
                act.sa_handler = SIG_IGN;
            else if (c.before == Before::Handler)
                act.sa_handler = Plain;
            else if (c.before == Before::InfoHandler) {
                act.sa_sigaction = WithInfo;
                act.sa_flags = SA_SIGINFO;
            } else
                act.sa_handler = SIG_DFL;
            // This comes before the guard is first used, so that the guard finds this disposition
            // already in place.
            sigaction(c.sig, &act, nullptr);
            TermGuard &guard = TermGuard::Instance();
            if (!guard.EnterRaw(side))
                _exit(20);
            guard.ScreenUp(side);
            // The child has a single thread, so a handler has finished by the time raise returns
            // and heard is settled.
            raise(c.sig);
            // _exit runs no destructors or exit handlers, so a terminal found restored was
            // restored while the signal was handled.
            _exit(heard == c.sig ? 10 : heard == 0 ? 11 : 12);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.dies) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "status " << status;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            // A child whose EnterRaw failed exits with 20, which matches neither expected status.
            EXPECT_EQ(WEXITSTATUS(status), c.chained ? 10 : 11);
        }
        std::string written = Drain(master);
        termios after{};
        ASSERT_EQ(tcgetattr(side, &after), 0);
        if (c.restored) {
            EXPECT_NE(written.find(restore), std::string::npos) << "the screen's restore bytes";
            EXPECT_EQ(after.c_lflag, initial.c_lflag);
            EXPECT_EQ(after.c_iflag, initial.c_iflag);
        } else {
            EXPECT_EQ(written.find(restore), std::string::npos);
            EXPECT_FALSE(after.c_lflag & ICANON) << "still raw: nothing ended";
        }
        close(side);
        close(master);
    }
}

// quick_exit runs no destructors, but the guard's handler: the terminal comes back all the same.
TEST(TermGuard, QuickExitGivesTheTerminalBack) {
    std::string restore = TermLayout::kEmergencyRestore;
    restore = restore.substr(0, restore.find('\r'));
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    int side = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(side, 0);
    termios initial{};
    ASSERT_EQ(tcgetattr(side, &initial), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TermGuard &guard = TermGuard::Instance();
        if (!guard.EnterRaw(side))
            _exit(20);
        guard.ScreenUp(side);
        // The status 7 differs from the 20 of a failed EnterRaw, so it shows that the child got
        // this far.
        std::quick_exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_NE(Drain(master).find(restore), std::string::npos) << "the screen's restore bytes";
    termios after{};
    ASSERT_EQ(tcgetattr(side, &after), 0);
    EXPECT_EQ(after.c_lflag, initial.c_lflag);
    EXPECT_EQ(after.c_iflag, initial.c_iflag);
    close(side);
    close(master);
}

} // namespace
