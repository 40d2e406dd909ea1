//===- host/MainApp.cpp - The application object of the host -----------------===//
#include "kiv/host/MainApp.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "kiv/host/CallWatch.h"
#include "kiv/messaging/GTransmitter.h"

MainApp::MainApp() : quitAllowed(false) {}

MainApp::~MainApp() {
    {
        std::lock_guard<std::mutex> hold(lock);
        ended = true;
    }
    over.notify_all();
    if (watchdog.joinable())
        watchdog.join();
}

// quick_exit: no destructor runs beside a thread that is stuck in one, and the terminal's
// guard gives the terminal back from its at_quick_exit handler.
void MainApp::EndWithout(int sig) {
    std::string call = WatchedCall();
    std::string line = "kiv: ended by signal " + std::to_string(sig) + ": " +
                       (call.empty() ? std::string("the driver") : call) + " did not return\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    std::quick_exit(128 + sig);
}

bool MainApp::QuitRequested() {
    return quitAllowed.load();
}

void MainApp::SignalReceived(int sig) {
    if (firstSignal != 0)
        EndWithout(sig); // asked twice: the driver is not coming
    firstSignal = sig;
    try {
        watchdog = std::thread([this, sig] {
            std::unique_lock<std::mutex> hold(lock);
            const auto notice = std::chrono::seconds(1);
            if (over.wait_for(hold, notice, [this] { return ended; }))
                return;
            std::string call = WatchedCall();
            std::string line = "kiv: ending: waiting for " +
                               (call.empty() ? std::string("the driver") : call) +
                               " to return; a second signal ends kiv at once, and it ends by "
                               "itself in " +
                               std::to_string((kGrace - notice).count()) + " seconds\n";
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
            if (!over.wait_for(hold, kGrace - notice, [this] { return ended; }))
                EndWithout(sig);
        });
    } catch (const std::exception &) {
        // No thread to spare: a second signal still ends the process.
    }
    // Not a quit request, which the driver would refuse: the driver ends when the receiver
    // gets this, releases the components and then allows the quit itself.
    GTransmission end(eWorldTransmission, eWorldEnd);
    gTransmitter.Store(end);
}
