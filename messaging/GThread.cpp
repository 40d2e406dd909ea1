//===- messaging/GThread.cpp - Threads, portable side ------------------------===//
#include "kiv/messaging/GThread.h"

#include "kiv/platform/ws/wsGThread.h"

GThread::GThread() : impl(nullptr) {
    impl = std::make_unique<wsGThread>(this);
}
GThread::GThread(unsigned char) : impl(nullptr) {}
GThread::~GThread() {
    EndThread();
}

// Once the thread is ended there is nothing left to wake or suspend.
bool GThread::Suspend(long unused) {
    return impl && impl->Suspend(unused);
}
bool GThread::Resume() {
    return impl && impl->Resume();
}

void GThread::Go() {
    if (impl)
        impl->Go();
}

void GThread::EndThread() {
    if (!impl)
        return;
    // The thread may still reach impl until it has returned, so impl stays until then.
    static_cast<wsGThread *>(impl.get())->End();
    impl.reset();
}
