//===- core/Globals.cpp - Every global object of the engine, in order -------===//
// One translation unit, so construction follows this order and teardown the reverse:
// number formatting first, memory before anything that allocates, the streams before the
// strings bound to them.
//===----------------------------------------------------------------------===//
#include <sstream>

#include "kiv/console/GConsole.h"
#include "kiv/core/ComponentImages.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/platform/GError.h"
#include "kiv/platform/GInputConsoleStream.h"
#include "kiv/platform/GInputOutputStream.h"
#include "kiv/platform/GMemory.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/Streams.h"
#include "kiv/platform/TextFunctions.h"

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
