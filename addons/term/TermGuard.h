//===- addons/term/TermGuard.h - What this image changed in the terminal -*- C++ -*-===//
// The input's raw mode and the screen's placement are undone by the components themselves
// when they are released. This record is the net under them: it holds the settings to put
// back and undoes whatever is still set when the image goes, when the process exits, and
// when a fatal signal ends it (SIGINT, SIGTERM and SIGHUP are the host's: they end the run
// the normal way). For the deaths no handler sees (SIGKILL, _exit, an overflow on a thread
// with no signal stack) a small guardian process holds the settings of the controlling
// terminal and puts them back when its line to this process ends while something is set. It
// does the same while this process is stopped by SIGSTOP, which no handler sees either.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <csignal>
#include <mutex>
#include <termios.h>

class TermGuard {
public:
    static TermGuard &Instance();

    // Raw keys on the terminal at fd, output processing kept so that the host's lines still
    // begin at the left edge. The settings before are saved first.
    bool EnterRaw(int fd);
    void LeaveRaw();

    // The screen has set up the terminal at fd (alternate screen, scrolling region, hidden
    // cursor); ScreenDown when it has undone that itself.
    void ScreenUp(int fd);
    void ScreenDown();

    // Undoes whatever is still set. Safe in a signal handler.
    void RestoreAll();

    // Whether the process was continued (SIGCONT) since the last call: the terminal is raw
    // again, and the screen must set itself up again and send a whole frame.
    bool TakeResumed() { return resumed.exchange(false); }

    // The signals whose default action ends the process and which the guard catches.
    static constexpr int kFatal[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
                                     SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
    static constexpr int kFatalCount = int(sizeof kFatal / sizeof kFatal[0]);

    ~TermGuard();

private:
    TermGuard() = default;

    // Installs the handlers once, the first time the terminal is changed.
    void Arm();
    void Disarm();
    static void OnFatal(int sig, siginfo_t *info, void *context);
    // SIGTSTP: the terminal given back (kept set for the resume), then stopped. SIGCONT: raw
    // keys again, and the screen told.
    static void OnStop(int sig);
    static void OnContinue(int sig);
    void Lend();   // what a stop undoes, without forgetting it
    void Retake(); // raw keys again

    // The guardian: started the first time the controlling terminal at fd is changed, told
    // what is set after every change. Tell is safe in a signal handler.
    void Guard(int fd);
    void Tell(unsigned char state);
    void TellAndWait(unsigned char state);
    unsigned char State() const;

    std::mutex lock; // orders the components' calls; the handler never takes it
    std::atomic<int> rawFd{-1};
    termios saved{};       // written before rawFd is set, read only while it is
    termios rawSettings{}; // the same for the raw ones, for a resume
    std::atomic<bool> resumed{false};
    bool jobInstalled[2] = {};
    struct sigaction jobPrevious[2] = {}; // SIGTSTP, SIGCONT
    std::atomic<int> screenFd{-1};
    std::atomic<int> screenWriters{0}; // handlers writing to screenFd's descriptor now
    size_t restoreSize = 0;            // of the bytes that put the screen back, counted ahead
    bool armed = false;
    std::atomic<int> guardian{-1}; // our end of the guardian's line
    bool installed[kFatalCount] = {};
    struct sigaction previous[kFatalCount] = {};
};
