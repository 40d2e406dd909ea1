//===- tests/sdk/InstalledSizesTest.cpp - Installed classes keep the sizes add-ons know -===//
// Add-ons are compiled against the installed headers and lay out, allocate and derive from
// these classes themselves; a class that changes size breaks every add-on built before. The
// table was measured once from the layouts add-ons were built against (installed_sizes.py),
// over every header cmake/public_headers.txt lists; the private ones are free to change.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/ComponentIds.h"
#include "components/DeclaredComponents.h"
#include "components/ScreenMode.h"
#include "components/ScreenModeList.h"
#include "components/gciInput.h"
#include "components/gciScreen.h"
#include "components/gciTimer.h"
#include "console/GCommandParameter.h"
#include "console/GConsole.h"
#include "console/GConsoleCommand.h"
#include "core/AddonExports.h"
#include "core/GBaseInterface.h"
#include "core/GComponent.h"
#include "core/GCore.h"
#include "core/GCoreRepositoryPath.h"
#include "core/GCoreSystem.h"
#include "core/GFactory.h"
#include "core/GId.h"
#include "core/GInterface.h"
#include "core/GStartupInfo.h"
#include "gtl/GrowableArray.h"
#include "gtl/List.h"
#include "gtl/ListNode.h"
#include "gtl/RefPtr.h"
#include "host/DeclaredWrappers.h"
#include "host/GComponentWrapper.h"
#include "messaging/GReceiver.h"
#include "messaging/GSemaphore.h"
#include "messaging/GSemaphoreHold.h"
#include "messaging/GThread.h"
#include "messaging/GThreadedReceiver.h"
#include "messaging/GTransmission.h"
#include "messaging/GTransmitter.h"
#include "persist/BitmapResource.h"
#include "persist/GArrayAttrib.h"
#include "persist/GAttribute.h"
#include "persist/GCompareableClass.h"
#include "persist/GDataMap.h"
#include "persist/GDataMapAttrib.h"
#include "persist/GDataMapSearchType.h"
#include "persist/GDoubleAttrib.h"
#include "persist/GFlaw.h"
#include "persist/GFloatAttrib.h"
#include "persist/GIdAttrib.h"
#include "persist/GInsertExtractor.h"
#include "persist/GIntAttrib.h"
#include "persist/GReplicator.h"
#include "persist/GRepository.h"
#include "persist/GRepositoryEntry.h"
#include "persist/GRepositoryFileHeader.h"
#include "persist/GSearchList.h"
#include "persist/GStringAttrib.h"
#include "persist/GUIntAttrib.h"
#include "persist/GValueAttrib.h"
#include "persist/GVoidAttrib.h"
#include "persist/ResourceBuffer.h"
#include "persist/SpriteResource.h"
#include "persist/TextResource.h"
#include "persist/reGComponent.h"
#include "platform/GCompare.h"
#include "platform/GError.h"
#include "platform/GFile.h"
#include "platform/GFileInfo.h"
#include "platform/GFileLock.h"
#include "platform/GFileOptions.h"
#include "platform/GInputConsoleStream.h"
#include "platform/GInputOutputStream.h"
#include "platform/GMemory.h"
#include "platform/GMemoryStream.h"
#include "platform/GOutputConsoleStream.h"
#include "platform/GOutputFileStream.h"
#include "platform/GSaveFile.h"
#include "platform/GSizeStruct.h"
#include "platform/GStreamBase.h"
#include "platform/GString.h"
#include "platform/KivApi.h"
#include "platform/Printable.h"
#include "platform/Streams.h"
#include "platform/TextFunctions.h"

namespace {

struct Row {
    const char *name;
    size_t now;
    size_t known;
};

TEST(InstalledLayout, EveryClassKeepsItsSize) {
#define KIV_SIZE(T, bytes) {#T, sizeof(T), bytes},
    const std::vector<Row> rows = {
#include "tests/sdk/installed_sizes.inc"
    };
#undef KIV_SIZE
    ASSERT_GT(rows.size(), 100u) << "the table lost its rows";
    for (const Row &r : rows)
        EXPECT_EQ(r.now, r.known) << r.name << " changed size: add-ons built before would break";
}

} // namespace
