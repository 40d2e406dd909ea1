//===- host/MainThread.cpp - The core-system thread --------------------------===//
#include "host/MainThread.h"

#include "host/KivMain.h"
#include "host/MainApp.h"
#include "platform/os/Thread.h"

long MainThread(void *) {
    os::set_thread_priority(os::find_thread(nullptr), os::kLowestPriority);
    long result = KivMain() ? 1 : 0;
    // main builds the application before it starts this thread and destroys it only after
    // the loop has ended, which needs the request posted below.
    if (auto *app = dynamic_cast<MainApp *>(os::be_app)) {
        app->quitAllowed.store(true);
        app->PostMessage(os::B_QUIT_REQUESTED);
    }
    return result;
}
