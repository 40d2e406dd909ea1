//===- addons/window/WindowInput.cpp - The keyboard component beside the window ---===//
#include "WindowInput.h"

#include <unistd.h>

namespace {
// The screen and the input are made and released on the driver's thread: these are read and
// written there, and atomics only because the image's statics outlive any one run.
std::atomic<bool> noPicture{false};
std::atomic<WindowInput *> waiting{nullptr}; // attached to a pipe it does not read yet
} // namespace

WindowInput::~WindowInput() {
    WindowInput *self = this;
    waiting.compare_exchange_strong(self, nullptr);
}

bool WindowInput::Attach(GTransmitter *transmitter, GError *error) {
    if (isatty(STDIN_FILENO) || noPicture.load())
        return TermInput::Attach(transmitter, error);
    hubLater = transmitter;
    errorLater = error;
    waiting.store(this);
    return true;
}

void WindowInput::NoPicture() {
    noPicture.store(true);
    if (WindowInput *input = waiting.exchange(nullptr))
        input->TermInput::Attach(input->hubLater, input->errorLater);
}
