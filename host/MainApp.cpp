//===- host/MainApp.cpp - The application object of the host -----------------===//
#include "host/MainApp.h"

#include "messaging/GTransmitter.h"

MainApp::MainApp() : quitAllowed(false) {}

bool MainApp::QuitRequested() {
    return quitAllowed.load();
}

void MainApp::SignalReceived(int) {
    // Not a quit request, which the driver would refuse: the driver ends when the receiver
    // gets this, releases the components and then allows the quit itself.
    GTransmission end(eWorldTransmission, eWorldEnd);
    gTransmitter.Store(end);
}
