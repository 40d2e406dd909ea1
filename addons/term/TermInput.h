//===- addons/term/TermInput.h - The keyboard component of a text terminal -*- C++ -*-===//
// A thread of its own reads standard input: raw keys when it is a terminal, plain bytes when
// it is a pipe or a file. Each key is stored on the hub as a type 2, code 1 transmission with
// "CHDN"; Ctrl-C and the end of the input store a world transmission with code 2, after which
// nothing more is read. A second Attach only changes the hub.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <thread>

#include <kiv/kiv.h>

class TermInput : public gciInput {
public:
    explicit TermInput(GBaseInterface *inner);
    // Stops and joins the reader, then puts the terminal's settings back.
    ~TermInput() override;

    bool Attach(GTransmitter *transmitter, GError *error) override;

private:
    void Read();
    void StoreEnd();

    std::atomic<GTransmitter *> hub{nullptr};
    std::thread reader;
    int wake[2] = {-1, -1}; // written to end the reader's wait
    bool terminal = false;
    bool raw = false;
};
