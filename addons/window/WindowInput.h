//===- addons/window/WindowInput.h - The keyboard component beside the window -*- C++ -*-===//
// The window's own keys are stored by the window screen while it pumps its events. This
// class adds the terminal the engine runs in: when standard input is a terminal, its keys are
// read exactly as the term add-on's keyboard reads them (raw keys, Ctrl-C ends the run).
// A pipe or file on standard input is left alone while the window can show, so its end does
// not end a windowed run; once the screen finds no display, it is read as the term add-on
// reads it (its bytes are keys, its end ends the run), since nothing else could end it.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>

#include "TermInput.h"

class WindowInput : public TermInput {
public:
    explicit WindowInput(GBaseInterface *innerOne) : TermInput(innerOne) {}
    ~WindowInput() override;

    bool Attach(GTransmitter *transmitter, GError *error) override;

    // Said by the window screen when it has no display: standard input steers from now on.
    static void NoPicture();

private:
    GTransmitter *hubLater = nullptr;
    GError *errorLater = nullptr;
};
