//===- host/main.cpp - The process entry of kiv ------------------------------===//
// The main thread runs the event loop; the driver runs on the core-system thread.
// When the driver has ended and the loop with it, the add-on images are unloaded, then the
// application and the core go.
//===----------------------------------------------------------------------===//
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "kiv/core/ComponentImages.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/host/MainApp.h"
#include "kiv/host/MainThread.h"
#include "kiv/host/Reloader.h"
#include "kiv/platform/GSignalStack.h"

namespace {

// Blocked here, before any thread is made, so every thread inherits the mask and the
// signals go to the event loop, which unblocks them on its own thread while it runs.
void BlockEndSignals(sigset_t *previous) {
    sigset_t end;
    sigemptyset(&end);
    sigaddset(&end, SIGINT);
    sigaddset(&end, SIGTERM);
    sigaddset(&end, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &end, previous);
}

const char kUsage[] =
    "usage: kiv [--help | --version | --reload]\n"
    "Starts the engine: loads the screen, input and timer add-ons that kiv.rep in the working\n"
    "folder names and runs until q, Ctrl-C or the end of scripted input. Other arguments are\n"
    "kept for the add-ons, not read. Exit status: 0 after a run, 1 when the run could not start\n"
    "(the reason goes to standard error). kivrep keeps kiv.rep.\n"
    "--reload  watches the add-on images and takes each new build while the engine runs: the\n"
    "          running mode starts again in the new build; a broken build is refused in one\n"
    "          line on standard error and the old one goes on.\n";

// Answers --help and --version without starting; false for every other command line.
bool Answered(int argc, char **argv, int &status) {
    if (argc < 2)
        return false;
    const char *text = nullptr;
    if (std::strcmp(argv[1], "--help") == 0)
        text = kUsage;
    else if (std::strcmp(argv[1], "--version") == 0)
        text = "kiv " KIV_VERSION "\n";
    else
        return false;
    // A help that could not be written has not been given.
    status = std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}

const char kCoreThreadName[] = "GCoreSystem Thread";

// Starts the core-system thread, which runs at once; its result goes to driven, to be read
// after the join. False when no thread could be made.
bool StartCoreThread(std::thread &thread, long &driven) {
    try {
        thread = std::thread([&driven] {
            GSignalStack signalStack; // a stack overflow here still reaches the terminal's guard
            // The kernel keeps 15 bytes of a name.
            char name[16] = {};
            std::memcpy(name, kCoreThreadName,
                        std::min(sizeof name - 1, sizeof kCoreThreadName - 1));
            pthread_setname_np(pthread_self(), name);
            driven = MainThread(nullptr);
        });
        return true;
    } catch (const std::exception &) { // no thread, or no memory for its start
        return false;
    }
}

} // namespace

int main(int argc, char **argv) try {
    int answered = 0;
    if (Answered(argc, argv, answered))
        return answered;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reload") == 0)
            AskForReload();

    GSignalStack signalStack; // for the main thread's handlers, as every thread of ours has
    sigset_t previousMask;
    BlockEndSignals(&previousMask);

    bool started = false;
    long driven = 0; // the driver's result: 1 after a run, 0 when a component did not load
    {
        GCoreSystem core(static_cast<unsigned long>(argc),
                         reinterpret_cast<unsigned char **>(argv));
        gCore = &core;
        {
            MainApp app;
            std::thread thread;
            started = StartCoreThread(thread, driven);
            if (!started) {
                std::fputs("kiv: could not start: no thread for the driver (out of memory or "
                           "threads)\n",
                           stderr);
                // Nothing else would ever allow the quit: the loop ends at once instead.
                app.quitAllowed.store(true);
                app.Post(os::kQuitMessage);
            }
            app.Run();
            // The thread has posted its request and is on its way out; a loop that could not
            // run at all leaves the wait to the driver's own end.
            if (started)
                thread.join();
            FreeComponents();
        }
        gCore = nullptr;
    }

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // A run that could not start, for want of its thread or of a component, did not do its job.
    return started && driven == 1 ? 0 : 1;
} catch (const std::exception &e) {
    // Memory ran out before the driver's thread, which catches its own, was running.
    std::fprintf(stderr, "kiv: could not start: %s\n", e.what());
    return 1;
}
