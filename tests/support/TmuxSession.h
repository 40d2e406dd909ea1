//===- tests/support/TmuxSession.h - A real terminal for a whole-process test -*- C++ -*-===//
// A tmux server of the test's own (its socket in a short folder of its own, no configuration
// read) runs one shell script in a pane of a fixed size; the test types into it and reads the
// pane back as text, with colours, or with its history.
//===----------------------------------------------------------------------===//
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/Waiting.h"

class TmuxSession {
public:
    // The tmux program from PATH, or empty when there is none.
    static std::string Program() {
        const char *path = std::getenv("PATH");
        std::string dirs = path ? path : "/usr/bin:/bin";
        size_t at = 0;
        while (at <= dirs.size()) {
            size_t colon = dirs.find(':', at);
            std::string dir =
                dirs.substr(at, colon == std::string::npos ? std::string::npos : colon - at);
            std::string candidate = (dir.empty() ? "." : dir) + "/tmux";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            if (colon == std::string::npos)
                break;
            at = colon + 1;
        }
        return "";
    }

    // The socket has a short folder of its own under the temporary folder: a socket's path
    // must fit in 108 bytes, which a test's folder named for the test may not leave room for.
    TmuxSession(int width, int height) : tmux(Program()), cols(width), rows(height) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-tmux-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "no folder for tmux's socket: " << pattern;
            return;
        }
        home = pattern;
        socket = home + "/s";
    }
    ~TmuxSession() {
        if (home.empty())
            return;
        Tmux({"kill-server"});
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }

    // Runs script (a file) with sh in a new pane.
    bool Start(const std::string &script) {
        setenv("TERM", "xterm-256color", 0); // tmux wants one even for a detached session
        ChildProcess::Result r = Tmux({"new-session", "-d", "-s", "kiv", "-x", std::to_string(cols),
                                       "-y", std::to_string(rows), "sh " + script});
        return r.status == 0;
    }

    void Type(const std::string &text) { Tmux({"send-keys", "-t", "kiv", "-l", text}); }
    void Key(const std::string &name) { Tmux({"send-keys", "-t", "kiv", name}); }

    // The pane as text, one string a row; with colours as escape sequences when coloured.
    std::vector<std::string> Rows(bool coloured = false) {
        std::vector<std::string> args = {"capture-pane", "-p", "-t", "kiv"};
        if (coloured)
            args.push_back("-e");
        return Lines(Tmux(args).out);
    }
    // The history and the pane.
    std::string Everything() { return Tmux({"capture-pane", "-p", "-S", "-", "-t", "kiv"}).out; }
    bool Alternate() { return Format("#{alternate_on}") == "1"; }
    bool CursorShown() { return Format("#{cursor_flag}") == "1"; }
    // The scrolling region's rows, from 0, as "top-bottom".
    std::string ScrollRegion() { return Format("#{scroll_region_upper}-#{scroll_region_lower}"); }
    // One of tmux's formats for the pane, without its line end.
    std::string Format(const std::string &format) {
        std::string out = Tmux({"display-message", "-p", "-t", "kiv", format}).out;
        if (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }

    // Polls until ready() holds; false after the limit.
    static bool WaitFor(const std::function<bool()> &ready,
                        std::chrono::seconds limit = std::chrono::seconds(60)) {
        return ostest::PollUntil(ready, limit, std::chrono::milliseconds(50));
    }

    void Kill() { Tmux({"kill-server"}); }

private:
    ChildProcess::Result Tmux(std::vector<std::string> args) {
        args.insert(args.begin(), {tmux, "-S", socket, "-f", "/dev/null"});
        return ChildProcess::Run(args, "", "", 30);
    }
    static std::vector<std::string> Lines(const std::string &text) {
        std::vector<std::string> out;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            out.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
            if (nl == std::string::npos)
                break;
            at = nl + 1;
        }
        return out;
    }

    std::string tmux, home, socket;
    int cols, rows;
};
