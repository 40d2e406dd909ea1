//===- addons/window/WindowInput.h - The keyboard component beside the window -*- C++ -*-===//
// The window's own keys are stored by the window screen while it pumps its events. This
// class adds the terminal the engine runs in: when standard input is a terminal, its keys are
// read exactly as the term add-on's keyboard reads them (raw keys, Ctrl-C ends the run).
// A pipe or file on standard input is left alone, so its end does not end a windowed run.
//===----------------------------------------------------------------------===//
#pragma once

#include "TermInput.h"

class WindowInput : public TermInput {
public:
    explicit WindowInput(GBaseInterface *inner) : TermInput(inner) {}

    bool Attach(GTransmitter *transmitter, GError *error) override;
};
