//===- tests/support/SmallFileSystem.h - A tmpfs of a few pages, to fill -*- C++ -*-===//
// A real full disk for the save tests. Mounting needs root and a sandbox that allows it;
// Why() says what stood in the way, for the test's skip message.
//===----------------------------------------------------------------------===//
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

class SmallFileSystem {
public:
    SmallFileSystem(const std::filesystem::path &folder, const char *size) : at(folder) {
        std::filesystem::create_directories(at);
        std::string options = std::string("size=") + size;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted = true;
        else
            why = std::string("cannot mount a tmpfs of ") + size + " here: " + std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted)
            ::umount2(at.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool Mounted() const { return mounted; }
    const std::string &Why() const { return why; }

    // Takes every byte of room that is left, in the file "filler".
    void Fill() {
        std::ofstream filler(at / "filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
        }
    }
    void Unfill() { std::filesystem::remove(at / "filler"); }

private:
    std::filesystem::path at;
    bool mounted = false;
    std::string why;
};
