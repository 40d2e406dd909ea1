//===- core/Globals.cpp - Every global object of the engine, in order -------===//
// One translation unit, so construction follows this order and teardown the reverse:
// number formatting first, memory before anything that allocates, the streams before the
// strings bound to them.
//===----------------------------------------------------------------------===//
#include <cerrno>
#include <cstring>
#include <exception>
#include <sstream>
#include <unistd.h>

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

namespace {
// These objects fail to be made only when the process starts with almost no memory: then
// nothing could go on, and the start ends with a line and status 127, as the loader ends a
// start whose library it cannot map, not with an abort. Only while they are made.
[[noreturn]] void StartedShort() {
    static const char tail[] = ": not enough memory to start\n";
    const char *name = program_invocation_short_name;
    (void)!write(STDERR_FILENO, name, std::strlen(name));
    (void)!write(STDERR_FILENO, tail, sizeof tail - 1);
    _exit(127);
}
struct ShortStart {
    std::terminate_handler before = std::set_terminate(StartedShort);
} shortStart;
} // namespace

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
namespace {
struct ShortStartOver {
    ShortStartOver() { std::set_terminate(shortStart.before); }
} shortStartOver;
} // namespace
