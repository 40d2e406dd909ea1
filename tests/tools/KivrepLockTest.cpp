//===- tests/tools/KivrepLockTest.cpp - The writers' lock belongs to one process ---===//
// A helper an add-on forks while the lock is held does not keep it; a writer that has to wait
// says so, naming the holder; a file that goes while a writer waits is told as missing.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "kiv/platform/GFileLock.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Waiting.h"

namespace fs = std::filesystem;

namespace {

std::string Image(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

std::string Slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KivrepLock : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kivrep-lock-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (helper > 0)
            ::kill(helper, SIGKILL); // not our child: the tool's, reparented
        fs::remove_all(dir);
    }

    // kivrep in the test's folder, ended by timeout(1) (status 124) if it hangs.
    ChildProcess::Result Run(const std::vector<std::string> &args,
                             const std::vector<std::string> &env = {}) {
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.insert(argv.end(), {"/usr/bin/timeout", "30", KIV_KIVREP});
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::Run(argv, "", dir.string());
    }

    fs::path dir;
    pid_t helper = -1;
};

TEST_F(KivrepLock, AHelperAnAddonForksDoesNotKeepTheLock) {
    ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
    const fs::path pidFile = dir / "helper.pid";
    ChildProcess::Result r = Run({"register", "kiv.rep", Image("addon_fork_helper")},
                                 {"KIV_TEST_FORK_PIDFILE=" + pidFile.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    helper = std::stoi(Slurp(pidFile));
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(helper, 0), 0) << "the helper lives on after the tool";
    // Two more writers, one after the other, while it lives: neither waits for it.
    for (const char *image : {"addon_class_1", "addon_class_2"}) {
        r = Run({"register", "kiv.rep", Image(image)});
        EXPECT_EQ(r.status, 0) << image << ": " << r.err;
        EXPECT_EQ(r.err.find("Waiting for the writers' lock"), std::string::npos) << r.err;
    }
    EXPECT_EQ(::kill(helper, 0), 0) << "and it was still there throughout";
}

// This process holds the lock; a writer waits, says so after a second with our pid, and goes
// on once we let go. Then the same with the file removed while it waits: "no such file".
TEST_F(KivrepLock, AWaitingWriterSaysSoAndNamesTheHolder) {
    for (bool removed : {false, true}) {
        const std::string what = removed ? "file removed meanwhile" : "file there";
        ASSERT_EQ(Run({"init", "kiv.rep"}).status, 0);
        const fs::path err = dir / "err.txt";
        GFileLock lock;
        ASSERT_TRUE(lock.Lock(GString((dir / "kiv.rep").c_str())));
        ChildProcess::Result r;
        std::thread writer([&] {
            r = ChildProcess::Run({"/bin/sh", "-c", "exec \"$0\" register kiv.rep \"$1\" 2>err.txt",
                                   KIV_KIVREP, Image("addon_class_1")},
                                  "", dir.string());
        });
        const std::string told = "Waiting for the writers' lock " +
                                 (dir / "kiv.rep.lock").string() + ", held by process " +
                                 std::to_string(::getpid()) + "\n";
        bool waited =
            ostest::Eventually([&] { return Slurp(err).find(told) != std::string::npos; });
        if (removed)
            fs::remove(dir / "kiv.rep");
        lock.Unlock();
        writer.join();
        EXPECT_TRUE(waited) << what << ": " << Slurp(err);
        const std::string all = Slurp(err);
        if (removed) {
            EXPECT_EQ(r.status, 3) << what << ": " << all;
            EXPECT_NE(all.find("kiv.rep: no such file"), std::string::npos) << what << ": " << all;
            EXPECT_EQ(all.find("damaged"), std::string::npos) << what << ": " << all;
            EXPECT_FALSE(fs::exists(dir / "kiv.rep")) << what << ": nothing made in its place";
        } else {
            EXPECT_EQ(r.status, 0) << what << ": " << all;
            EXPECT_EQ(all.find(told), all.rfind(told)) << what << ": told once";
        }
        fs::remove(dir / "kiv.rep");
        fs::remove(err);
    }
}

} // namespace
