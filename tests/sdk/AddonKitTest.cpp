//===- tests/sdk/AddonKitTest.cpp - The SDK's class table, factory and registration ---===//
// The kit is header-only, so its classes are exercised here in the process; the example's
// test shows the same code working inside an image built out of the tree.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <kiv/kiv.h>

namespace {

constexpr GId kClassA = {{0xa0000001, 1, 2, 3}};
constexpr GId kIfaceA = {{0xa0000002, 1, 2, 3}};
constexpr GId kClassB = {{0xb0000001, 1, 2, 3}};
constexpr GId kIfaceB = {{0xb0000002, 1, 2, 3}};

std::vector<std::string> events; // what was built and destroyed, in order

class Probe : public GInterface {
public:
    explicit Probe(GBaseInterface *innerOne) : GInterface(nullptr, innerOne) {
        events.push_back("made");
    }
    ~Probe() override { events.push_back("destroyed"); }
};

GInterface *MakeNothing(GBaseInterface *) {
    return nullptr;
}

const GAddonClass kClasses[] = {
    {kClassA, kIfaceA, "Class A", "1.0", GAddonMake<Probe>},
    {kClassB, kIfaceB, "Class B", "2.5", MakeNothing},
};

GFactory *FactoryFor(const GId &clsid) {
    void *factory = nullptr;
    if (!GAddonServer(kClasses).GetClassObject(clsid, GId_IClassGFactory, &factory))
        return nullptr;
    return static_cast<GFactory *>(factory);
}

TEST(AddonKit, ClassObjectOnlyForListedClassesAndTheFactoryId) {
    GAddonServer server(kClasses);
    void *factory = nullptr;
    EXPECT_FALSE(server.GetClassObject(NULLID, GId_IClassGFactory, &factory));
    EXPECT_FALSE(server.GetClassObject(kClassA, GId_IGInterface, &factory));
    EXPECT_EQ(factory, nullptr);
    EXPECT_FALSE(server.GetClassObject(kClassA, GId_IClassGFactory, nullptr));

    GFactory *f = FactoryFor(kClassA);
    ASSERT_NE(f, nullptr);
    void *same = nullptr;
    EXPECT_TRUE(f->QueryInterface(GId_IClassGFactory, &same));
    EXPECT_EQ(same, f);
    void *other = &same;
    EXPECT_FALSE(f->QueryInterface(kIfaceA, &other));
    EXPECT_EQ(other, nullptr);
    EXPECT_FALSE(f->QueryInterface(GId_IGInterface, nullptr));
    EXPECT_EQ(f->Release(), 1u) << "the query added one reference";
    EXPECT_EQ(f->Release(), 0u) << "the class object came with one reference";
}

// The exports find a class through an index of the table: for every id it gives the first
// entry with it, as a scan of the table does, and none for an id not listed, whatever the
// table's size and however its ids fall into the index's slots.
TEST(AddonKit, TheClassIndexFindsTheFirstEntryOfEachId) {
    for (size_t n : {0u, 1u, 2u, 3u, 7u, 64u, 300u}) {
        std::vector<GAddonClass> table;
        for (size_t i = 0; i < n; ++i) {
            // Every fifth entry repeats the id of the one two before it.
            GId id = i % 5 == 4 ? table[i - 2].clsid : GId{{uint32_t(i * 0x10001), 7, 7, 7}};
            table.push_back({id, kIfaceA, "Indexed", "1.0", GAddonMake<Probe>});
        }
        GAddonClassIndex index(table.data(), table.size());
        for (size_t i = 0; i < n; ++i) {
            size_t first = 0;
            while (table[first].clsid != table[i].clsid)
                ++first;
            EXPECT_EQ(index.Find(table[i].clsid), first) << n << " entries, entry " << i;
        }
        for (GId missing : {NULLID, GId{{0xdeadbeef, 7, 7, 7}}, GId{{0, 7, 7, 8}}})
            EXPECT_EQ(index.Find(missing), n) << n << " entries";

        // Through the server: the class object of the first entry, and none for others.
        GAddonServer server(table.data(), table.size());
        for (size_t i = 0; i < n; i += 7) {
            void *factory = nullptr;
            ASSERT_TRUE(server.GetClassObject(table[i].clsid, GId_IClassGFactory, &factory, index));
            static_cast<GFactory *>(factory)->Release();
        }
        void *factory = nullptr;
        EXPECT_FALSE(
            server.GetClassObject(GId{{0xdeadbeef, 7, 7, 7}}, GId_IClassGFactory, &factory, index));
        if (n) {
            EXPECT_FALSE(server.GetClassObject(table[0].clsid, GId_IGInterface, &factory, index));
        }
        EXPECT_EQ(factory, nullptr);
    }
}

TEST(AddonKit, CreateInstanceBuildsOnlyWhatItCanHandOut) {
    struct Case {
        const char *what;
        GId clsid;
        bool outer;
        GId iid;
        bool ok;
        std::vector<std::string> events; // up to the caller's release
    };
    const Case cases[] = {
        {"the class's interface", kClassA, false, kIfaceA, true, {"made"}},
        {"the basic interface", kClassA, false, GId_IGInterface, true, {"made"}},
        {"an id the class does not answer", kClassA, false, kIfaceB, false, {}},
        {"an outer object", kClassA, true, kIfaceA, false, {}},
        {"a class whose make fails", kClassB, false, kIfaceB, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        events.clear();
        GFactory *f = FactoryFor(c.clsid);
        ASSERT_NE(f, nullptr);
        GBaseInterface outer;
        GBaseInterface *out = &outer;
        EXPECT_EQ(f->CreateInstance(c.outer ? &outer : nullptr, c.iid, &out), c.ok);
        EXPECT_EQ(events, c.events);
        if (c.ok) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->Release(), 0u) << "the caller holds the only reference";
            EXPECT_EQ(events.back(), "destroyed");
        } else {
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_FALSE(f->CreateInstance(nullptr, c.iid, nullptr));
        EXPECT_EQ(f->Release(), 0u);
    }
}

// A constructor that throws: the exception stays in the image and the call fails. ASan
// would see the half-made object freed twice, or the counting object leaked.
class Throwing : public GInterface {
public:
    explicit Throwing(GBaseInterface *innerObject) : GInterface(nullptr, innerObject) {
        events.push_back("constructing");
        throw std::runtime_error("no resources");
    }
};

TEST(AddonKit, AnExceptionWhileMakingFailsTheCallInsideTheImage) {
    const GAddonClass throwing[] = {
        {kClassA, kIfaceA, "Throwing", "1.0", GAddonMake<Throwing>},
    };
    events.clear();
    void *factory = nullptr;
    ASSERT_TRUE(GAddonServer(throwing).GetClassObject(kClassA, GId_IClassGFactory, &factory));
    GFactory *f = static_cast<GFactory *>(factory);
    GBaseInterface *out = nullptr;
    EXPECT_FALSE(f->CreateInstance(nullptr, kIfaceA, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(events, std::vector<std::string>{"constructing"});
    EXPECT_STREQ(TakeAddonThrow(), "CreateInstance threw: no resources")
        << "the host's reason line can tell what was thrown";
    EXPECT_EQ(f->Release(), 0u);
}

// The taken text is the thread's own: it holds until that thread takes again, a take with
// nothing caught since gives "", and another thread's catch neither shows nor clobbers it.
TEST(AddonKit, ATakenThrowHoldsUntilTheThreadsNextTake) {
    TakeAddonThrow();
    EXPECT_STREQ(TakeAddonThrow(), "");
    EXPECT_FALSE(GuardAddonCall("Attach", false, []() -> bool { throw std::runtime_error("x"); }));
    const char *first = TakeAddonThrow();
    std::thread other([] {
        EXPECT_EQ(GuardAddonCall("DrawFrame", 7, []() -> int { throw 3; }), 7);
        EXPECT_STREQ(TakeAddonThrow(), "DrawFrame threw: an exception that is no std::exception");
    });
    other.join();
    NoteAddonThrow("Release", "later");
    EXPECT_STREQ(first, "Attach threw: x") << "a later note leaves the taken text alone";
    EXPECT_STREQ(TakeAddonThrow(), "Release threw: later");
    EXPECT_STREQ(TakeAddonThrow(), "");
    const std::string longWhat(3000, 'w');
    NoteAddonThrow("Attach", longWhat.c_str());
    EXPECT_EQ(std::string(TakeAddonThrow()), ("Attach threw: " + longWhat).substr(0, 1023))
        << "a long text is cut, never written past its buffer";
}

TEST(AddonKit, TheComponentAnswersThroughItsCountingObject) {
    events.clear();
    GFactory *f = FactoryFor(kClassA);
    ASSERT_NE(f, nullptr);
    GBaseInterface *out = nullptr;
    ASSERT_TRUE(f->CreateInstance(nullptr, kIfaceA, &out));
    f->Release();
    void *again = nullptr;
    ASSERT_TRUE(out->QueryInterface(kIfaceA, &again));
    EXPECT_EQ(again, out);
    EXPECT_FALSE(out->QueryInterface(kIfaceB, &again));
    EXPECT_EQ(out->Release(), 1u);
    EXPECT_EQ(events, std::vector<std::string>{"made"});
    EXPECT_EQ(out->Release(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"made", "destroyed"}));
}

// Takes the entries the server hands over and answers as told; what it copied stays readable
// after the entry is gone.
class RecordingCore : public GCore {
public:
    struct Call {
        GId clsid;
        std::string frnm, vrid, mdnm;
        bool reg;
    };
    bool RegisterComponent(reGComponent &entry, bool reg) override {
        auto text = [](unsigned char *t) {
            return t ? std::string(reinterpret_cast<char *>(t)) : "";
        };
        calls.push_back({entry.componentId, text(entry.frnmText), text(entry.vridText),
                         text(entry.mdnmText), reg});
        return calls.size() != refuseCall;
    }
    using GCore::RegisterComponent;

    std::vector<Call> calls;
    size_t refuseCall = 0; // 1-based; 0 refuses none
};

class AddonKitCore : public testing::Test {
protected:
    void SetUp() override { gCore = &core; }
    void TearDown() override { gCore = nullptr; }
    RecordingCore core;
};

TEST_F(AddonKitCore, RegistersEveryClassUnderTheAbsoluteImagePath) {
    GAddonServer server(kClasses);
    ASSERT_TRUE(server.Register(reinterpret_cast<const unsigned char *>("sub/../img.so")));
    const std::string image = (std::filesystem::current_path() / "img.so").string();
    ASSERT_EQ(core.calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(core.calls[i].clsid, kClasses[i].clsid);
        EXPECT_EQ(core.calls[i].frnm, kClasses[i].friendlyName);
        EXPECT_EQ(core.calls[i].vrid, kClasses[i].version);
        EXPECT_EQ(core.calls[i].mdnm, image);
        EXPECT_TRUE(core.calls[i].reg);
    }
    core.calls.clear();
    EXPECT_FALSE(server.Register(reinterpret_cast<const unsigned char *>("")));
    EXPECT_FALSE(server.Register(nullptr));
    EXPECT_TRUE(core.calls.empty());

    ASSERT_TRUE(server.Unregister());
    ASSERT_EQ(core.calls.size(), 2u);
    EXPECT_EQ(core.calls[1].clsid, kClassB);
    EXPECT_FALSE(core.calls[1].reg);
}

TEST_F(AddonKitCore, OneRefusedClassFailsTheCallButTheOthersStillGo) {
    GAddonServer server(kClasses);
    core.refuseCall = 1;
    EXPECT_FALSE(server.Register(reinterpret_cast<const unsigned char *>("/img.so")));
    EXPECT_EQ(core.calls.size(), 2u);
    core.refuseCall = 4;
    EXPECT_FALSE(server.Unregister());
    EXPECT_EQ(core.calls.size(), 4u);
}

TEST_F(AddonKitCore, WithoutACoreNothingIsRegistered) {
    GAddonServer server(kClasses);
    gCore = nullptr;
    EXPECT_FALSE(server.Register(reinterpret_cast<const unsigned char *>("/img.so")));
    EXPECT_FALSE(server.Unregister());
    EXPECT_TRUE(core.calls.empty());
}

// Keeps each stored transmission's kind, code and map bytes.
class KeptStores : public GTransmitter {
public:
    struct Kept {
        uint32_t type, code;
        std::vector<unsigned char> bytes;
    };
    std::vector<Kept> kept;
    void Store(GTransmission &t) override {
        const unsigned char *b = t.data.GetBuffer();
        kept.push_back({t.type, t.code, std::vector<unsigned char>(b, b + t.data.GetBufferSize())});
    }
};

void Put32(std::vector<unsigned char> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = static_cast<unsigned char>(v >> (8 * i));
}

// The flat map of one "INT " record named "CHDN": the form every receiver of keys reads.
std::vector<unsigned char> KeyMap(int32_t code) {
    std::vector<unsigned char> b(34, 0);
    Put32(b, 0, 34); // used size
    Put32(b, 4, 1);  // records
    Put32(b, 8, 12); // the record's offset
    Put32(b, 12, Id2Int("CHDN"));
    Put32(b, 16, Id2Int("INT "));
    b[20] = 4;        // element size
    Put32(b, 21, 1);  // elements
    Put32(b, 25, 30); // payload offset
    Put32(b, 30, static_cast<uint32_t>(code));
    return b;
}

TEST(KeyMessage, IsAnInputCharacterDownWithItsCodeInChdn) {
    KeptStores hub;
    const int32_t codes[] = {'a', 0x1b, '\r', 0, 0x20ac, 0x10ffff, -1};
    for (int32_t code : codes)
        EXPECT_TRUE(GStoreKey(&hub, code));
    ASSERT_EQ(hub.kept.size(), std::size(codes));
    for (size_t i = 0; i < std::size(codes); ++i) {
        EXPECT_EQ(hub.kept[i].type, 2u) << "input";
        EXPECT_EQ(hub.kept[i].code, 1u) << "character down";
        EXPECT_EQ(hub.kept[i].bytes, KeyMap(codes[i])) << "code " << codes[i];
    }
}

TEST(KeyMessage, ReadsBackThroughTheMap) {
    struct : GTransmitter {
        long chdn = -2;
        unsigned long count = 0;
        void Store(GTransmission &t) override {
            count = t.data.GetNumAttributes();
            GIntAttrib key;
            if (t.data.FindAttrib(&key, Id2Int("CHDN"), SearchById))
                chdn = key.value;
        }
    } hub;
    ASSERT_TRUE(GStoreKey(&hub, 'q'));
    EXPECT_EQ(hub.count, 1u);
    EXPECT_EQ(hub.chdn, 'q');
}

TEST(KeyMessage, WithoutATransmitterNothingIsStored) {
    EXPECT_FALSE(GStoreKey(nullptr, 'a'));
}

TEST(ScreenModeList, KeepsItsModesAcrossGrowthAndDropsThem) {
    ScreenModeList modes;
    const unsigned long n = 4096 / sizeof(ScreenMode) * 3; // storage moves twice
    for (unsigned long i = 0; i < n; ++i) {
        ScreenMode &m = modes.Add();
        EXPECT_EQ(m.width, 0);
        m.width = int32_t(i);
        m.name = GString(("mode " + std::to_string(i)).c_str());
    }
    ASSERT_EQ(modes.Count(), n);
    EXPECT_EQ(modes.Array()->NumMembers(), n);
    for (unsigned long i = 0; i < n; i += 97) {
        EXPECT_EQ(modes[i].width, int32_t(i));
        EXPECT_STREQ(modes[i].name.c_str(), ("mode " + std::to_string(i)).c_str());
    }
    modes.Clear(); // the sanitizer builds see a leak if the names were not destroyed
    EXPECT_EQ(modes.Count(), 0u);
    modes.Add().name = GString("kept until the list goes");
}

} // namespace
