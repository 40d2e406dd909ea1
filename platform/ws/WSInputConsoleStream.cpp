//===- platform/ws/WSInputConsoleStream.cpp - Console input ------------------===//
#include "kiv/platform/ws/WSInputConsoleStream.h"

#include <cstdio>

#include "kiv/platform/GString.h"

WSInputConsoleStream::WSInputConsoleStream()
    : GInputConsoleStream(static_cast<unsigned char>(0)), line{} {}

unsigned char *WSInputConsoleStream::GetBuffer() const {
    // Keep the first 99 characters and drop the rest of an overlong line, so the next read
    // starts on the next line. End of input gives an empty text.
    unsigned long n = 0;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n')
        if (n < LineSize - 1)
            line[n++] = static_cast<unsigned char>(c);
    line[n] = 0;
    return line;
}

GStreamBase &WSInputConsoleStream::operator>>(GSizeStruct dest) {
    for (unsigned long i = 0; i < dest.size; ++i) {
        dest.buffer[i] = static_cast<unsigned char>(std::getchar());
        Output << dest.buffer[i];
    }
    return *this;
}
