//===- host/Reloader.h - New builds of the loaded images, taken while kiv runs -*- C++ -*-===//
// With --reload: every image is loaded from a private copy (so a build may rewrite the file
// at once), its folder is watched, and an image that changed and went quiet is loaded again
// from a fresh copy. The new build is checked and asked for its classes while the old one
// still runs; only then, between two frames, the old components give their state, go, and
// the new ones are attached, get the state back and the noted mode starts again. Any failure
// before the switch leaves the old components running and says why in one line.
//===----------------------------------------------------------------------===//
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/core/GId.h"
#include "kiv/platform/os/FileWatch.h"
#include "kiv/platform/os/PrivateCopy.h"

class InputReceiver;
class iInput;
class iTimer;
class GBaseInterface;

// Asked for on the command line, before the driver starts.
void AskForReload(bool on = true);
bool ReloadAsked();

class Reloader {
public:
    // How long a changed image must stay untouched before it is taken.
    static constexpr std::chrono::milliseconds kQuiet{120};

    struct Components {
        InputReceiver *receiver = nullptr; // and its screen
        iInput *input = nullptr;
        iTimer *timer = nullptr;
        std::function<void()> endMode, startMode; // the driver's own
    };

    Reloader() = default;
    ~Reloader();
    Reloader(const Reloader &) = delete;
    Reloader &operator=(const Reloader &) = delete;

    // Before the components load: each image the repository names for them is loaded from
    // a copy and listed under the repository's name, so the normal load takes it.
    void LoadFromCopies();
    // After they loaded and attached: watches their images.
    void Watch(const Components &components);
    // Ends the watching thread.
    void StopWatching() { watcher.Stop(); }
    // Cheap, every turn: whether a changed image waits.
    bool Due() const { return due.load(std::memory_order_relaxed); }
    // Between two frames, on the driver's thread: takes every changed image.
    void Apply();

private:
    enum Kind { kTimer, kInput, kScreen };
    struct Image {
        std::string listed;     // as the repository names it
        std::string loadedFrom; // the copy it was loaded from ("" for the file itself)
        os::FileStamp stamp;    // the version loaded, or last refused
        std::vector<Kind> kinds;
    };

    void Reload(Image &image);
    bool Switch(Image &image, std::vector<GBaseInterface *> &made, struct StagedImage &staged,
                const std::string &copy);
    GBaseInterface *Current(Kind kind);
    GBaseInterface *Exchange(Kind kind, GBaseInterface *fresh);
    // The new component attached as the first one was; why: what it threw.
    bool Attach(Kind kind, std::string &why);
    static void Tell(const std::string &path, const std::string &what);

    std::vector<Image> images;
    Components parts;
    os::FileWatch watcher;
    std::mutex changedLock;
    std::vector<std::string> changed; // guarded by changedLock
    std::atomic<bool> due{false};
};
