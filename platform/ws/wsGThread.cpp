//===- platform/ws/wsGThread.cpp - Threads on the OS layer -------------------===//
#include "kiv/platform/ws/wsGThread.h"

#include "kiv/platform/GString.h"
#include "kiv/platform/os/Thread.h"

namespace {
const char kThreadName[] = "ZizedUDiraro";
} // namespace

wsGThread::wsGThread(GThread *owner) : GThread(static_cast<unsigned char>(0)), threadId(-1) {
    threadId = os::create_suspended_thread(&wsGThread::ThreadEntry, kThreadName,
                                           os::kNormalPriority, owner);
}

wsGThread::~wsGThread() {
    End();
}

void wsGThread::End() {
    if (threadId <= 0)
        return;
    // Waits for the thread to return, unless this is that thread: it then only marks it, and
    // the thread frees itself on its way out.
    os::end_thread(threadId);
}

long wsGThread::ThreadEntry(void *data) {
    static_cast<GThread *>(data)->Go();
    return 0;
}

bool wsGThread::Suspend(long) {
    return os::sleep_until_woken(threadId) == os::kOk;
}
bool wsGThread::Resume() {
    return os::wake_thread(threadId) == os::kOk;
}
void wsGThread::Go() {
    Output << "Accidentally called default thread! Exiting.\n";
}
bool wsGThread::Recieve(GDataMap &) {
    return false;
}
