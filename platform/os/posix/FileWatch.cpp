//===- platform/os/posix/FileWatch.cpp - Files watched through inotify -----------===//
#include "kiv/platform/os/FileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <system_error>

#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

// A rename into place, a write in place, a new file made there.
constexpr uint32_t kChanges = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_CREATE;

// The folder gets watched, not the file: an inotify watch sits on the inode and would miss a new
// file renamed over the name. "/etc/a.conf" gives "/etc" and "a.conf", "/a" gives "/" and "a", a
// bare "a" gives ".".
std::string FolderOf(const std::string &path, std::string &name) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        name = path;
        return ".";
    }
    name = path.substr(slash + 1);
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileWatch::~FileWatch() {
    Stop();
}

// True once at least one folder is watched and the thread runs; why may then still name a folder
// that could not be watched.
bool FileWatch::Start(const std::vector<std::string> &paths, std::chrono::milliseconds quietFor,
                      Told tell, std::string &why) {
    Stop();
    quiet = quietFor;
    told = std::move(tell);
    notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0) {
        why = "no inotify: " + posix::reason_text(errno);
        return false;
    }
    for (const std::string &path : paths) {
        std::string name;
        std::string folder = FolderOf(path, name);
        // Two files in one folder get the same descriptor back, which is why Watch() compares the
        // name as well.
        int wd = inotify_add_watch(notify, folder.c_str(), kChanges | IN_ONLYDIR);
        if (wd < 0) {
            why = "cannot watch " + folder + ": " + posix::reason_text(errno);
            continue; // the others may still be watched
        }
        watched.push_back(Watched{wd, name, path});
    }
    int ends[2];
    if (watched.empty() || pipe2(ends, O_CLOEXEC) != 0) {
        if (!watched.empty())
            why = "no pipe: " + posix::reason_text(errno);
        Stop();
        return false;
    }
    stopRead = ends[0];
    stopWrite = ends[1];
    try {
        // Started last: the thread reads the list, the quiet time and the descriptors without a
        // lock, so they must stay as they are until Stop() has joined it.
        thread = std::thread([this] { Watch(); });
    } catch (const std::system_error &e) {
        why = std::string("no thread: ") + e.what();
        Stop();
        return false;
    }
    return true;
}

// The byte in the pipe wakes poll() whatever its timeout. Descriptors are closed only after the
// join, as the thread still uses them. This also clears up after a Start() that failed halfway.
// Not to be called from told, which runs on the very thread joined here.
void FileWatch::Stop() {
    if (thread.joinable()) {
        char one = 1;
        while (write(stopWrite, &one, 1) < 0 && errno == EINTR) {
        }
        thread.join();
    }
    for (int *fd : {&notify, &stopRead, &stopWrite})
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    watched.clear();
}

void FileWatch::Watch() {
    using Clock = std::chrono::steady_clock;
    std::map<size_t, Clock::time_point> changed; // watched index -> last change seen
    alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
    for (;;) {
        int wait = -1; // nothing pending: sleep until a folder changes
        Clock::time_point now = Clock::now();
        for (auto it = changed.begin(); it != changed.end();) {
            // Rounded up, so that 0.4 ms left counts as 1 and not as already over. With a quiet
            // time of 200 ms and a change 50 ms ago, poll() sleeps at most 150.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(it->second + quiet - now);
            if (left.count() <= 0) {
                told(watched[it->first].path);
                it = changed.erase(it);
                continue;
            }
            if (wait < 0 || left.count() < wait)
                wait = static_cast<int>(left.count());
            ++it;
        }
        struct pollfd fds[2] = {{notify, POLLIN, 0}, {stopRead, POLLIN, 0}};
        int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR)
            return;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        ssize_t got;
        // The descriptor does not block, so this empties the queue and ends when nothing is left.
        while ((got = read(notify, buffer, sizeof buffer)) > 0) {
            Clock::time_point at = Clock::now();
            for (char *p = buffer; p < buffer + got;) {
                auto *e = reinterpret_cast<struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + e->len;
                // No name means the event is not about a file inside the folder.
                if (e->len == 0)
                    continue;
                // A further change overwrites the time and so restarts the quiet span. A path
                // listed twice is marked at both indexes.
                for (size_t i = 0; i < watched.size(); ++i)
                    if (watched[i].folder == e->wd && watched[i].name == e->name)
                        changed[i] = at;
            }
        }
    }
}

} // namespace os
