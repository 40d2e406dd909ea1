//===- platform/Streams.h - The three console streams of the process -*- C++ -*-===//
#pragma once

#include "platform/GInputConsoleStream.h"
#include "platform/GInputOutputStream.h"
#include "platform/GOutputConsoleStream.h"
#include "platform/KivApi.h"

extern KIV_API GOutputConsoleStream OutStream;
extern KIV_API GInputConsoleStream InStream;
extern KIV_API GInputOutputStream InOutStream;
