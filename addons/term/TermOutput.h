//===- addons/term/TermOutput.h - The terminal the pictures are written to -*- C++ -*-===//
// Standard output when that is a terminal; otherwise the process's own terminal, so that
// `kiv > log` keeps its diagnostic lines in the file and the picture on the screen.
//===----------------------------------------------------------------------===//
#pragma once

#include <string>

class TermOutput {
public:
    TermOutput() = default;
    TermOutput(const TermOutput &) = delete;
    TermOutput &operator=(const TermOutput &) = delete;
    ~TermOutput() { Close(); }

    // False when there is no terminal to write to.
    bool Open();
    void Close();
    bool IsOpen() const { return fd >= 0; }
    int Fd() const { return fd; }

    // The terminal's size in cells; false when it does not say.
    bool Size(int &cols, int &rows) const;
    // Every byte, in one write when the terminal takes them all at once; false with the
    // reason when it takes no more.
    bool WriteAll(const std::string &bytes, std::string &why);

private:
    int fd = -1;
};
