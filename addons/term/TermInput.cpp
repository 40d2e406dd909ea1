//===- addons/term/TermInput.cpp - The keyboard component of a text terminal ---===//
#include "TermInput.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include <kiv/messaging/GTransmission.h>
#include <kiv/messaging/GTransmitter.h>
#include <kiv/platform/GSignalStack.h>

#include <kiv/GKeyMessage.h>

#include "KeyReader.h"
#include "TermGuard.h"

TermInput::TermInput(GBaseInterface *innerOne) : gciInput(nullptr, innerOne) {}

TermInput::~TermInput() {
    if (reader.joinable()) {
        char b = 1;
        ssize_t ignored = write(wake[1], &b, 1);
        (void)ignored;
        reader.join();
    }
    for (int fd : wake)
        if (fd >= 0)
            close(fd);
    if (raw)
        TermGuard::Instance().LeaveRaw();
}

bool TermInput::Attach(GTransmitter *transmitter, GError *error) {
    hub.store(transmitter);
    if (reader.joinable() || wake[0] >= 0)
        return true;
    terminal = isatty(STDIN_FILENO);
    if (terminal) {
        raw = TermGuard::Instance().EnterRaw(STDIN_FILENO);
        if (!raw && error)
            error->SetWarning(GString("The terminal input could not switch the terminal to raw "
                                      "keys; keys arrive a line at a time."),
                              1);
    }
    if (pipe2(wake, O_CLOEXEC) != 0) {
        wake[0] = wake[1] = -1;
        if (error)
            error->SetWarning(GString("The terminal input could not start its reader."), 1);
        return false;
    }
    try {
        reader = std::thread([this] {
            GSignalStack signalStack; // an overflow here still gives the terminal back
            try {
                Read();
            } catch (const std::exception &) {
                // Out of memory for a key: no more keys would come, so the run ends.
                try {
                    StoreEnd();
                } catch (const std::exception &) {
                }
            }
        });
    } catch (const std::exception &) {
        // No thread to spare (a limit on threads or address space): no keys would ever come.
        for (int &fd : wake) {
            close(fd);
            fd = -1;
        }
        if (error)
            error->SetWarning(GString("The terminal input could not start its reader: no "
                                      "thread to spare."),
                              1);
        return false;
    }
    return true;
}

void TermInput::StoreEnd() {
    GTransmitter *to = hub.load();
    if (!to)
        return;
    GTransmission t(eWorldTransmission, eWorldEnd);
    to->Store(t);
    to->Wake(); // a frame's sleep ends: the turn that delivers the key comes at once
}

void TermInput::Read() {
    // A raw terminal treats Escape sequences and Ctrl-D as keys do; a pipe's bytes are all keys.
    KeyReader keys(raw);
    std::vector<KeyEvent> events;
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            return; // released: nothing is stored any more
        unsigned char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break; // the end of the input, or an input that is gone
        events.clear();
        keys.Feed(bytes, size_t(n), events);
        for (const KeyEvent &e : events) {
            if (e.kind == KeyEvent::kEnd) {
                StoreEnd();
                return;
            }
            if (e.kind == KeyEvent::kSuspend) {
                // As the terminal would have done with its own keys: the guard gives the
                // terminal back, stops, and takes it again when the shell continues us.
                kill(getpid(), SIGTSTP);
                continue;
            }
            GTransmitter *to = hub.load();
            if (GStoreKey(to, e.code))
                to->Wake(); // a frame's sleep ends: the turn that delivers the key comes at once
        }
    }
    StoreEnd();
}
