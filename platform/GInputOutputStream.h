//===- platform/GInputOutputStream.h - One stream over an input and an output -*- C++ -*-===//
// Writes go to the output stream; reads and buffer requests to the input stream. Borrows both.
//===----------------------------------------------------------------------===//
#pragma once

#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/KivApi.h"

class KIV_API GInputOutputStream : public GStreamBase {
public:
    GInputOutputStream(GStreamBase &in, GStreamBase &out) : input(&in), output(&out) {}

    GStreamBase &operator=(GStreamBase &) override { return *this; }
    GStreamBase &operator<<(const unsigned char *text) override {
        *output << text;
        return *this;
    }
    GStreamBase &operator>>(GSizeStruct dest) override {
        *input >> dest;
        return *this;
    }
    unsigned char *GetBuffer() const override { return input->GetBuffer(); }
    unsigned long GetBufferSize() const override { return input->GetBufferSize(); }
    GStreamBase &flush() override {
        output->flush();
        return *this;
    }
    GStreamBase *MakeStream() const override { return new GInputOutputStream(*input, *output); }

    using GStreamBase::operator<<;

private:
    GStreamBase *input;
    GStreamBase *output;
};
