//===- tests/e2e/ReadOnlyRepositoryTest.cpp - A repository kiv may read but not write ---===//
// A shared kiv.rep (a system file, another user's, one on a read-only mount) is a normal set-up:
// kiv only reads it, so it starts and runs.
//===----------------------------------------------------------------------===//
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <kiv/kiv.h>

#include "kiv/persist/GRepository.h"
#include "tests/support/KivProcess.h"
#include "tests/support/SmallFileSystem.h"

namespace fs = std::filesystem;

namespace {

class ReadOnlyRepository : public KivProcess {
protected:
    // Copies of the scripted add-ons in folder and a kiv.rep beside them naming them.
    void Install(const fs::path &folder) {
        const std::pair<GId, const char *> parts[] = {{CLSID_GScreen, "script_screen"},
                                                      {CLSID_GInput, "script_input"},
                                                      {CLSID_GTimer, "script_timer"}};
        GRepository repo;
        ASSERT_TRUE(repo.Init(GString((folder / "kiv.rep").c_str()), true, false));
        for (const auto &[id, name] : parts) {
            const fs::path image = folder / (std::string(name) + ".so");
            fs::copy_file(std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so", image,
                          fs::copy_options::overwrite_existing);
            const std::string path = image.string();
            reGComponent entry;
            entry.componentId = id;
            entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(path.c_str()));
            ASSERT_TRUE(repo + entry);
        }
        ASSERT_TRUE(repo.Write());
        repo.SetReadOnly(true);
    }

    void ExpectARun(const std::string &what) {
        Env("KIV_TEST_KEYS", "q");
        Finished f = Run();
        EXPECT_EQ(f.status, 0) << what << ": " << f.err;
        EXPECT_EQ(f.err.find("could not start"), std::string::npos) << what << ": " << f.err;
        EXPECT_LT(Find(f.log, "screen SetName Ri3D"), f.log.size()) << what << ": the run went on";
    }
};

// As a user who may read kiv.rep but not write it: root's 0644 file and a 0444 one. As root
// the run drops to the unprivileged user, with kiv, the core and the add-ons copied where
// that user can reach them.
TEST_F(ReadOnlyRepository, AFileTheUserMayNotWriteStarts) {
    const fs::path here = dir;
    Install(here);
    if (::geteuid() == 0) {
        ASSERT_TRUE(fs::exists("/usr/bin/setpriv")) << "setpriv drops root";
        for (fs::path at = here; at != at.root_path(); at = at.parent_path())
            if ((fs::status(at).permissions() & fs::perms::others_exec) == fs::perms::none)
                GTEST_SKIP() << at << " is closed to other users: set TMPDIR to one they may pass";
        fs::copy_file(KIV_EXE, here / "kiv");
        fs::copy_file(KIV_CORE_LIBRARY, here / KIV_CORE_SONAME);
        fs::permissions(here, fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        // The scripted components' log, which that user may write though not the folder.
        std::ofstream(here / "calls.log").close();
        fs::permissions(here / "calls.log", fs::perms::all);
        exe = (here / "kiv").string();
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        Env("LD_LIBRARY_PATH", here.string());
    }
    for (fs::perms mode : {fs::perms(0644), fs::perms(0444)}) {
        fs::permissions(here / "kiv.rep", mode);
        ASSERT_NE(::access((here / "kiv.rep").c_str(), R_OK), -1);
        ExpectARun((mode == fs::perms(0644) ? std::string("0644") : std::string("0444")) +
                   (::geteuid() == 0 ? " as another user" : ""));
    }
}

// The repository and its add-ons on a file system mounted read-only (root and a sandbox that
// lets it mount a tmpfs).
TEST_F(ReadOnlyRepository, ARepositoryOnAReadOnlyMountStarts) {
    const fs::path mnt = fs::path(dir) / "ro";
    SmallFileSystem small(mnt, "4m");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why();
    Install(mnt);
    ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0)
        << std::strerror(errno);
    ASSERT_NE(::access((mnt / "kiv.rep").c_str(), W_OK), 0) << "the mount is read-only";
    ASSERT_EQ(errno, EROFS);
    // kiv runs in the test's folder, which has no kiv.rep: a link to the mounted one.
    fs::create_symlink(mnt / "kiv.rep", fs::path(dir) / "kiv.rep");
    ExpectARun("on a read-only mount");
}

} // namespace
