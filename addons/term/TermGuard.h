//===- addons/term/TermGuard.h - What this image changed in the terminal -*- C++ -*-===//
// The input's raw mode and the screen's placement are undone by the components themselves
// when they are released. This record is the net under them: it holds the settings to put
// back and undoes whatever is still set when the image goes or the process exits.
//===----------------------------------------------------------------------===//
#pragma once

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

    // Undoes whatever is still set.
    void RestoreAll();

    ~TermGuard() { RestoreAll(); }

private:
    TermGuard() = default;

    std::mutex lock;
    int rawFd = -1;
    termios saved{};
    int screenFd = -1;
};
