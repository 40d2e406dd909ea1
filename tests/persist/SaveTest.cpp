//===- tests/persist/SaveTest.cpp - Saves that lose nothing and follow no planted link -===//
// Each case makes a save fail, or plants something in its folder, and checks that the old file
// is still there byte for byte (or the new one, whole, when the save says it worked).
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/GFileLock.h"
#include "kiv/platform/GSaveFile.h"
#include "tests/persist/PersistTestSupport.h"
#include "tests/support/FaultyFileCalls.h"
#include "tests/support/SmallFileSystem.h"

using namespace persist_test;
namespace fs = std::filesystem;

namespace {

// Entries of kb kilobytes each.
void AddLargeEntries(GRepository &r, int n, unsigned long kb, char fill) {
    for (int i = 0; i < n; ++i) {
        std::string path(kb * 1024, fill);
        path[0] = char('a' + i);
        GRepositoryEntry e(0, path.c_str(), "");
        ASSERT_TRUE(r + e);
    }
}

class Save : public TempDirTest {
protected:
    // The repository file of the cases. By default one entry larger than the 1 MB staging
    // block, so a save takes three writes: the header, the entry on its own, the rest.
    Bytes MakeOld(const std::string &p, int entries = 1, unsigned long kb = 1100) {
        {
            GRepository r;
            EXPECT_TRUE(r.Init(GString(p.c_str()), true, false));
            AddLargeEntries(r, entries, kb, 'o');
        }
        return ReadFile(p);
    }

    // Loads p, changes it and saves it: what Write says.
    bool ChangeAndWrite(const std::string &p) {
        GRepository r;
        EXPECT_TRUE(r.Init(GString(p.c_str()), false, false));
        GRepositoryEntry e(0, "changed", "");
        EXPECT_TRUE(r + e);
        bool saved = r.Write();
        r.SetReadOnly(true); // no second save by the destructor
        return saved;
    }

    // Files in the folder other than the lock file and those named.
    std::vector<std::string> Strays(const fs::path &folder, std::vector<std::string> keep) {
        std::vector<std::string> out;
        for (auto &e : fs::directory_iterator(folder)) {
            std::string n = e.path().filename().string();
            if (n.size() < 5 || n.compare(n.size() - 5, 5, ".lock") != 0)
                if (std::find(keep.begin(), keep.end(), n) == keep.end())
                    out.push_back(n);
        }
        return out;
    }
};

std::string TempName(const std::string &file, uint64_t value) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return file + ".kivsave-" + hex + ".tmp";
}

} // namespace

// The sequence of calls of one save, then that save again with each call failing in turn.
TEST_F(Save, EveryCallOfASaveFailingInTurnLeavesTheOldFileWhole) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p);
    std::vector<std::string> calls;
    Bytes saved;
    {
        fault::Scope faults;
        ASSERT_TRUE(ChangeAndWrite(p));
        calls = fault::plan().seen;
        saved = ReadFile(p);
    }
    ASSERT_NE(saved, old);
    WriteFile(p, old);
    int writes = 0;
    for (const std::string &c : calls)
        writes += c == "write";
    EXPECT_GE(writes, 3) << "a save of this size takes several writes";
    for (const char *step :
         {"open the lock file", "flock", "open the folder", "create the new file", "fchown",
          "fchmod", "fsync the new file", "close the new file", "rename", "fsync the folder"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), step), calls.end()) << step;

    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string what = "call " + std::to_string(i) + " (" + calls[i] + ")";
        bool result;
        {
            fault::Scope faults;
            fault::plan().failAt = long(i);
            result = ChangeAndWrite(p);
        }
        Bytes now = ReadFile(p);
        if (fault::MaySucceedDespite(calls[i])) {
            EXPECT_EQ(now, result ? saved : old) << what << ": whole, whichever it is";
        } else {
            EXPECT_FALSE(result) << what << " failed, and the save says so";
            EXPECT_EQ(now, old) << what << ": the old file, byte for byte";
        }
        WriteFile(p, old);
        // The next save works and removes whatever this one left.
        ASSERT_TRUE(ChangeAndWrite(p)) << what;
        EXPECT_EQ(ReadFile(p), saved) << what;
        EXPECT_EQ(Strays(dir, {"kiv.rep"}), std::vector<std::string>{}) << what;
        WriteFile(p, old);
    }
}

// A disk that fills in the middle of a write, at several points of the save.
TEST_F(Save, ADiskThatFillsMidWriteLeavesTheOldFileWhole) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p);
    for (long room : {0l, 1l, 15l, 16l, 4096l, 1l << 20, long(old.size()) - 1, long(old.size())}) {
        {
            fault::Scope faults;
            fault::plan().bytesLeft = room;
            EXPECT_FALSE(ChangeAndWrite(p)) << room << " bytes of room";
        }
        EXPECT_EQ(ReadFile(p), old) << room << " bytes of room";
        EXPECT_EQ(Strays(dir, {"kiv.rep"}), std::vector<std::string>{}) << room;
    }
}

// A real small file system, filled: only where a tmpfs may be mounted (root, and a sandbox
// that allows it).
TEST_F(Save, AFullFileSystemLeavesTheOldFileWhole) {
    const fs::path mnt = dir / "small";
    SmallFileSystem small(mnt, "3M");
    if (!small.Mounted())
        GTEST_SKIP() << small.Why() << "; the filling disk of the fault table stands in";
    const std::string p = (mnt / "kiv.rep").string();
    const Bytes old = MakeOld(p);
    ASSERT_GT(old.size(), 1u << 20) << "the file and a new one take most of the room";
    small.Fill();
    EXPECT_FALSE(ChangeAndWrite(p));
    EXPECT_EQ(ReadFile(p), old);
    EXPECT_EQ(Strays(mnt, {"kiv.rep", "filler"}), std::vector<std::string>{});
    small.Unfill();
    EXPECT_TRUE(ChangeAndWrite(p)) << "with room again, the save works";
}

// Whatever is planted at the names a save could pick, nothing outside the repository changes.
TEST_F(Save, APlantedLinkAtEveryTemporaryNameChangesNothing) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p);
    const fs::path victims = dir / "victims";
    fs::create_directory(victims);
    WriteFile(victims / "secret", Hex("01 02 03"));
    ::chmod((victims / "secret").c_str(), 0600);
    const std::vector<uint64_t> names = {1, 2, 0xdeadbeef, 0xffffffffffffffffull, 42, 7, 8, 9};
    for (size_t i = 0; i < names.size(); ++i) {
        // Links to a file of someone else's, and links to where a file would be made.
        fs::path target = i % 2 ? victims / "secret" : victims / ("made-" + std::to_string(i));
        fs::create_symlink(target, dir / TempName("kiv.rep", names[i]));
    }
    auto unchanged = [&](const std::string &what) {
        EXPECT_EQ(ReadFile(victims / "secret"), Hex("01 02 03")) << what;
        struct stat st;
        ASSERT_EQ(::stat((victims / "secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << what;
        for (size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(fs::is_symlink(dir / TempName("kiv.rep", names[i]))) << what << i;
            if (i % 2 == 0) {
                EXPECT_FALSE(fs::exists(victims / ("made-" + std::to_string(i)))) << what << i;
            }
        }
    };
    {
        fault::Scope faults;
        fault::plan().names = names;
        EXPECT_FALSE(ChangeAndWrite(p)) << "every name it may pick is taken";
    }
    EXPECT_EQ(ReadFile(p), old);
    unchanged("all names taken");

    // One name free: the save uses it and still touches none of the others.
    fs::remove(dir / TempName("kiv.rep", names[4]));
    {
        fault::Scope faults;
        fault::plan().names = names;
        EXPECT_TRUE(ChangeAndWrite(p));
    }
    EXPECT_NE(ReadFile(p), old);
    EXPECT_FALSE(fs::is_symlink(p));
    EXPECT_FALSE(fs::exists(dir / TempName("kiv.rep", names[4])));
    fs::create_symlink(victims / "made-4", dir / TempName("kiv.rep", names[4]));
    unchanged("one name free");
}

TEST_F(Save, ASaveThroughALinkUpdatesTheTargetAndKeepsTheLinkAndTheOwner) {
    const fs::path real = dir / "real";
    fs::create_directory(real);
    const std::string target = (real / "kiv.rep").string();
    const Bytes old = MakeOld(target);
    ::chmod(target.c_str(), 0640);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    fs::create_directory(dir / "links");
    const fs::path link = dir / "links" / "kiv.rep";
    fs::create_symlink("../real/kiv.rep", link);

    ASSERT_TRUE(ChangeAndWrite(link.string()));
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(link), fs::path("../real/kiv.rep"));
    EXPECT_NE(ReadFile(target), old) << "the target is the new file";
    struct stat after;
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_TRUE(fs::exists(real / "kiv.rep.lock")) << "the lock sits beside the real path";
    EXPECT_EQ(Strays(dir / "links", {"kiv.rep"}), std::vector<std::string>{});
    EXPECT_EQ(Strays(real, {"kiv.rep"}), std::vector<std::string>{});
}

// A save that dies leaves its temporary file; the next save of that file removes it, and
// nothing that merely looks like one.
TEST_F(Save, LeftoversOfDeadSavesAreRemovedByTheNextSaveAndNothingElse) {
    const std::string p = PathOf("kiv.rep");
    MakeOld(p);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GSaveFile dying;
        bool begun = dying.Begin(GString(p.c_str())) && dying.Write("SUPP", 4);
        ::_exit(begun ? 0 : 1); // dies half-way: no commit, no clean-up
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::vector<std::string> dead = Strays(dir, {"kiv.rep"});
    ASSERT_EQ(dead.size(), 1u) << "the dead save's file";

    WriteFile(dir / TempName("kiv.rep", 0x0123456789abcdefull), Hex("00"));
    fs::create_directory(dir / "victims");
    WriteFile(dir / "victims" / "secret", Hex("01"));
    const std::vector<std::string> notOurs = {TempName("kiv.rep", 0xabc) + "x",
                                              "kiv.rep.kivsave-0123.tmp",
                                              "kiv.rep.kivsave-0123456789ABCDEF.tmp",
                                              TempName("other.rep", 5),
                                              TempName("kiv.rep", 6),
                                              TempName("kiv.rep", 7)};
    for (size_t i = 0; i + 2 < notOurs.size(); ++i)
        WriteFile(dir / notOurs[i], Hex("02"));
    fs::create_symlink(dir / "victims" / "secret", dir / notOurs[4]); // a link is never ours
    fs::create_directory(dir / notOurs[5]);                           // nor a folder

    ASSERT_TRUE(ChangeAndWrite(p));
    std::vector<std::string> keep = notOurs;
    keep.push_back("kiv.rep");
    keep.push_back("victims");
    EXPECT_EQ(Strays(dir, keep), std::vector<std::string>{}) << "the dead saves' files are gone";
    for (const std::string &n : notOurs)
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / n))) << n << " stays";
    EXPECT_EQ(ReadFile(dir / "victims" / "secret"), Hex("01"));
}

// The lock is re-entrant for its thread (a tool holds it and Write takes it again) and keeps
// other threads out until the last hold goes.
TEST_F(Save, TheWritersLockIsReentrantForItsThreadAndExcludesOthers) {
    const std::string p = PathOf("kiv.rep");
    MakeOld(p);
    GFileLock outer;
    ASSERT_TRUE(outer.Lock(GString(p.c_str())));
    EXPECT_FALSE(outer.Lock(GString(p.c_str()))) << "one lock per object";
    EXPECT_TRUE(ChangeAndWrite(p)) << "the save under the tool's own hold does not wait";

    std::atomic<bool> got{false};
    std::thread other([&] {
        GFileLock l;
        EXPECT_TRUE(l.Lock(GString(PathOf("./kiv.rep").c_str())))
            << "the same file by another name";
        got = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(got) << "another thread waits while the lock is held";
    EXPECT_TRUE(outer.Unlock());
    other.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(outer.Unlock()) << "nothing left to give back";
}

// The lock file is never reached through a link, nor waited on when it is not a plain file.
TEST_F(Save, ALinkOrAPipeAtTheLockFilesNameIsRefused) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p);
    fs::remove(p + ".lock");
    fs::create_directory(dir / "victims");
    fs::create_symlink(dir / "victims" / "made", p + ".lock");
    EXPECT_FALSE(ChangeAndWrite(p));
    EXPECT_FALSE(fs::exists(dir / "victims" / "made")) << "nothing made through the link";
    EXPECT_EQ(ReadFile(p), old);

    fs::remove(p + ".lock");
    ASSERT_EQ(::mkfifo((p + ".lock").c_str(), 0644), 0);
    EXPECT_FALSE(ChangeAndWrite(p)) << "refused at once, not stuck opening a pipe";
    EXPECT_EQ(ReadFile(p), old);
    fs::remove(p + ".lock");
    EXPECT_TRUE(ChangeAndWrite(p)) << "a plain lock file again, and the save works";
}

namespace {

struct OutcomeCase {
    const char *what;
    bool noExchange;                // the file system has no swap: a plain rename
    std::vector<const char *> fail; // the calls that fail, by name (the first of that name)
    GRepository::SaveOutcome outcome;
};

// The index of the n-th call of that name in calls (n from 1), or -1.
long NthCall(const std::vector<std::string> &calls, const std::string &name, int n) {
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == name && --n == 0)
            return long(i);
    return -1;
}

} // namespace

// Each way a commit can end is told as what it did to the file: saved, left as it was, or
// replaced by the new file that may not be on the disk yet; and the file is what it says.
TEST_F(Save, EveryOutcomeIsToldAsWhatHappenedToTheFile) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p, 1, 4);
    const OutcomeCase cases[] = {
        {"all goes well", false, {}, GRepository::kSaveDone},
        {"the folder's fsync fails, the swap goes back",
         false,
         {"fsync the folder"},
         GRepository::kSaveLeft},
        {"the folder's fsync fails and so does the swap back",
         false,
         {"fsync the folder", "then"},
         GRepository::kSaveNotDurable},
        {"no swap, and the folder's fsync fails",
         true,
         {"fsync the folder"},
         GRepository::kSaveNotDurable},
        {"no swap, all goes well", true, {}, GRepository::kSaveDone},
        {"no swap, the rename fails", true, {"rename"}, GRepository::kSaveLeft},
    };
    for (const OutcomeCase &c : cases) {
        WriteFile(p, old);
        std::vector<std::string> calls;
        Bytes saved;
        {
            fault::Scope faults;
            fault::plan().noExchange = c.noExchange;
            ASSERT_TRUE(ChangeAndWrite(p)) << c.what;
            calls = fault::plan().seen;
            saved = ReadFile(p);
        }
        WriteFile(p, old);
        bool result;
        GRepository::SaveOutcome outcome;
        {
            fault::Scope faults;
            fault::plan().noExchange = c.noExchange;
            long *slot[] = {&fault::plan().failAt, &fault::plan().failAlso};
            for (size_t i = 0; i < c.fail.size(); ++i) {
                // "then": the call right after the one before, which the save that went well
                // never made (the swap back).
                *slot[i] = std::string(c.fail[i]) == "then" ? *slot[i - 1] + 1
                                                            : NthCall(calls, c.fail[i], 1);
                ASSERT_GE(*slot[i], 0) << c.what << ": " << c.fail[i];
            }
            GRepository r;
            ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
            GRepositoryEntry e(0, "changed", "");
            ASSERT_TRUE(r + e);
            result = r.Write();
            outcome = r.LastSave();
            r.SetReadOnly(true);
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_EQ(result, c.outcome == GRepository::kSaveDone) << c.what;
        EXPECT_EQ(ReadFile(p), c.outcome == GRepository::kSaveLeft ? old : saved)
            << c.what << ": the file is what the outcome says";
        // Whatever a failure left behind, the next save removes it.
        ASSERT_TRUE(ChangeAndWrite(p)) << c.what;
        EXPECT_EQ(Strays(dir, {"kiv.rep"}), std::vector<std::string>{}) << c.what;
    }
}

// A failed save is told once: the repository does not save again when it goes, unless it
// changed after the failure.
TEST_F(Save, AFailedSaveIsNotTriedAgainOnDestruction) {
    const std::string p = PathOf("kiv.rep");
    const Bytes old = MakeOld(p, 1, 4);
    for (bool changedAfter : {false, true}) {
        WriteFile(p, old);
        long saves = 0;
        {
            fault::Scope faults;
            fault::plan().failAt = 0; // the lock file's open: the save never starts
            {
                GRepository r;
                ASSERT_TRUE(r.Init(GString(p.c_str()), false, false));
                GRepositoryEntry e(0, "changed", "");
                ASSERT_TRUE(r + e);
                EXPECT_FALSE(r.Write());
                EXPECT_EQ(r.LastSave(), GRepository::kSaveLeft);
                if (changedAfter) {
                    GRepositoryEntry more(0, "more", "");
                    ASSERT_TRUE(r + more);
                }
            }
            for (const std::string &c : fault::plan().seen)
                saves += c == "create the new file";
        }
        EXPECT_EQ(saves, changedAfter ? 1 : 0)
            << (changedAfter ? "a later change is saved on destruction"
                             : "nothing writes the file behind the failure");
        EXPECT_EQ(ReadFile(p) == old, !changedAfter);
    }
}
