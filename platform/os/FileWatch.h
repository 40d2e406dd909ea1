//===- platform/os/FileWatch.h - Files watched for a finished change -*- C++ -*-===//
// Watches the folders of some files, so a new file renamed into place is seen as well as a
// write in place. A file is told once it has changed and then stayed quiet for the given
// time: a build still writing it is not told. The watching thread sleeps in the kernel
// until a folder changes; nothing is polled.
//===----------------------------------------------------------------------===//
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace os {

class FileWatch {
public:
    using Told = std::function<void(const std::string &path)>;

    FileWatch() = default;
    ~FileWatch();
    FileWatch(const FileWatch &) = delete;
    FileWatch &operator=(const FileWatch &) = delete;

    // Starts watching paths (each as given; told back exactly so). told runs on the watching
    // thread. false with why when no folder could be watched or no thread made.
    bool Start(const std::vector<std::string> &paths, std::chrono::milliseconds quiet, Told told,
               std::string &why);
    // Ends the watching thread; told is not called after this returns.
    void Stop();

private:
    void Watch();

    struct Watched {
        int folder; // the kernel's watch of its folder
        std::string name, path;
    };
    std::vector<Watched> watched;
    std::chrono::milliseconds quiet{0};
    Told told;
    int notify = -1;
    int stopRead = -1, stopWrite = -1;
    std::thread thread;
};

} // namespace os
