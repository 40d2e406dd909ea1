//===- host/MainThread.cpp - The core-system thread --------------------------===//
#include "kiv/host/MainThread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

#include "kiv/host/KivMain.h"
#include "kiv/host/MainApp.h"

namespace {

// Priority 0: the driver gives way to the event loop and the add-ons' threads, five steps
// nicer than it started, as far as Linux goes. A refusal changes nothing and is no error.
void LowerOwnPriority() {
    const id_t self = static_cast<id_t>(gettid());
    const int saved = errno;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, self);
    if (errno == 0)
        (void)setpriority(PRIO_PROCESS, self, std::min(nice + 5, 19));
    errno = saved;
}

} // namespace

long MainThread(void *) {
    LowerOwnPriority();
    long result = 0;
    try {
        result = KivMain() ? 1 : 0;
    } catch (const std::exception &e) {
        // Memory or threads ran out on the host's own road: the run ends, and says why.
        std::string line = std::string("kiv: could not go on: ") + e.what() + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    // main builds the application before it starts this thread and destroys it only after
    // the loop has ended, which needs the request posted below.
    if (auto *app = dynamic_cast<MainApp *>(os::EventLoop::Current())) {
        app->quitAllowed.store(true);
        app->Post(os::kQuitMessage);
    }
    return result;
}
