//===- core/Globals.cpp - Every global object of the engine, in order -------===//
// One translation unit, so construction follows this order and teardown the reverse:
// number formatting first, memory before anything that allocates, the streams before the
// strings bound to them.
//===----------------------------------------------------------------------===//
#include <sstream>

#include "console/GConsole.h"
#include "core/ComponentImages.h"
#include "messaging/GTransmitter.h"
#include "platform/GError.h"
#include "platform/GInputConsoleStream.h"
#include "platform/GInputOutputStream.h"
#include "platform/GMemory.h"
#include "platform/GString.h"
#include "platform/Streams.h"
#include "platform/TextFunctions.h"

std::ostringstream MyStream;
Gtl::List<long> GComponentList;
Gtl::List<GString> GComponentNamesList;
GMemory Mem;
namespace {
// The image name list is built before Mem and so goes after it, yet its strings keep their
// text in Mem's storage: they are let go here, just before Mem's own teardown.
struct ReleaseImageNames {
    ~ReleaseImageNames() { GComponentNamesList.Reset(); }
} releaseImageNames;
} // namespace
GOutputConsoleStream OutStream;
GInputConsoleStream InStream;
GInputOutputStream InOutStream(InStream, OutStream);
GString Output(OutStream);
GString Input(InStream);
GConsole Console(InOutStream);
GError gError;
GTransmitter gTransmitter;
