//===- tests/support/XServer.h - A virtual X server of the test's own -*- C++ -*-===//
// Xvfb picks a free display number itself (-displayfd), so tests run at once never meet; the
// server has no window manager and is ended with the test. Programs such as xdotool and xwd
// are run against it with ChildProcess.
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Waiting.h"

// name's path on PATH, or empty.
inline std::string FindProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t at = 0;
    for (;;) {
        size_t colon = dirs.find(':', at);
        std::string dir =
            dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return "";
        at = colon + 1;
    }
}

class XServer {
public:
    static constexpr int kWidth = 1280, kHeight = 1024;

    ~XServer() { Stop(); }

    // Starts Xvfb and waits for its display number; false when it did not come up.
    bool Start() {
        std::string xvfb = FindProgram("Xvfb");
        if (xvfb.empty())
            return false;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
        std::vector<std::string> argv = {xvfb,        "-displayfd", std::to_string(fds[1]),
                                         "-screen",   "0",          screen,
                                         "-nolisten", "tcp",        "-noreset"};
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            std::vector<char *> args;
            for (std::string &a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pid > 0 && std::chrono::steady_clock::now() < end) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0)
                continue;
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        display = ":" + number;
        return true;
    }

    void Stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
            pid = -1;
        }
    }

    const std::string &Display() const { return display; }

    // Polls until ready() holds; false after the limit.
    template <class Ready>
    static bool Wait(Ready ready, std::chrono::seconds limit = std::chrono::seconds(30)) {
        return ostest::PollUntil(ready, limit, std::chrono::milliseconds(50));
    }

    // Runs a client program (found on PATH) against this server.
    ChildProcess::Result Client(std::vector<std::string> argv, int seconds = 30) const {
        argv[0] = argv[0].find('/') == std::string::npos ? FindProgram(argv[0]) : argv[0];
        setenv("DISPLAY", display.c_str(), 1);
        return ChildProcess::Run(argv, "", "", seconds);
    }

private:
    pid_t pid = -1;
    std::string display;
};
