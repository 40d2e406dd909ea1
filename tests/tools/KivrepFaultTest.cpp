//===- tests/tools/KivrepFaultTest.cpp - kivrep tells each fault for what it is ---===//
// Through the faulty file calls: a save that replaced the file but could not force it to the
// disk says so, a failed init leaves no file, and a file the system would not open (I/O error,
// no descriptors, no memory) is never called damaged.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "tests/support/ChildProcess.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;
using Env = std::map<std::string, std::string>;

Bytes ReadAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Image(const char *name) {
    return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
}

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class KivrepFaults : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("kivrep-faults-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The faulty tool with these settings in its environment, run in the test's folder.
    ChildProcess::Result Faulty(const std::vector<std::string> &args, const Env &env = {}) {
        std::vector<std::string> argv{"/usr/bin/env"};
        for (const auto &[name, value] : env)
            argv.push_back(name + "=" + value);
        argv.push_back(KIV_KIVREP_FAULTY);
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::Run(argv, "", dir.string());
    }

    // The calls a run makes, by name, in order.
    std::vector<std::string> Calls(const std::vector<std::string> &args, const Env &env = {}) {
        Env with = env;
        with["KIV_FAULT_RECORD"] = (dir / "calls.txt").string();
        ChildProcess::Result r = Faulty(args, with);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> calls;
        std::ifstream in(dir / "calls.txt");
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        in.close();
        fs::remove(dir / "calls.txt");
        return calls;
    }

    std::set<std::string> Names() {
        std::set<std::string> names;
        for (auto &e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }

    fs::path dir;
};

long Index(const std::vector<std::string> &calls, const std::string &name) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == name)
            return long(i);
    return -1;
}

// A save whose new file stayed in place though the folder could not be forced to the disk
// says the file was replaced, never that it was left as it was; the status is 3 all the same.
TEST_F(KivrepFaults, AReplacedButUnforcedSaveSaysTheFileChanged) {
    const std::vector<std::string> init{"init", "kiv.rep"};
    ASSERT_EQ(Faulty(init).status, 0);
    ASSERT_EQ(Faulty({"register", "kiv.rep", Image("addon_class_1")}).status, 0);
    const Bytes old = ReadAll(dir / "kiv.rep");
    const std::vector<std::string> reg{"register", "kiv.rep", Image("addon_class_2")};
    struct Case {
        const char *what;
        bool noExchange;
        bool swapBackFails;
    };
    for (const Case &c : {Case{"no swap on this file system", true, false},
                          Case{"the swap back fails too", false, true}}) {
        Env env;
        if (c.noExchange)
            env["KIV_FAULT_NO_EXCHANGE"] = "1";
        std::ofstream(dir / "kiv.rep", std::ios::binary)
            .write(reinterpret_cast<const char *>(old.data()), std::streamsize(old.size()));
        const std::vector<std::string> calls = Calls(reg, env);
        const Bytes saved = ReadAll(dir / "kiv.rep");
        ASSERT_NE(saved, old);
        std::ofstream(dir / "kiv.rep", std::ios::binary)
            .write(reinterpret_cast<const char *>(old.data()), std::streamsize(old.size()));
        const long fsync = Index(calls, "fsync the folder");
        ASSERT_GE(fsync, 0);
        env["KIV_FAULT_AT"] = std::to_string(fsync);
        if (c.swapBackFails)
            env["KIV_FAULT_ALSO"] = std::to_string(fsync + 1);
        ChildProcess::Result r = Faulty(reg, env);
        EXPECT_EQ(r.status, 3) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("kiv.rep: replaced by the new file, which may not be on the disk yet"),
                  std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("left as it was"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << c.what << ": the reason";
        EXPECT_EQ(ReadAll(dir / "kiv.rep"), saved) << c.what << ": the file is the new one";
        // The next save mends it and takes whatever this one left.
        ASSERT_EQ(Faulty(reg).status, 0) << c.what;
        EXPECT_EQ(Names(), (std::set<std::string>{"kiv.rep", "kiv.rep.lock"})) << c.what;
    }
}

// init with each of its file calls failing in turn, and with the repository's own open or
// close failing: status 3, the failure told once, and no repository file left behind.
TEST_F(KivrepFaults, AFailedInitLeavesNoFile) {
    const std::vector<std::string> init{"init", "kiv.rep"};
    const std::vector<std::string> calls = Calls(init);
    ASSERT_GE(calls.size(), 8u);
    fs::remove(dir / "kiv.rep");
    std::vector<Env> plans;
    for (size_t i = 0; i < calls.size(); ++i)
        plans.push_back({{"KIV_FAULT_AT", std::to_string(i)}});
    plans.push_back({{"KIV_FAULT_CLOSE", std::to_string(EIO)}});
    plans.push_back({{"KIV_FAULT_OPEN", std::to_string(EIO)}});
    int failed = 0;
    for (const Env &plan : plans) {
        const std::string what =
            plan.begin()->first + "=" + plan.begin()->second +
            (plan.count("KIV_FAULT_AT") ? " (" + calls[std::stoul(plan.begin()->second)] + ")"
                                        : "");
        fs::remove(dir / "kiv.rep");
        ChildProcess::Result r = Faulty(init, plan);
        if (r.status == 0) {
            // A removal or the close of a lock may fail without harm: then the file is sound.
            EXPECT_EQ(ReadAll(dir / "kiv.rep").size(), 16u) << what;
            continue;
        }
        ++failed;
        EXPECT_EQ(r.status, 3) << what << ": " << r.err;
        EXPECT_FALSE(fs::exists(dir / "kiv.rep")) << what << ": no file after a failed init";
        EXPECT_EQ(Count(r.err, "kivrep: kiv.rep:"), 1u) << what << ": told once: " << r.err;
        EXPECT_EQ(r.out, "") << what;
    }
    EXPECT_GE(failed, 8) << "most calls of an init cannot fail without failing it";
}

// The repository's open refused by the system: its reason and status 5 (try again), from
// every verb that loads the file; never "damaged".
TEST_F(KivrepFaults, AnOpenTheSystemRefusesIsNoDamage) {
    ASSERT_EQ(Faulty({"init", "kiv.rep"}).status, 0);
    ASSERT_EQ(Faulty({"register", "kiv.rep", Image("addon_class_1")}).status, 0);
    const Bytes old = ReadAll(dir / "kiv.rep");
    const std::vector<std::vector<std::string>> verbs = {
        {"list", "kiv.rep"},
        {"check", "kiv.rep"},
        {"register", "kiv.rep", Image("addon_class_2")},
        {"unregister", "kiv.rep", Image("addon_class_1")}};
    for (int err : {EIO, EMFILE, ENFILE, ENOMEM}) {
        for (const auto &verb : verbs) {
            const std::string what = verb[0] + " with " + std::strerror(err);
            ChildProcess::Result r = Faulty(verb, {{"KIV_FAULT_OPEN", std::to_string(err)}});
            EXPECT_EQ(r.status, 5) << what << ": " << r.err;
            EXPECT_NE(r.err.find(std::string("kiv.rep: cannot be opened: ") + std::strerror(err)),
                      std::string::npos)
                << what << ": " << r.err;
            EXPECT_EQ(r.err.find("damaged"), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(ReadAll(dir / "kiv.rep"), old) << what;
        }
    }
    // The same for a close that fails once every byte was read: an I/O reason, never damage.
    for (int err : {EIO, ENOSPC}) {
        for (const auto &verb : verbs) {
            const std::string what = verb[0] + " with its close failing: " + std::strerror(err);
            ChildProcess::Result r = Faulty(verb, {{"KIV_FAULT_CLOSE", std::to_string(err)}});
            EXPECT_EQ(r.status, 5) << what << ": " << r.err;
            EXPECT_NE(
                r.err.find(std::string("kiv.rep: could not be closed: ") + std::strerror(err)),
                std::string::npos)
                << what << ": " << r.err;
            EXPECT_EQ(r.err.find("damaged"), std::string::npos) << what << ": " << r.err;
            EXPECT_EQ(ReadAll(dir / "kiv.rep"), old) << what;
        }
    }
}

// Paths from the command line are shown with their control bytes, C1 controls and bidi
// overrides escaped, on standard output and standard error alike.
TEST_F(KivrepFaults, CommandLinePathsAreShownEscaped) {
    const std::string file = "a\x1b[2J\xe2\x80\xae\xc2\x9b.rep";
    const std::string shown = "a\\x1b[2J\\xe2\\x80\\xae\\xc2\\x9b.rep";
    const std::string image = "img\x1b]0;x\x07.so", imageShown = "img\\x1b]0;x\\x07.so";
    auto clean = [](const std::string &text) {
        return text.find('\x1b') == std::string::npos &&
               text.find("\xe2\x80\xae") == std::string::npos &&
               text.find("\xc2\x9b") == std::string::npos;
    };
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says; // on either stream
    };
    const Case cases[] = {
        {{"init", file}, 0, shown + ": new empty repository"},
        {{"list", file}, 0, shown + ": 0 entries"},
        {{"check", file}, 0, shown + ": sound, 0 entries"},
        {{"register", file, image}, 4, imageShown + ": no such image file"},
        {{"list", "missing\x1b[5m.rep"}, 3, "missing\\x1b[5m.rep: no such file"},
        {{"\x1b[31mverb"}, 2, "unknown command '\\x1b[31mverb'"},
    };
    for (const Case &c : cases) {
        ChildProcess::Result r = Faulty(c.args);
        EXPECT_EQ(r.status, c.status) << c.says << ": " << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
        EXPECT_TRUE(clean(r.out)) << r.out;
        EXPECT_TRUE(clean(r.err)) << r.err;
    }
}

} // namespace
