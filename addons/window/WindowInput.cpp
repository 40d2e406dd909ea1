//===- addons/window/WindowInput.cpp - The keyboard component beside the window ---===//
#include "WindowInput.h"

#include <unistd.h>

bool WindowInput::Attach(GTransmitter *transmitter, GError *error) {
    if (!isatty(STDIN_FILENO))
        return true;
    return TermInput::Attach(transmitter, error);
}
