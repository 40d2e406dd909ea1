//===- tests/support/PseudoTerminal.h - A terminal in place of a standard stream -*- C++ -*-===//
// Puts the terminal side of a new pseudo-terminal on fd (0 or 1) and hands back the stream
// that was there when it goes, or at PutBack (a screen keeps a descriptor of its own, so the
// test's own output need not go to the terminal). What is written to it is read from the
// other side.
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

class PseudoTerminal {
public:
    PseudoTerminal(int target, int cols, int rows) : fd(target) {
        std::fflush(stdout);
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        int side = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (side < 0)
            return;
        winsize ws{};
        ws.ws_col = static_cast<unsigned short>(cols);
        ws.ws_row = static_cast<unsigned short>(rows);
        ioctl(side, TIOCSWINSZ, &ws);
        tcgetattr(side, &initial);
        saved = dup(fd);
        dup2(side, fd);
        close(side);
        ok = true;
    }
    ~PseudoTerminal() {
        StopReading();
        PutBack();
        CloseMaster();
    }

    void PutBack() {
        if (saved >= 0) {
            std::fflush(stdout);
            dup2(saved, fd);
            close(saved);
        }
        saved = -1;
    }

    bool Ok() const { return ok; }
    const termios &Initial() const { return initial; }

    // Collects everything written to the terminal on a thread of its own.
    void StartReading() {
        reading = true;
        reader = std::thread([this] {
            char buf[65536];
            while (reading) {
                pollfd p{master, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> hold(lock);
                seen.append(buf, size_t(n));
                arrived.notify_all();
            }
        });
    }
    void StopReading() {
        reading = false;
        if (reader.joinable())
            reader.join();
    }
    std::string Seen() {
        std::lock_guard<std::mutex> hold(lock);
        return seen;
    }
    std::string TakeSeen() {
        std::lock_guard<std::mutex> hold(lock);
        std::string out;
        out.swap(seen);
        return out;
    }
    // Waits until what was written holds what ready looks for, then takes all of it; what
    // came by then when the limit passes first.
    template <class Ready>
    std::string TakeWhen(Ready ready, std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(lock);
        arrived.wait_for(hold, limit,
                         [&] { return ready(static_cast<const std::string &>(seen)); });
        std::string out;
        out.swap(seen);
        return out;
    }
    // The same, until text has been written.
    std::string TakeWhenSeen(const std::string &text,
                             std::chrono::seconds limit = std::chrono::seconds(30)) {
        return TakeWhen([&](const std::string &all) { return all.find(text) != std::string::npos; },
                        limit);
    }
    // Typing: bytes into the terminal's input.
    void Type(const std::string &bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // The terminal goes away: writes to it fail from now on.
    void CloseMaster() {
        if (master >= 0)
            close(master);
        master = -1;
    }

private:
    int fd;
    int master = -1;
    int saved = -1;
    bool ok = false;
    termios initial{};
    std::atomic<bool> reading{false};
    std::thread reader;
    std::mutex lock;
    std::condition_variable arrived;
    std::string seen;
};
