//===- bench/RunProgram.h - Runs a program to its end, quietly -*- C++ -*-===//
// For a benchmark's set-up (kivrep init, register): its output would only clutter the table.
//===----------------------------------------------------------------------===//
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// In a forked child: becomes args[0] (a path) with args; 127 when it cannot.
[[noreturn]] inline void Exec(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
}

// Runs args[0] (a path) in cwd with its output to /dev/null; its exit status, or -1 when it
// did not exit.
inline int Run(const std::vector<std::string> &args, const std::filesystem::path &cwd) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(127);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        Exec(args);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace bench
