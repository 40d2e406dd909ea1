//===- core/Globals.cpp - Every global object of the engine, in order -------===//
// One translation unit, so construction follows this order and teardown the reverse:
// number formatting first, memory before anything that allocates, the streams before the
// strings bound to them.
//===----------------------------------------------------------------------===//
#include <sstream>

#include "platform/GError.h"
#include "platform/GInputConsoleStream.h"
#include "platform/GInputOutputStream.h"
#include "platform/GMemory.h"
#include "platform/Streams.h"
#include "platform/GString.h"
#include "platform/TextFunctions.h"

std::ostringstream MyStream;
// GComponentList and GComponentNamesList (the add-on image lists) come here.
GMemory Mem;
GOutputConsoleStream OutStream;
GInputConsoleStream InStream;
GInputOutputStream InOutStream(InStream, OutStream);
GString Output(OutStream);
GString Input(InStream);
// Console comes here.
GError gError;
// gTransmitter comes here.
