//===- tests/sdk/ReloadStateTest.cpp - A component's second interface and its carried fields ---===//
// The kit's counting object hands out a component's reload interface beside its own one, with
// one count; the field readers take only what has the type, size and range asked for.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <kiv/kiv.h>

namespace {

// Checks objects that offer two interfaces over one reference count, and the maps that carry their
// state to a successor. Make builds the test classes through the kit's factory, and the queries
// then go from one interface to the other until the last Release destroys the object. The later
// tests write fields and mode lists into a GDataMap, read them back whole, altered or damaged, and
// check that a refused read leaves its destination as it was. The events log is shared by the
// tests, so those that read it clear it first.
constexpr GId kClassDual = {{0xd0000001, 4, 5, 6}};
constexpr GId kIfaceProbe = {{0xd0000002, 4, 5, 6}};
constexpr GId kClassSingle = {{0xd0000003, 4, 5, 6}};
constexpr GId kClassThrows = {{0xd0000004, 4, 5, 6}};

std::vector<std::string> events; // what was built and destroyed, in order

// An interface of the component's own.
class gciProbe : public GInterface {
public:
    gciProbe(GBaseInterface *outerOne, GBaseInterface *innerOne) : GInterface(outerOne, innerOne) {}
    virtual int Which() = 0;
};

// Its own interface and the reload one; carries a counter.
class Dual : public gciProbe, public GReloadStateBase {
public:
    // Both bases get the same counting object, which is what gives the two interfaces one count
    // and lets each find the other.
    explicit Dual(GBaseInterface *innerObject)
        : gciProbe(nullptr, innerObject), GReloadStateBase(innerObject) {
        events.push_back("made");
    }
    ~Dual() override { events.push_back("destroyed"); }
    int Which() override { return 7; }
    bool SaveState(GDataMap *state) override { return state && GStatePut(*state, "CNTR", counter); }
    bool RestoreState(GDataMap *state) override {
        // Only 0 to 1000 is taken; a value outside that range, or a null map, answers false and
        // leaves the counter alone.
        return state && GStateGet(*state, "CNTR", counter, 0, 1000);
    }
    int32_t counter = 0;
};

// Its own interface only: it starts fresh after a reload.
class Single : public gciProbe {
public:
    explicit Single(GBaseInterface *innerObject) : gciProbe(nullptr, innerObject) {
        events.push_back("made");
    }
    ~Single() override { events.push_back("destroyed"); }
    int Which() override { return 1; }
};

// Throws after both interfaces are made, so the counting object already knows the second one.
struct Late {
    Late() { throw std::runtime_error("late"); }
};
class DualThrows : public gciProbe, public GReloadStateBase {
public:
    explicit DualThrows(GBaseInterface *innerObject)
        : gciProbe(nullptr, innerObject), GReloadStateBase(innerObject) {}
    int Which() override { return 0; }
    bool SaveState(GDataMap *) override { return false; }
    bool RestoreState(GDataMap *) override { return false; }

private:
    // Members are constructed after the bases, so the throw comes when both interfaces exist. The
    // destructor of DualThrows does not run then, but those of its bases do.
    Late late;
};

// Each row gives class id, interface id, name, version and the function that constructs the
// object. The three share one interface id, so Make can use it as its default.
const GAddonClass kClasses[] = {
    {kClassDual, kIfaceProbe, "Dual", "1.0", GAddonMake<Dual>},
    {kClassSingle, kIfaceProbe, "Single", "1.0", GAddonMake<Single>},
    {kClassThrows, kIfaceProbe, "Throws", "1.0", GAddonMake<DualThrows>},
};

// Made by the kit's factory, as the host gets it: one reference, for iid.
GBaseInterface *Make(const GId &clsid, const GId &iid = kIfaceProbe) {
    // An unknown class id yields no factory and ends in null.
    void *factory = nullptr;
    if (!GAddonServer(kClasses).GetClassObject(clsid, GId_IClassGFactory, &factory))
        return nullptr;
    GFactory *f = static_cast<GFactory *>(factory);
    // Stays null when creation fails, so the result of CreateInstance need not be looked at
    // separately.
    GBaseInterface *out = nullptr;
    f->CreateInstance(nullptr, iid, &out);
    // The factory's own reference ends here; the object made lives on with the one reference the
    // caller now owns.
    f->Release();
    return out;
}

// Counts since the log was last cleared; each comparison adds 1 or 0.
size_t Destroyed() {
    size_t n = 0;
    for (const std::string &e : events)
        n += e == "destroyed";
    return n;
}

TEST(ReloadState, EachInterfaceFindsTheOtherAndTheCountIsShared) {
    events.clear();
    GBaseInterface *made = Make(kClassDual);
    ASSERT_NE(made, nullptr);
    gciProbe *probe = static_cast<gciProbe *>(made);
    EXPECT_EQ(probe->Which(), 7);

    void *asked = nullptr;
    ASSERT_TRUE(probe->QueryInterface(IID_IGReloadState, &asked));
    // The untyped pointer is read back as the GInterface it was handed out as. Casting it straight
    // to the derived type would skip any address adjustment between the two.
    gciReloadState *state = static_cast<gciReloadState *>(static_cast<GInterface *>(asked));
    EXPECT_NE(static_cast<void *>(state), static_cast<void *>(probe)) << "a second interface";
    Dual *object = static_cast<Dual *>(probe);
    // The compiler moves the Dual address to its reload base here, so equality shows that the
    // query reached this very object and not a separate one.
    EXPECT_EQ(state, static_cast<gciReloadState *>(object)) << "of the same object";

    void *back = nullptr;
    ASSERT_TRUE(state->QueryInterface(kIfaceProbe, &back));
    EXPECT_EQ(back, static_cast<void *>(made));
    void *again = nullptr;
    ASSERT_TRUE(state->QueryInterface(IID_IGReloadState, &again));
    EXPECT_EQ(again, asked);
    // The basic id names the counting object itself, so asking for it through either interface has
    // to give the same address.
    void *basic1 = nullptr, *basic2 = nullptr;
    ASSERT_TRUE(probe->QueryInterface(GId_IGInterface, &basic1));
    ASSERT_TRUE(state->QueryInterface(GId_IGInterface, &basic2));
    EXPECT_EQ(basic1, basic2) << "one counting object behind both";
    // Starts as something other than null, so the check below proves that a failed query writes
    // null into it.
    void *none = &back;
    EXPECT_FALSE(state->QueryInterface(kClassDual, &none));
    EXPECT_EQ(none, nullptr);

    // Six references now (made, asked, back, again, basic1, basic2): one count whichever
    // interface takes or drops them.
    EXPECT_EQ(state->AddRef(), 6u) << "AddRef answers the count before it";
    // Release answers the count after it, unlike AddRef. Seven references are held now, so these
    // two give 6 and 5, the two basic ones bring it to 3, and the rest give 2, 1 and 0.
    EXPECT_EQ(probe->Release(), 6u);
    EXPECT_EQ(state->Release(), 5u);
    static_cast<GBaseInterface *>(basic1)->Release();
    static_cast<GBaseInterface *>(basic2)->Release();
    EXPECT_EQ(probe->Release(), 2u);
    EXPECT_EQ(state->Release(), 1u);
    EXPECT_EQ(Destroyed(), 0u);
    EXPECT_EQ(state->Release(), 0u) << "the last one, through the second interface";
    EXPECT_EQ(events, (std::vector<std::string>{"made", "destroyed"})) << "destroyed once";
}

TEST(ReloadState, MadeForTheBasicIdItStillAnswersBoth) {
    events.clear();
    // Asked for by the basic id, the factory returns the counting object and not a gciProbe, so
    // Which can be called only after a query.
    GBaseInterface *basic = Make(kClassDual, GId_IGInterface);
    ASSERT_NE(basic, nullptr);
    void *state = nullptr, *probe = nullptr;
    ASSERT_TRUE(basic->QueryInterface(IID_IGReloadState, &state));
    ASSERT_TRUE(static_cast<GBaseInterface *>(state)->QueryInterface(kIfaceProbe, &probe));
    EXPECT_EQ(static_cast<gciProbe *>(static_cast<GBaseInterface *>(probe))->Which(), 7);
    static_cast<GBaseInterface *>(probe)->Release();
    static_cast<GBaseInterface *>(state)->Release();
    // Three references were held, for basic, state and probe; with two dropped, this is the last.
    EXPECT_EQ(basic->Release(), 0u);
    EXPECT_EQ(Destroyed(), 1u);
}

TEST(ReloadState, TheStateGoesFromOneObjectToAFreshOne) {
    GBaseInterface *old = Make(kClassDual), *fresh = Make(kClassDual);
    ASSERT_TRUE(old && fresh);
    // Set directly on the object; 41 lies inside the 0 to 1000 that RestoreState takes, while 1001
    // would be refused.
    static_cast<Dual *>(static_cast<gciProbe *>(old))->counter = 41;
    void *a = nullptr, *b = nullptr;
    ASSERT_TRUE(old->QueryInterface(IID_IGReloadState, &a));
    ASSERT_TRUE(fresh->QueryInterface(IID_IGReloadState, &b));
    GDataMap state;
    EXPECT_TRUE(static_cast<gciReloadState *>(static_cast<GInterface *>(a))->SaveState(&state));
    EXPECT_TRUE(static_cast<gciReloadState *>(static_cast<GInterface *>(b))->RestoreState(&state));
    EXPECT_EQ(static_cast<Dual *>(static_cast<gciProbe *>(fresh))->counter, 41);
    // These two hold references to the same objects as old and fresh, which could not reach 0
    // before they are dropped.
    for (void *p : {a, b})
        static_cast<GBaseInterface *>(p)->Release();
    EXPECT_EQ(old->Release(), 0u);
    EXPECT_EQ(fresh->Release(), 0u);
}

TEST(ReloadState, AComponentWithoutItAnswersFalse) {
    events.clear();
    GBaseInterface *made = Make(kClassSingle);
    ASSERT_NE(made, nullptr);
    // Pointing the variable at itself is a simple way to start with a value that is not null.
    void *out = &out;
    EXPECT_FALSE(made->QueryInterface(IID_IGReloadState, &out));
    EXPECT_EQ(out, nullptr);
    // With nowhere to put an answer, the query must say false without writing.
    EXPECT_FALSE(made->QueryInterface(IID_IGReloadState, nullptr));
    EXPECT_EQ(made->Release(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"made", "destroyed"}));
}

// ASan sees the half-made object freed twice, or the counting object leaked, or a query that
// reached the interface of an object already gone.
TEST(ReloadState, AConstructorThrowingAfterBothInterfacesLeavesNothingBehind) {
    // The exception stays inside the kit: the caller sees only a null object, and the text is kept
    // until TakeAddonThrow collects it.
    EXPECT_EQ(Make(kClassThrows), nullptr);
    EXPECT_STREQ(TakeAddonThrow(), "CreateInstance threw: late");

    // The same half-built state is set up by hand here: an id is already answered for, but there
    // is no component behind the counting object.
    GCountingInterface *counting = new GCountingInterface(kIfaceProbe);
    // Lives on the stack, so the counting object must not delete it; its destructor runs after the
    // counting object has gone.
    GInterface spare(nullptr, nullptr);
    ASSERT_TRUE(counting->Answer(IID_IGReloadState, &spare));
    counting->SetParent(nullptr); // as the factory leaves it when the constructor threw
    void *out = &out;
    // The id was accepted above, so it is the missing parent that makes this query fail.
    EXPECT_FALSE(counting->QueryInterface(IID_IGReloadState, &out)) << "nothing is handed out";
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(counting->Release(), 0u);
}

TEST(ReloadState, AroundAnotherCountingObjectItIsNotAnswered) {
    events.clear();
    GBaseInterface *plain = new GBaseInterface;
    // A plain GBaseInterface has no table of further ids, so the reload interface cannot be made
    // known to it and the component works with its own interface alone.
    Dual *object = new Dual(plain);
    EXPECT_FALSE(object->ReloadStateAnswered());
    void *out = &out;
    EXPECT_FALSE(static_cast<gciProbe *>(object)->QueryInterface(IID_IGReloadState, &out));
    EXPECT_EQ(out, nullptr);
    // Releasing the counting object also destroys the Dual built around it, as the log shows.
    EXPECT_EQ(plain->Release(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"made", "destroyed"}));
}

TEST(ReloadState, TheCountingObjectTakesEachFurtherIdOnceAndAFew) {
    GCountingInterface counting(kIfaceProbe);
    GInterface a(nullptr, nullptr), b(nullptr, nullptr);
    EXPECT_FALSE(counting.Answer(IID_IGReloadState, nullptr));
    EXPECT_FALSE(counting.Answer(kIfaceProbe, &a)) << "the id it was made for";
    EXPECT_FALSE(counting.Answer(GId_IGInterface, &a)) << "the basic id is the counting object";
    EXPECT_TRUE(counting.Answer(IID_IGReloadState, &a));
    EXPECT_FALSE(counting.Answer(IID_IGReloadState, &b)) << "one interface an id";
    // Starts at 1 for the reload id accepted above. The loop offers ten new ids, so the total can
    // reach 11 at most; a larger kMostAnswers would need more rounds here.
    int taken = 1;
    for (uint32_t i = 0; i < 10; ++i)
        taken += counting.Answer(GId{{0xe0000000 + i, 0, 0, 0}}, &b);
    EXPECT_EQ(taken, GCountingInterface::kMostAnswers);
}

// --- The fields ---

void Fields(GDataMap &m) {
    EXPECT_TRUE(GStatePut(m, "INTG", int32_t(42)));
    EXPECT_TRUE(GStatePut(m, "FLAG", true));
    // Ids are four characters long, and shorter names are filled up with a space.
    EXPECT_TRUE(GStatePut(m, "TWO ", int32_t(2)));
    EXPECT_TRUE(GStatePut(m, "DOUB", 2.5));
    EXPECT_TRUE(GStatePut(m, "NAN ", std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(GStatePut(m, "INF ", std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(GStatePut(m, "TEXT", "hello"));
    // Far above the length a text read allows when no limit is given, which the cases below rely
    // on.
    EXPECT_TRUE(GStatePut(m, "LONG", std::string(5000, 'x').c_str()));
    GFloatAttrib f; // four bytes, like an integer, but another type
    f.id = Id2Int("FLOT");
    f.value = 1.5f;
    EXPECT_TRUE(m.AddAttrib(f));
    GUIntAttrib u;
    u.id = Id2Int("UINT");
    // 7 would fit a signed integer too, so a refusal can only come from the type.
    u.value = 7;
    EXPECT_TRUE(m.AddAttrib(u));
    GDataMap nested;
    EXPECT_TRUE(GStatePut(nested, "INNR", int32_t(5)));
    EXPECT_TRUE(GStatePut(m, "NEST", nested));
}

TEST(StateFields, EachReadTakesOnlyItsOwnTypeSizeAndRange) {
    GDataMap m;
    Fields(m);
    struct Case {
        const char *what;
        // Most reads start the destination with a value the map does not hold for that id, so that
        // a refused read can be seen to have left it unchanged.
        std::function<bool(GDataMap &)> read; // true: the read answered as expected
    };
    const Case cases[] = {
        {"an integer",
         [](GDataMap &s) {
             int32_t v = 0;
             return GStateGet(s, "INTG", v) && v == 42;
         }},
        {"an integer out of range",
         [](GDataMap &s) {
             // 42 is stored, but the bounds allow 0 to 10, so v keeps its -1.
             int32_t v = -1;
             return !GStateGet(s, "INTG", v, 0, 10) && v == -1;
         }},
        {"a float is no integer",
         [](GDataMap &s) {
             int32_t v = -1;
             return !GStateGet(s, "FLOT", v) && v == -1;
         }},
        {"an unsigned is no integer",
         [](GDataMap &s) {
             int32_t v = -1;
             return !GStateGet(s, "UINT", v) && v == -1;
         }},
        {"a double is no integer",
         [](GDataMap &s) {
             int32_t v = -1;
             return !GStateGet(s, "DOUB", v) && v == -1;
         }},
        {"a missing integer",
         [](GDataMap &s) {
             int32_t v = -1;
             return !GStateGet(s, "NONE", v) && v == -1;
         }},
        {"a switch",
         [](GDataMap &s) {
             bool v = false;
             return GStateGet(s, "FLAG", v) && v;
         }},
        {"two is no switch",
         [](GDataMap &s) {
             bool v = false;
             return !GStateGet(s, "TWO ", v) && !v;
         }},
        {"a double",
         [](GDataMap &s) {
             double v = 0;
             return GStateGet(s, "DOUB", v) && v == 2.5;
         }},
        {"a double out of range",
         [](GDataMap &s) {
             double v = 9;
             return !GStateGet(s, "DOUB", v, 0, 1) && v == 9;
         }},
        {"not a number",
         [](GDataMap &s) {
             // NaN compares false with everything, so a range test written as below the minimum or
             // above the maximum would let it through; it has to be refused on its own account.
             double v = 9;
             return !GStateGet(s, "NAN ", v) && v == 9;
         }},
        {"infinity",
         [](GDataMap &s) {
             double v = 9;
             return !GStateGet(s, "INF ", v) && v == 9;
         }},
        {"an integer is no double",
         [](GDataMap &s) {
             double v = 9;
             return !GStateGet(s, "INTG", v) && v == 9;
         }},
        {"a text",
         [](GDataMap &s) {
             GString t("was");
             return GStateGet(s, "TEXT", t) && std::string(t.c_str()) == "hello";
         }},
        {"a text longer than allowed",
         [](GDataMap &s) {
             // "hello" is five bytes, one more than the limit of 4. Both refusals must leave the
             // old text in place.
             GString t("was");
             return !GStateGet(s, "LONG", t) && !GStateGet(s, "TEXT", t, 4) &&
                    std::string(t.c_str()) == "was";
         }},
        {"a long text allowed",
         [](GDataMap &s) {
             // The limit counts as allowed: 5000 bytes pass a limit of 5000.
             GString t;
             return GStateGet(s, "LONG", t, 5000) && std::string(t.c_str()).size() == 5000;
         }},
        {"an integer is no text",
         [](GDataMap &s) {
             GString t("was");
             return !GStateGet(s, "INTG", t) && std::string(t.c_str()) == "was";
         }},
        {"a nested map",
         [](GDataMap &s) {
             GDataMap n;
             int32_t v = 0;
             return GStateGet(s, "NEST", n) && GStateGet(n, "INNR", v) && v == 5;
         }},
        {"a text is no map",
         [](GDataMap &s) {
             GDataMap n;
             return !GStateGet(s, "TEXT", n) && n.GetNumAttributes() == 0;
         }},
    };
    // All cases read the same map, so a case must not write to it.
    for (const Case &c : cases)
        EXPECT_TRUE(c.read(m)) << c.what;
}

TEST(StateFields, ADamagedNestedMapIsNotTaken) {
    GDataMap nested;
    ASSERT_TRUE(GStatePut(nested, "INNR", int32_t(5)));
    GDataMap m;
    ASSERT_TRUE(GStatePut(m, "NEST", nested));
    // The nested map's record count, the second word of the payload, made far too large.
    unsigned char *bytes = m.GetBuffer();
    // The nested map is the only attribute, and its bytes end the outer buffer. The difference of
    // the two sizes is therefore where it starts: with sizes of 60 and 40 it would be at byte 20.
    const unsigned long size = m.GetBufferSize(), payload = size - nested.GetBufferSize();
    // One record is stored. In either byte order the altered word claims at least 127, and the
    // outer map still looks whole because only its payload was touched.
    bytes[payload + 4] = 0x7f;
    GDataMap out;
    // A field already in the destination shows whether the refused read cleared or replaced it.
    ASSERT_TRUE(GStatePut(out, "KEEP", int32_t(1)));
    EXPECT_FALSE(GStateGet(m, "NEST", out));
    EXPECT_EQ(out.GetNumAttributes(), 1u) << "left alone";
}

// --- The mode list ---

void FillModes(ScreenModeList &modes) {
    // Most values differ from mode to mode, so modes read back in the wrong order would be
    // noticed: widths 320, 640, 960, colour depths 32, 24, 16 and monitors 2, 1, 0.
    for (int i = 0; i < 3; ++i) {
        ScreenMode &m = modes.Add();
        m.modeFlag = uint8_t(i == 2 ? 1 : 0);
        m.deviceId = i;
        m.monitorId = 2 - i;
        m.name = GString(("mode " + std::to_string(i)).c_str());
        m.width = 320 * (i + 1);
        m.height = 240 * (i + 1);
        m.zDepth = 24;
        m.colorDepth = 32 - 8 * i;
        m.accumDepth = i;
        m.stencilDepth = 8;
    }
}

TEST(StateModes, AListComesBackWhole) {
    ScreenModeList modes, back;
    FillModes(modes);
    GDataMap state;
    ASSERT_TRUE(GStatePutModes(state, "MODS", modes));
    ASSERT_TRUE(GStateGetModes(state, "MODS", back));
    // Checked before the loop, which indexes both lists by the count of the first.
    ASSERT_EQ(back.Count(), modes.Count());
    for (unsigned long i = 0; i < modes.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i].modeFlag, modes[i].modeFlag);
        EXPECT_EQ(back[i].deviceId, modes[i].deviceId);
        EXPECT_EQ(back[i].monitorId, modes[i].monitorId);
        EXPECT_STREQ(back[i].name.c_str(), modes[i].name.c_str());
        EXPECT_EQ(back[i].width, modes[i].width);
        EXPECT_EQ(back[i].height, modes[i].height);
        EXPECT_EQ(back[i].zDepth, modes[i].zDepth);
        EXPECT_EQ(back[i].colorDepth, modes[i].colorDepth);
        EXPECT_EQ(back[i].accumDepth, modes[i].accumDepth);
        EXPECT_EQ(back[i].stencilDepth, modes[i].stencilDepth);
    }
    EXPECT_FALSE(GStateGetModes(state, "MODS", back)) << "only into an empty list";
    EXPECT_EQ(back.Count(), modes.Count());
}

// The list of the three modes above into out, with one change made to the list's map first.
void ListWith(const std::function<void(GDataMap &list)> &change, GDataMap &out) {
    ScreenModeList modes;
    FillModes(modes);
    // The list is taken out into a map of its own, changed there and put into out, so the change
    // reaches the reader as ordinary stored data.
    GDataMap state, list;
    EXPECT_TRUE(GStatePutModes(state, "MODS", modes));
    EXPECT_TRUE(GStateGet(state, "MODS", list));
    change(list);
    EXPECT_TRUE(GStatePut(out, "MODS", list));
}

// The list's map rebuilt: the modes as they are but mode i changed, and the count if keep.
std::function<void(GDataMap &)> ModeWith(uint32_t i, const std::function<void(GDataMap &)> &change,
                                         bool keepCount = true) {
    // The captures are copies, because the returned function runs after the arguments of ModeWith
    // may have gone.
    return [i, change, keepCount](GDataMap &list) {
        GDataMap rebuilt;
        for (uint32_t k = 0; k < 3; ++k) {
            GVoidAttrib seen;
            // The modes are stored under the numeric ids 0, 1 and 2. Reading one as a GVoidAttrib
            // gives its raw bytes, which are then loaded into a map that can be changed.
            ASSERT_TRUE(list.FindAttrib(&seen, k, SearchById));
            GDataMapAttrib a;
            a.id = k;
            ASSERT_TRUE(a.value.SetBufferChecked(seen.data, seen.count));
            // Has to happen before the attribute is added to the rebuilt map, which is what the
            // reader will see.
            if (k == i)
                change(a.value);
            ASSERT_TRUE(rebuilt.AddAttrib(a));
        }
        int32_t count = 0;
        ASSERT_TRUE(GStateGet(list, "NMOD", count));
        if (keepCount) {
            ASSERT_TRUE(GStatePut(rebuilt, "NMOD", count));
        }
        // The list is replaced only here, so a failed assertion above, which leaves just this
        // function, does not leave it half rebuilt.
        list = rebuilt;
    };
}

// A mode without one field into one: the other fields of a sound mode.
void ModeWithout(const char *missing, GDataMap &one) {
    GDataMap fresh;
    const char *ids[] = {"FLAG", "DEVI", "MONI", "WIDE", "HIGH", "ZDEP", "CDEP", "ADEP", "SDEP"};
    for (const char *id : ids) {
        if (std::string(id) != missing) {
            // Width and height get 100 because 0 is refused for them; the other numbers may be 0.
            // Only the missing field is then at fault.
            EXPECT_TRUE(GStatePut(fresh, id, int32_t(id[0] == 'W' || id[0] == 'H' ? 100 : 0)));
        }
    }
    if (std::string(missing) != "NAME") {
        EXPECT_TRUE(GStatePut(fresh, "NAME", "one"));
    }
    // The whole map is replaced, so the field left out does not survive from the earlier mode.
    one = fresh;
}

TEST(StateModes, AnyFaultRefusesTheWholeList) {
    using Change = std::function<void(GDataMap &)>;
    // Works on the list's map as well as on one mode's. The ids put here are already present and
    // must be replaced: with NMOD at 4, the reader has to see 4 and not the earlier 3.
    auto put = [](const char *id, int32_t v) -> Change {
        // The id is captured as a pointer, which is fine for the string literals passed here.
        return [id, v](GDataMap &m) { ASSERT_TRUE(GStatePut(m, id, v)); };
    };
    auto without = [](const char *id) -> Change {
        return [id](GDataMap &m) { ModeWithout(id, m); };
    };
    struct Case {
        const char *what;
        std::function<void(GDataMap &state)> build;
    };
    const Case cases[] = {
        {"no list", [](GDataMap &) {}},
        {"a number for the list", [](GDataMap &s) { GStatePut(s, "MODS", int32_t(3)); }},
        {"no count",
         [](GDataMap &s) {
             // Mode 0 passes through unchanged, so the missing NMOD is the only difference from a
             // sound list.
             ListWith(ModeWith(
                          0, [](GDataMap &) {}, false),
                      s);
         }},
        {"a count of none", [&](GDataMap &s) { ListWith(put("NMOD", 0), s); }},
        {"a count past the modes", [&](GDataMap &s) { ListWith(put("NMOD", 4), s); }},
        {"a count past the limit", [&](GDataMap &s) { ListWith(put("NMOD", 100000), s); }},
        {"a negative count", [&](GDataMap &s) { ListWith(put("NMOD", -1), s); }},
        {"no width", [&](GDataMap &s) { ListWith(ModeWith(1, without("WIDE")), s); }},
        {"no name", [&](GDataMap &s) { ListWith(ModeWith(0, without("NAME")), s); }},
        {"no stencil depth", [&](GDataMap &s) { ListWith(ModeWith(2, without("SDEP")), s); }},
        {"a width of none", [&](GDataMap &s) { ListWith(ModeWith(1, put("WIDE", 0)), s); }},
        {"a height past the largest",
         [&](GDataMap &s) { ListWith(ModeWith(2, put("HIGH", 1 << 20)), s); }},
        {"a negative depth", [&](GDataMap &s) { ListWith(ModeWith(0, put("CDEP", -8)), s); }},
        {"a negative monitor", [&](GDataMap &s) { ListWith(ModeWith(0, put("MONI", -1)), s); }},
        {"a flag past a byte", [&](GDataMap &s) { ListWith(ModeWith(0, put("FLAG", 256)), s); }},
        {"a name too long",
         [&](GDataMap &s) {
             ListWith(ModeWith(1,
                               [](GDataMap &o) {
                                   // The old name is dropped first, then one of 300 characters is
                                   // put in its place.
                                   ModeWithout("NAME", o);
                                   GStatePut(o, "NAME", std::string(300, 'n').c_str());
                               }),
                      s);
         }},
        {"a number in place of a mode",
         [](GDataMap &s) {
             ListWith(
                 [](GDataMap &l) {
                     GDataMap rebuilt;
                     GStatePut(rebuilt, "NMOD", int32_t(1));
                     GIntAttrib a;
                     // The record sits under the id of the first mode and the count of 1 agrees
                     // with it, so only its type is wrong.
                     a.id = 0;
                     a.value = 5;
                     rebuilt.AddAttrib(a);
                     l = rebuilt;
                 },
                 s);
         }},
    };
    for (const Case &c : cases) {
        GDataMap state;
        c.build(state);
        // A new list for each case, since a read goes only into an empty one.
        ScreenModeList back;
        EXPECT_FALSE(GStateGetModes(state, "MODS", back)) << c.what;
        // Holds even when the fault is in the last mode: the two sound ones before it must not be
        // left behind.
        EXPECT_EQ(back.Count(), 0u) << c.what;
    }
    // The same kind of change within the limits is taken: the cases fail for the fault alone.
    GDataMap fine;
    // 1 is the smallest width taken, just beside the refused 0 among the cases.
    ListWith(ModeWith(1, put("WIDE", 1)), fine);
    ScreenModeList back;
    EXPECT_TRUE(GStateGetModes(fine, "MODS", back));
    ASSERT_EQ(back.Count(), 3u);
    EXPECT_EQ(back[1].width, 1);
    GStateModeLimits few;
    few.most = 2;
    // Emptied first, as a filled list would be refused anyway and the limit would go untested.
    back.Clear();
    EXPECT_FALSE(GStateGetModes(fine, "MODS", back, few)) << "three modes, two allowed";
}

// Every byte of a saved list changed in turn: a read either refuses or gives modes inside the
// limits, and never reads outside the map (the sanitizer builds would see it).
TEST(StateModes, AChangedByteNeverGivesAModeOutsideTheLimits) {
    ScreenModeList modes;
    FillModes(modes);
    GDataMap state;
    ASSERT_TRUE(GStatePutModes(state, "MODS", modes));
    // A field beside the list adds bytes that the mode reader has no use for.
    ASSERT_TRUE(GStatePut(state, "TIME", 12.5));
    const unsigned char *b = state.GetBuffer();
    // A copy of the whole saved buffer, from which each round starts again.
    const std::vector<unsigned char> saved(b, b + state.GetBufferSize());
    GStateModeLimits limits;
    size_t taken = 0;
    for (size_t at = 0; at < saved.size(); ++at) {
        // Zero, a small number, the largest positive signed byte and all bits set, tried at each
        // position.
        for (unsigned char value : {0x00, 0x01, 0x7f, 0xff}) {
            // Copied anew each time, so exactly one position is touched per attempt and changes do
            // not add up.
            std::vector<unsigned char> bytes = saved;
            bytes[at] = value;
            GDataMap m;
            m.SetBufferChecked(bytes.data(), bytes.size()); // a refused one is empty
            ScreenModeList back;
            // A refusal is a good result here and needs no check; only a list that was accepted is
            // held against the limits.
            if (GStateGetModes(m, "MODS", back)) {
                ++taken;
                ASSERT_LE(back.Count(), limits.most);
                for (unsigned long i = 0; i < back.Count(); ++i) {
                    EXPECT_GE(back[i].width, 1);
                    EXPECT_LE(back[i].width, limits.largest);
                    EXPECT_GE(back[i].colorDepth, 0);
                    EXPECT_LE(std::string(back[i].name.c_str()).size(), limits.nameBytes);
                }
            }
            double t = -1;
            if (GStateGet(m, "TIME", t)) {
                EXPECT_TRUE(std::isfinite(t));
            }
        }
    }
    // Also shows that the checks inside the loop were reached at all, which they would not be if
    // every list were refused.
    EXPECT_GT(taken, 0u) << "a change of an unread byte leaves the list readable";
}

} // namespace
