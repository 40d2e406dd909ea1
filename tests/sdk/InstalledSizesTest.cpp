//===- tests/sdk/InstalledSizesTest.cpp - Installed classes keep the sizes add-ons know -===//
// Add-ons are compiled against the installed headers and lay out, allocate and derive from
// these classes themselves; a class that changes size breaks every add-on built before. The
// table was measured once from the layouts add-ons were built against (installed_sizes.py),
// over every header cmake/public_headers.txt lists; the private ones are free to change.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/components/ComponentIds.h"
#include "kiv/components/DeclaredComponents.h"
#include "kiv/components/ScreenMode.h"
#include "kiv/components/ScreenModeList.h"
#include "kiv/components/gciInput.h"
#include "kiv/components/gciReloadState.h"
#include "kiv/components/gciScreen.h"
#include "kiv/components/gciTimer.h"
#include "kiv/console/GCommandParameter.h"
#include "kiv/console/GConsole.h"
#include "kiv/console/GConsoleCommand.h"
#include "kiv/core/AddonExports.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/GBaseInterface.h"
#include "kiv/core/GComponent.h"
#include "kiv/core/GCore.h"
#include "kiv/core/GCoreRepositoryPath.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/core/GFactory.h"
#include "kiv/core/GId.h"
#include "kiv/core/GInterface.h"
#include "kiv/core/GStartupInfo.h"
#include "kiv/gtl/GrowableArray.h"
#include "kiv/gtl/List.h"
#include "kiv/gtl/ListNode.h"
#include "kiv/gtl/RefPtr.h"
#include "kiv/host/DeclaredWrappers.h"
#include "kiv/host/GComponentWrapper.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GSemaphore.h"
#include "kiv/messaging/GSemaphoreHold.h"
#include "kiv/messaging/GThread.h"
#include "kiv/messaging/GThreadedReceiver.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/BitmapResource.h"
#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/persist/GCompareableClass.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GDataMapSearchType.h"
#include "kiv/persist/GDoubleAttrib.h"
#include "kiv/persist/GFlaw.h"
#include "kiv/persist/GFloatAttrib.h"
#include "kiv/persist/GIdAttrib.h"
#include "kiv/persist/GInsertExtractor.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GReplicator.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GRepositoryBytes.h"
#include "kiv/persist/GRepositoryEntry.h"
#include "kiv/persist/GRepositoryFileHeader.h"
#include "kiv/persist/GSearchList.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/persist/GValueAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/persist/LoadFailure.h"
#include "kiv/persist/ResourceBuffer.h"
#include "kiv/persist/SpriteResource.h"
#include "kiv/persist/TextResource.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/GCompare.h"
#include "kiv/platform/GError.h"
#include "kiv/platform/GFile.h"
#include "kiv/platform/GFileInfo.h"
#include "kiv/platform/GFileLock.h"
#include "kiv/platform/GFileOptions.h"
#include "kiv/platform/GInputConsoleStream.h"
#include "kiv/platform/GInputOutputStream.h"
#include "kiv/platform/GMemory.h"
#include "kiv/platform/GMemoryStream.h"
#include "kiv/platform/GOutputConsoleStream.h"
#include "kiv/platform/GOutputFileStream.h"
#include "kiv/platform/GSaveFile.h"
#include "kiv/platform/GSignalStack.h"
#include "kiv/platform/GSizeStruct.h"
#include "kiv/platform/GStreamBase.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"
#include "kiv/platform/Printable.h"
#include "kiv/platform/Streams.h"
#include "kiv/platform/TextFunctions.h"

namespace {

// Compares the size each listed class has in this build with a number recorded for it. The
// included list is a run of KIV_SIZE lines, which the macro turns into rows of name, present size
// and recorded size while the vector is being initialised. The test then walks the rows and
// reports each difference under the class's name.
struct Row {
    // Points to the string literal the macro makes from the type's spelling, so nothing has to own
    // or free it.
    const char *name;
    // Worked out by the compiler from the headers included above, with the flags of this test's
    // build.
    size_t now;
    // Written as a plain number in the list, so that it stays put when the class changes.
    size_t known;
};

// Every type in the list must be complete at this point, since sizeof does not compile on a type
// that is only declared. A class added to the list therefore needs its header among the includes
// above.
TEST(InstalledLayout, EveryClassKeepsItsSize) {
// KIV_SIZE(Foo, 24) becomes {"Foo", sizeof(Foo), 24}, and the comma at its end lets the lines
// follow each other inside the initialiser. A type spelled with a comma of its own, such as a
// template with two arguments, would be split into two macro arguments and needs an alias.
#define KIV_SIZE(T, bytes) {#T, sizeof(T), bytes},
    const std::vector<Row> rows = {
#include "tests/sdk/installed_sizes.inc"
    };
#undef KIV_SIZE
    // With an empty table the loop below would compare nothing and pass, so a short table stops
    // the test here.
    ASSERT_GT(rows.size(), 100u) << "the table lost its rows";
    for (const Row &r : rows)
        EXPECT_EQ(r.now, r.known) << r.name << " changed size: add-ons built before would break";
}

} // namespace
