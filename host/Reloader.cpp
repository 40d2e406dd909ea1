//===- host/Reloader.cpp - New builds of the loaded images, taken while kiv runs ------===//
#include "kiv/host/Reloader.h"

#include <cstdio>
#include <memory>

#include "kiv/components/ComponentIds.h"
#include "kiv/components/gciReloadState.h"
#include "kiv/core/AddonGuard.h"
#include "kiv/core/GCore.h"
#include "kiv/core/ImageSwap.h"
#include "kiv/host/CallWatch.h"
#include "kiv/host/InputReceiver.h"
#include "kiv/host/iInput.h"
#include "kiv/host/iTimer.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GRepository.h"
#include "kiv/platform/Printable.h"

namespace {

std::atomic<bool> reloadAsked{false};

struct KindInfo {
    const GId &clsid;
    const GId &iid;
    const char *what; // "screen"
    const char *who;  // "the screen", for the watched call
};
const KindInfo kKinds[] = {
    {CLSID_GTimer, IID_IGTimer, "timer", "the timer"},
    {CLSID_GInput, IID_IGInput, "input", "the input"},
    {CLSID_GScreen, IID_IGScreen, "screen", "the screen"},
};

std::string ListedImage(const GId &clsid) {
    GRepository *repo = gCore && gCore->IsRootLoaded() ? gCore->CurrentRepository() : nullptr;
    const unsigned char *image = repo ? repo->FindComponentImage(clsid) : nullptr;
    return image ? reinterpret_cast<const char *>(image) : "";
}

// A path as the loader takes it: one without a slash is in the working folder.
std::string LoaderPath(const std::string &path) {
    return path.find('/') == std::string::npos ? "./" + path : path;
}

void Release(GBaseInterface *object, const char *what) {
    if (!object)
        return;
    CallWatch watch(what, "Release");
    GuardAddonCall("Release", 0ul, [&] { return object->Release(); });
    TakeAddonThrow();
}

// The component's state side, with a reference of its own, or null.
gciReloadState *StateSide(GBaseInterface *object, const char *what) {
    void *side = nullptr;
    CallWatch watch(what, "QueryInterface");
    bool has = GuardAddonCall("QueryInterface", false,
                              [&] { return object->QueryInterface(IID_IGReloadState, &side); });
    TakeAddonThrow();
    return has && side ? static_cast<gciReloadState *>(static_cast<GBaseInterface *>(side))
                       : nullptr;
}

} // namespace

void AskForReload(bool on) {
    reloadAsked.store(on);
}
bool ReloadAsked() {
    return reloadAsked.load();
}

Reloader::~Reloader() {
    watcher.Stop();
}

void Reloader::Tell(const std::string &path, const std::string &what) {
    std::string line = "kiv: reload of " + Printable(path.c_str(), PrintStyle::kLine) + ": " +
                       Printable(what.c_str(), PrintStyle::kLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void Reloader::LoadFromCopies() {
    os::PrivateCopy::RemoveOnFatalSignals();
    for (Kind kind : {kTimer, kInput, kScreen}) {
        std::string listed = ListedImage(kKinds[kind].clsid);
        if (listed.empty())
            continue;
        bool known = false;
        for (Image &image : images)
            if (image.listed == listed) {
                image.kinds.push_back(kind);
                known = true;
            }
        if (!known)
            images.push_back(Image{listed, "", {}, {kind}});
    }
    for (Image &image : images) {
        // Loaded in place already (by a program that runs the driver itself): a copy would be a
        // second image with globals of its own. It is watched where it is.
        if (ImageListed(image.listed.c_str()))
            continue;
        os::PrivateCopy copy;
        std::string why;
        if (copy.Make(LoaderPath(image.listed).c_str(), why) != os::PrivateCopy::kCopied)
            continue; // loaded in place by the normal road, which tells its own failures
        StagedImage staged;
        if (!StageImage(copy.Path().c_str(), staged, why))
            continue; // the normal road fails on it the same way, and says so
        image.loadedFrom = copy.Path();
        image.stamp = copy.Stamp();
        copy.Remove(); // mapped now: the loader keeps its pages
        EnterStaged(staged);
        ListStaged(image.listed.c_str(), staged);
    }
}

void Reloader::Watch(const Components &components) {
    parts = components;
    std::vector<std::string> paths;
    for (Image &image : images) {
        paths.push_back(LoaderPath(image.listed));
        if (image.loadedFrom.empty())
            os::stamp_of(paths.back().c_str(), image.stamp);
    }
    std::string why;
    if (paths.empty())
        return;
    if (!watcher.Start(
            paths, kQuiet,
            [this](const std::string &path) {
                {
                    std::lock_guard<std::mutex> hold(changedLock);
                    changed.push_back(path);
                }
                due.store(true);
                gTransmitter.Wake(); // an idle driver sleeps on the hub
            },
            why))
        std::fprintf(stderr, "kiv: --reload: nothing is watched: %s\n", why.c_str());
    else if (!why.empty())
        std::fprintf(stderr, "kiv: --reload: %s\n", why.c_str());
    std::fflush(stderr);
}

void Reloader::Apply() {
    std::vector<std::string> paths;
    {
        std::lock_guard<std::mutex> hold(changedLock);
        paths.swap(changed);
        due.store(false);
    }
    for (const std::string &path : paths)
        for (Image &image : images)
            if (LoaderPath(image.listed) == path)
                Reload(image);
}

void Reloader::Reload(Image &image) {
    std::string path = LoaderPath(image.listed);
    os::FileStamp now;
    if (!os::stamp_of(path.c_str(), now) || now == image.stamp)
        return; // gone for a moment (its next version brings its own change), or the same
    os::PrivateCopy copy;
    std::string why;
    os::PrivateCopy::Outcome copied = copy.Make(path.c_str(), why);
    if (copied == os::PrivateCopy::kBusy)
        return;        // still being written: its next change brings it again
    image.stamp = now; // this version is taken or refused once, never tried again
    if (copied == os::PrivateCopy::kFailed)
        return Tell(image.listed, why);

    StagedImage staged;
    if (!StageImage(copy.Path().c_str(), staged, why))
        return Tell(image.listed, why);
    std::string loadedFrom = copy.Path();
    copy.Remove(); // mapped now: the file is needed no more
    EnterStaged(staged);

    // Every class of the image made before anything is switched.
    std::vector<GBaseInterface *> made;
    for (Kind kind : image.kinds) {
        GBaseInterface *object = nullptr;
        const KindInfo &k = kKinds[kind];
        if (!MakeFromStaged(staged, k.clsid, k.iid, k.what, &object, why)) {
            for (GBaseInterface *m : made)
                Release(m, "the new build's component");
            DropStaged(staged);
            return Tell(image.listed, why);
        }
        made.push_back(object);
    }
    if (Switch(image, made, staged, loadedFrom))
        Tell(image.listed, "reloaded");
}

GBaseInterface *Reloader::Current(Kind kind) {
    switch (kind) {
    case kTimer:
        return parts.timer->GetGComponent();
    case kInput:
        return parts.input->GetGComponent();
    case kScreen:
        break;
    }
    return parts.receiver->screen.GetGComponent();
}

// The objects were made for the kind's interface, so each is that interface's counting base.
GBaseInterface *Reloader::Exchange(Kind kind, GBaseInterface *fresh) {
    switch (kind) {
    case kTimer:
        return parts.timer->Exchange(static_cast<gciTimer *>(fresh));
    case kInput:
        return parts.input->Exchange(static_cast<gciInput *>(fresh));
    case kScreen:
        break;
    }
    return parts.receiver->screen.Exchange(static_cast<gciScreen *>(fresh));
}

bool Reloader::Attach(Kind kind, std::string &why) {
    CallWatch watch(kKinds[kind].who, "Attach");
    bool ok = GuardAddonCall("Attach", false, [&] {
        switch (kind) {
        case kTimer:
            return (*parts.timer)->Attach(&gTransmitter);
        case kInput:
            return (*parts.input)->Attach(&gTransmitter, parts.input);
        case kScreen:
            break;
        }
        iScreen &screen = parts.receiver->screen;
        return screen->Attach(&gTransmitter, &screen, GId_InputReceiverScreen);
    });
    why = TakeAddonThrow();
    return ok;
}

bool Reloader::Switch(Image &image, std::vector<GBaseInterface *> &made, StagedImage &staged,
                      const std::string &copy) {
    InputReceiver &r = *parts.receiver;
    // The receiver's thread calls the screen too: it waits while the screen is swapped.
    std::lock_guard<std::mutex> hold(r.screenLock);
    bool hasScreen = false;
    for (Kind kind : image.kinds)
        hasScreen = hasScreen || kind == kScreen;
    bool wasActive = hasScreen && r.screenActive.load();

    std::vector<std::unique_ptr<GDataMap>> states;
    for (Kind kind : image.kinds) {
        std::unique_ptr<GDataMap> state;
        if (gciReloadState *side = StateSide(Current(kind), kKinds[kind].who)) {
            state = std::make_unique<GDataMap>();
            CallWatch watch(kKinds[kind].who, "SaveState");
            if (!GuardAddonCall("SaveState", false, [&] { return side->SaveState(state.get()); }))
                state.reset();
            TakeAddonThrow();
            Release(side, kKinds[kind].who);
        }
        states.push_back(std::move(state));
    }
    if (wasActive)
        parts.endMode();
    // Released in the order the run's end releases them: timer, input, screen.
    for (size_t i = 0; i < image.kinds.size(); ++i)
        Release(Exchange(image.kinds[i], made[i]), kKinds[image.kinds[i]].who);
    int32_t old = ListStaged(image.listed.c_str(), staged);
    if (old > 0 && UnloadReplaced(old, image.loadedFrom.empty() ? LoaderPath(image.listed).c_str()
                                                                : image.loadedFrom.c_str()))
        Tell(image.listed, "the loader keeps the old build mapped (a unique symbol, thread-local "
                           "storage or a thread of its own); it is not used again");
    image.loadedFrom = copy;

    bool attached = true;
    for (size_t i = 0; i < image.kinds.size(); ++i) {
        Kind kind = image.kinds[i];
        std::string why;
        if (!Attach(kind, why)) {
            Tell(image.listed, std::string("the new ") + kKinds[kind].what + " did not attach" +
                                   (why.empty() ? "" : " (" + why + ")"));
            attached = false;
            continue;
        }
        if (!states[i])
            continue;
        if (gciReloadState *side = StateSide(Current(kind), kKinds[kind].who)) {
            CallWatch watch(kKinds[kind].who, "RestoreState");
            GuardAddonCall("RestoreState", false,
                           [&] { return side->RestoreState(states[i].get()); });
            TakeAddonThrow();
            Release(side, kKinds[kind].who);
        }
    }
    if (hasScreen) {
        CallWatch watch("the screen", "SetName");
        GuardAddonCall("SetName", false, [&] { return r.screen->SetName(GString("Ri3D")); });
        TakeAddonThrow();
    }
    if (wasActive)
        parts.startMode();
    return attached;
}
