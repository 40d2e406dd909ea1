//===- host/MainThread.cpp - The core-system thread --------------------------===//
#include "host/MainThread.h"

#include <cstdio>
#include <exception>
#include <string>

#include "host/KivMain.h"
#include "host/MainApp.h"
#include "platform/os/Thread.h"

long MainThread(void *) {
    os::set_thread_priority(os::find_thread(nullptr), os::kLowestPriority);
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
    if (auto *app = dynamic_cast<MainApp *>(os::be_app)) {
        app->quitAllowed.store(true);
        app->PostMessage(os::B_QUIT_REQUESTED);
    }
    return result;
}
