//===- tests/support/KivProcess.h - Runs the real kiv in a folder of its own -*- C++ -*-===//
// Each test gets a fresh folder with a kiv.rep it writes, starts kiv there with standard
// input from /dev/null, reads standard output through a pipe and the scripted components'
// call log from a file, and waits for the exit status. No terminal and no display are needed.
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "kiv/core/GId.h"

// Which of the scripted components kiv.rep lists.
struct Listed {
    bool screen = true;
    bool input = true;
    bool timer = true;
};

struct Finished {
    std::string out;              // standard output, whole
    int status = -1;              // exit status, or 128 + signal when killed by one
    std::vector<std::string> log; // the call log, one call a line
    std::string err;              // standard error, whole
};

class KivProcess : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes kiv.rep listing the scripted components chosen.
    void MakeRepository(Listed listed = Listed());
    // Writes kiv.rep with one component entry a class, naming its image (COMP and MDNM only).
    void MakeRepository(const std::vector<std::pair<GId, std::string>> &entries);

    // Sets a variable for the next Start (KIV_TEST_KEYS, KIV_TEST_SCREEN_MODES, ...).
    void Env(const std::string &name, const std::string &value) { env[name] = value; }

    void Start();
    // Waits until the call log holds a line equal to line; false after the time limit.
    bool WaitForLog(const std::string &line, std::chrono::seconds limit = std::chrono::seconds(60));
    void Signal(int sig);
    // Waits for the exit (killing kiv after the time limit, which fails the test).
    Finished Finish(std::chrono::seconds limit = std::chrono::seconds(120));

    Finished Run() {
        Start();
        return Finish();
    }

    std::vector<std::string> ReadLog() const;
    pid_t Pid() const { return child; }

    std::string dir;
    std::map<std::string, std::string> env;
    std::vector<std::string> preload; // libraries for LD_PRELOAD
    std::vector<std::string> args;    // kiv's arguments after its name
    std::string exe = KIV_EXE;        // the kiv to run
    std::vector<std::string> prefix;  // a command that runs exe (setpriv ...), with its words

private:
    void StopReader();

    pid_t child = -1;
    int outRead = -1;
    std::thread reader;
    std::string collected;
};

// The lines of log that start with prefix ("screen ", "input ", "timer ").
std::vector<std::string> Only(const std::vector<std::string> &log, const std::string &prefix);
// Where line first occurs in log at or after from, or log.size().
size_t Find(const std::vector<std::string> &log, const std::string &line, size_t from = 0);
size_t Count(const std::vector<std::string> &log, const std::string &line);
