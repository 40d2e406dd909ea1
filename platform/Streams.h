//===- platform/Streams.h - The three console streams of the process -*- C++ -*-===//
#pragma once

#include "kiv/platform/GInputConsoleStream.h"
#include "kiv/platform/GInputOutputStream.h"
#include "kiv/platform/GOutputConsoleStream.h"
#include "kiv/platform/KivApi.h"

extern KIV_API GOutputConsoleStream OutStream;
extern KIV_API GInputConsoleStream InStream;
extern KIV_API GInputOutputStream InOutStream;
