//===- platform/Streams.h - The three console streams of the process -*- C++ -*-===//
#pragma once

#include "platform/GInputConsoleStream.h"
#include "platform/GInputOutputStream.h"
#include "platform/GOutputConsoleStream.h"

extern GOutputConsoleStream OutStream;
extern GInputConsoleStream InStream;
extern GInputOutputStream InOutStream;
