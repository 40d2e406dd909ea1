//===- host/main.cpp - The process entry of kiv ------------------------------===//
// The main thread runs the application loop; the driver runs on the core-system thread.
// When the driver has ended and the loop with it, the add-on images are unloaded, then the
// application and the core go.
//===----------------------------------------------------------------------===//
#include <pthread.h>
#include <signal.h>

#include "core/ComponentImages.h"
#include "core/GCoreSystem.h"
#include "host/MainApp.h"
#include "host/MainThread.h"
#include "platform/os/Thread.h"

namespace {

// Blocked here, before any thread is made, so every thread inherits the mask and the
// signals go to the application loop, which unblocks them on its own thread while it runs.
void BlockEndSignals(sigset_t *previous) {
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGINT);
    sigaddset(&end, SIGTERM);
    sigaddset(&end, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &end, previous);
}

} // namespace

int main(int argc, char **argv) {
    sigset_t previousMask;
    BlockEndSignals(&previousMask);

    bool started = false;
    {
        GCoreSystem core(static_cast<unsigned long>(argc), reinterpret_cast<unsigned char **>(argv));
        gCore = &core;
        {
            MainApp app;
            os::thread_id thread =
                os::spawn_thread(MainThread, "GCoreSystem Thread", os::kNormalPriority, nullptr);
            started = thread > 0 && os::resume_thread(thread) == os::kOk;
            if (!started) {
                // Nothing else would ever allow the quit: the loop ends at once instead.
                if (thread > 0)
                    os::kill_thread(thread); // never resumed, so it never runs
                app.quitAllowed.store(true);
                app.PostMessage(os::B_QUIT_REQUESTED);
            }
            app.Run();
            // The thread has posted its request and is on its way out; a loop that could not
            // run at all leaves the wait to the driver's own end.
            if (started)
                os::wait_for_thread(thread, nullptr);
            FreeComponents();
        }
        gCore = nullptr;
    }

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return started ? 0 : 1;
}
