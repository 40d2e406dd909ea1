//===- addons/term/TermGuard.cpp - What this image changed in the terminal -----===//
#include "TermGuard.h"

#include <cstring>
#include <unistd.h>

#include "TermLayout.h"

TermGuard &TermGuard::Instance() {
    static TermGuard guard; // goes with the image, or at exit, restoring what is left
    return guard;
}

bool TermGuard::EnterRaw(int fd) {
    std::lock_guard<std::mutex> hold(lock);
    if (rawFd >= 0)
        return true;
    termios t;
    if (tcgetattr(fd, &t) != 0)
        return false;
    saved = t;
    t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    // TCSANOW, not TCSAFLUSH: keys typed while the engine started are kept.
    if (tcsetattr(fd, TCSANOW, &t) != 0)
        return false;
    rawFd = fd;
    return true;
}

void TermGuard::LeaveRaw() {
    std::lock_guard<std::mutex> hold(lock);
    if (rawFd < 0)
        return;
    tcsetattr(rawFd, TCSANOW, &saved);
    rawFd = -1;
}

void TermGuard::ScreenUp(int fd) {
    std::lock_guard<std::mutex> hold(lock);
    screenFd = fd;
}

void TermGuard::ScreenDown() {
    std::lock_guard<std::mutex> hold(lock);
    screenFd = -1;
}

void TermGuard::RestoreAll() {
    std::lock_guard<std::mutex> hold(lock);
    if (screenFd >= 0) {
        // Best effort: a terminal that is gone takes nothing.
        ssize_t ignored = write(screenFd, TermLayout::kEmergencyRestore,
                                std::strlen(TermLayout::kEmergencyRestore));
        (void)ignored;
        screenFd = -1;
    }
    if (rawFd >= 0) {
        tcsetattr(rawFd, TCSANOW, &saved);
        rawFd = -1;
    }
}
