//===- tests/support/KivProcess.cpp - Runs the real kiv in a folder of its own ----===//
#include "tests/support/KivProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <kiv/kiv.h>

#include "kiv/persist/GRepository.h"

// Runs kiv as a child process for a test fixture and gathers what it leaves behind. SetUp makes
// the folder that kiv.rep, calls.log and stderr.txt share. Start builds the environment and
// arguments, forks, and hands the read end of the output pipe to a reader thread. Finish reaps the
// child, joins that thread and only then copies the collected output, so the string needs no lock.
// A child of -1 means none is waiting to be reaped. Start insists on that, while Signal and Finish
// need a running one.
extern char **environ;

namespace {

std::string Addon(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

} // namespace

void KivProcess::SetUp() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    // A parameterized test has slashes in its names, which would nest folders:
    // "Modes/Draw-Shows/0" becomes "Modes_Draw-Shows_0".
    std::replace(name.begin(), name.end(), '/', '_');
    dir = (std::filesystem::temp_directory_path() /
           ("kiv-e2e-" + std::to_string(::getpid()) + "-" + name))
              .string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
}

void KivProcess::TearDown() {
    // Still set only when the test ended without a Finish. The kill must come before StopReader,
    // whose join waits for the pipe to end.
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        child = -1;
    }
    StopReader();
    if (!HasFailure())
        std::filesystem::remove_all(dir);
    else
        std::printf("kept %s\n", dir.c_str());
}

void KivProcess::MakeRepository(Listed listed) {
    GRepository repo;
    ASSERT_TRUE(repo.Init(GString((dir + "/kiv.rep").c_str()), true, false));
    // The entry's text pointers point into image, so the string must outlive the addition; the
    // temporary from Addon lasts until add returns. ASSERT_TRUE in here leaves only the lambda, so
    // later entries are still tried.
    auto add = [&](const GId &id, const std::string &image) {
        reGComponent entry;
        entry.componentId = id;
        entry.frnmText = reinterpret_cast<unsigned char *>(const_cast<char *>("scripted"));
        entry.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>("1"));
        entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image.c_str()));
        ASSERT_TRUE(repo + entry);
    };
    if (listed.screen)
        add(CLSID_GScreen, Addon("script_screen"));
    if (listed.input)
        add(CLSID_GInput, Addon("script_input"));
    if (listed.timer)
        add(CLSID_GTimer, Addon("script_timer"));
    ASSERT_TRUE(repo.Write());
}

void KivProcess::MakeRepository(const std::vector<std::pair<GId, std::string>> &entries) {
    GRepository repo;
    ASSERT_TRUE(repo.Init(GString((dir + "/kiv.rep").c_str()), true, false));
    for (const auto &[id, image] : entries) {
        reGComponent entry;
        entry.componentId = id;
        entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image.c_str()));
        ASSERT_TRUE(repo + entry);
    }
    ASSERT_TRUE(repo.Write());
}

void KivProcess::Start() {
    ASSERT_LT(child, 0) << "one kiv at a time";
    // The child's environment: ours without any scripted setting, then the test's.
    std::map<std::string, std::string> all;
    for (char **e = environ; *e; ++e) {
        std::string var = *e;
        size_t eq = var.find('=');
        std::string name = var.substr(0, eq);
        // The prefix is 9 characters long. Dropping these names keeps settings of the calling
        // shell from changing what a test sees.
        if (eq != std::string::npos && name.compare(0, 9, "KIV_TEST_") != 0 && name != "LD_PRELOAD")
            all[name] = var.substr(eq + 1);
    }
    for (const auto &[name, value] : env)
        all[name] = value;
    // emplace keeps a value that the test set through Env, but ReadLog reads calls.log in dir
    // regardless.
    all.emplace("KIV_TEST_CALL_LOG", dir + "/calls.log");
    // Replaces any LD_PRELOAD given through Env; "a.so" and "b.so" become "a.so:b.so".
    if (!preload.empty()) {
        std::string list;
        for (const std::string &p : preload)
            list += (list.empty() ? "" : ":") + p;
        all["LD_PRELOAD"] = list;
    }
    std::vector<std::string> vars;
    for (const auto &[name, value] : all)
        vars.push_back(name + "=" + value);
    // These pointers lead into the strings of vars, which must not change before execve. All of
    // this is built before the fork because allocating memory in the child is not safe when other
    // threads exist.
    std::vector<char *> envp;
    for (std::string &v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    // With a prefix, its first word is the program executed and exe becomes an argument. execve
    // does not search PATH, so that word must be a path.
    std::vector<std::string> words = prefix;
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    const std::string errPath = dir + "/stderr.txt";
    int out[2];
    // Close-on-exec shuts both original ends in kiv; the copy that dup2 puts on descriptor 1 does
    // not inherit the flag and stays open.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Only calls that are safe after fork from here on.
        int in = ::open("/dev/null", O_RDONLY);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 126 reports a failed setup here, 127 a failed execve.
        if (in < 0 || err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 ||
            ::dup2(out[1], 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    child = pid;
    outRead = out[0];
    collected.clear();
    // Draining while kiv runs keeps it from blocking on a full pipe. The parent has closed its own
    // write end, or read would never return 0.
    reader = std::thread([this] {
        char buffer[4096];
        for (;;) {
            ssize_t got = ::read(outRead, buffer, sizeof buffer);
            if (got > 0)
                collected.append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                return;
        }
    });
}

// Joins before closing, so the descriptor is not closed under a running read. A second call does
// nothing, which lets TearDown follow Finish.
void KivProcess::StopReader() {
    if (reader.joinable())
        reader.join();
    if (outRead >= 0) {
        ::close(outRead);
        outRead = -1;
    }
}

std::vector<std::string> KivProcess::ReadLog() const {
    std::vector<std::string> lines;
    std::ifstream in(dir + "/calls.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool KivProcess::WaitForLog(const std::string &line, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::string> log = ReadLog();
        if (std::find(log.begin(), log.end(), line) != log.end())
            return true;
        // WNOWAIT leaves the exit status for Finish to collect. With WNOHANG, si_pid stays 0 while
        // the child still runs, hence the zeroed struct.
        siginfo_t info = {};
        if (child > 0 && ::waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child)
            return false; // gone already
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void KivProcess::Signal(int sig) {
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, sig), 0);
}

Finished KivProcess::Finish(std::chrono::seconds limit) {
    Finished f;
    if (child <= 0) {
        ADD_FAILURE() << "kiv was not started";
        return f;
    }
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "kiv did not end in time; killed";
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Cleared once reaped, so TearDown cannot signal a process number that may have been reused,
    // and Start may run again.
    child = -1;
    StopReader(); // the pipe ends with the process, or with the last component thread
    f.out = collected;
    // An exit code passes through unchanged; death by SIGKILL, signal 9, gives 137.
    f.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    f.log = ReadLog();
    std::ifstream err(dir + "/stderr.txt");
    std::string errText((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    if (f.status != 0 && !errText.empty())
        std::printf("kiv's standard error:\n%s\n", errText.c_str());
    f.err = errText;
    return f;
}

// A line shorter than prefix does not match; an empty prefix keeps every line.
std::vector<std::string> Only(const std::vector<std::string> &log, const std::string &prefix) {
    std::vector<std::string> lines;
    for (const std::string &l : log)
        if (l.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(l);
    return lines;
}

// Passing the previous result plus one checks order; a from beyond the end simply gives
// log.size().
size_t Find(const std::vector<std::string> &log, const std::string &line, size_t from) {
    for (size_t i = from; i < log.size(); ++i)
        if (log[i] == line)
            return i;
    return log.size();
}

size_t Count(const std::vector<std::string> &log, const std::string &line) {
    return size_t(std::count(log.begin(), log.end(), line));
}
