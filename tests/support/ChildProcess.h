//===- tests/support/ChildProcess.h - Runs a program and collects what it wrote -*- C++ -*-===//
// fork and exec, no shell: the arguments reach the program as they are. Standard input gets
// the given bytes and then its end; a program that outlives the time limit is killed.
//===----------------------------------------------------------------------===//
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcess {
public:
    struct Result {
        int status = -1; // the exit status; 128 + n when signal n ended it; -1 when it never ran
        bool timedOut = false;
        std::string out, err;
    };

    // argv[0] is the program's path. dir: working folder of the child, or empty for ours.
    static Result Run(const std::vector<std::string> &argv, const std::string &input = "",
                      const std::string &dir = "", int seconds = 60) {
        Result r;
        signal(SIGPIPE, SIG_IGN); // a child that stops reading must not end the test
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0)
            return r;
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return r;
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = fork();
        if (pid < 0)
            return r;
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (!dir.empty() && chdir(dir.c_str()) != 0)
                _exit(126);
            execv(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        size_t sent = 0;
        if (input.empty()) {
            close(in[1]);
            in[1] = -1;
        } else {
            fcntl(in[1], F_SETFL, O_NONBLOCK);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        int open = 2;
        while (open > 0) {
            pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now())
                               .count());
            if (left <= 0) {
                kill(pid, SIGKILL);
                r.timedOut = true;
                break;
            }
            if (poll(fds, in[1] >= 0 ? 3 : 2, left) < 0 && errno != EINTR)
                break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buf[4096];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    (i == 0 ? r.out : r.err).append(buf, size_t(n));
                } else {
                    close(fds[i].fd);
                    (i == 0 ? out[0] : err[0]) = -1;
                    --open;
                }
            }
            if (in[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
                ssize_t n = write(in[1], input.data() + sent, input.size() - sent);
                if (n > 0)
                    sent += size_t(n);
                if (n < 0 || sent == input.size()) {
                    close(in[1]);
                    in[1] = -1;
                }
            }
        }
        for (int fd : {in[1], out[0], err[0]})
            if (fd >= 0)
                close(fd);
        int ws = 0;
        if (waitpid(pid, &ws, 0) == pid)
            r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        return r;
    }
};
