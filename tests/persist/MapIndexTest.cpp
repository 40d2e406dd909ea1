//===- tests/persist/MapIndexTest.cpp - Searches by id agree with a plain scan, always -===//
// A map searched again and again keeps an index of its identifiers past its flat bytes. Each
// case drives a map through one kind of change after the index is made and checks every
// search against a model: the first record with the id is found, with its payload, and the id
// cursor ends on it (at 0 after a miss), whatever the order of the searches.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDoubleAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "tests/persist/PersistTestSupport.h"
#include "tests/support/AddressLimit.h"

using namespace persist_test;

namespace {

struct ModelRecord {
    uint32_t id;
    int32_t value;
};
using Model = std::vector<ModelRecord>;

uint32_t IdOf(size_t i) {
    return 0x41414141u + uint32_t(i) * 0x01010101u;
}

void Add(GDataMap &m, Model &model, uint32_t id, int32_t value) {
    GIntAttrib a;
    a.id = id;
    a.value = value;
    ASSERT_TRUE(m.AddAttrib(a));
    for (ModelRecord &r : model)
        if (r.id == id) {
            r.value = value; // replaced in place
            return;
        }
    model.push_back({id, value});
}

Model Build(GDataMap &m, size_t n) {
    Model model;
    for (size_t i = 0; i < n; ++i)
        Add(m, model, IdOf(i), int32_t(1000 + i));
    return model;
}

// The keys a case searches for: every id in a scrambled order, ids that are not there, and a
// key wider than any identifier whose low word is one that is there.
std::vector<unsigned long> Keys(const Model &model) {
    std::vector<unsigned long> keys;
    uint64_t x = 0x2545F4914F6CDD1Dull;
    for (size_t k = 0; k < 4 * model.size() + 8; ++k) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        keys.push_back(model.empty() ? 0x5a5a5a5au : model[x % model.size()].id);
    }
    keys.push_back(0x7a7a7a7au);
    keys.push_back(0);
    if (!model.empty())
        keys.push_back((1ul << 32) | model.back().id);
    return keys;
}

// Every key, searched twice over (the index is made after a few searches): found exactly when
// the model has it, with the model's value, the cursor on its position.
void ExpectAgrees(GDataMap &m, const Model &model, const std::string &what) {
    ASSERT_EQ(m.GetNumAttributes(), model.size()) << what;
    std::vector<unsigned long> keys = Keys(model);
    for (int round = 0; round < 2; ++round)
        for (unsigned long key : keys) {
            long at = -1;
            for (size_t i = 0; i < model.size() && at < 0; ++i)
                if (model[i].id == key)
                    at = long(i);
            for (GDataMapSearchType mode : {SearchById, SearchByIdCursor}) {
                GIntAttrib got;
                bool found = m.FindAttrib(&got, key, mode);
                ASSERT_EQ(found, at >= 0) << what << ": key " << std::hex << key;
                ASSERT_EQ(m.GetIdCursor(), at >= 0 ? unsigned(at) : 0u) << what;
                if (found) {
                    EXPECT_EQ(got.id, key) << what;
                    EXPECT_EQ(got.value, model[size_t(at)].value) << what;
                }
                ASSERT_EQ(m.FindAttrib(key, mode), at >= 0) << what;
                ASSERT_EQ(m.GetIdCursor(), at >= 0 ? unsigned(at) : 0u) << what;
            }
        }
}

// The flat bytes a map shows, which no index may change.
Bytes Flat(GDataMap &m) {
    GDataMap copy(m);
    return Of(copy.GetBuffer(), copy.GetBufferSize());
}

TEST(MapIndex, SearchesAgreeWithTheModelForEverySize) {
    for (size_t n : {0ul, 1ul, 3ul, 4ul, 5ul, 7ul, 8ul, 9ul, 31ul, 32ul, 33ul, 64ul, 200ul}) {
        GDataMap m;
        Model model = Build(m, n);
        Bytes before = Flat(m);
        ExpectAgrees(m, model, "size " + std::to_string(n));
        EXPECT_EQ(Flat(m), before) << "searches changed the bytes of size " << n;
    }
}

// A large map's index marks its free slots with an identifier no record has, past the highest
// or below the lowest, or between them when the records hold both ends: here they hold 0 and
// up (and the highest id too), and a search for the mark must still miss.
TEST(MapIndex, ALargeMapWhoseIdsStartAtZero) {
    for (size_t n : {33ul, 100ul, 1000ul})
        for (bool widest : {false, true}) {
            GDataMap m;
            Model model;
            for (size_t i = 0; i < n; ++i)
                Add(m, model, uint32_t(i), int32_t(i) * 3);
            if (widest)
                Add(m, model, 0xFFFFFFFFu, 9);
            std::string what =
                "ids 0 to " + std::to_string(n - 1) + (widest ? " and the widest" : "");
            ExpectAgrees(m, model, what);
            for (uint32_t key :
                 {uint32_t(n), uint32_t(n + 1), widest ? 0xFFFFFFFEu : 0xFFFFFFFFu, 0x80000000u}) {
                GVoidAttrib got;
                EXPECT_FALSE(m.FindAttrib(&got, key, SearchById)) << what << ": " << key;
                EXPECT_EQ(m.GetIdCursor(), 0u) << what;
            }
            for (size_t i = 0; i < n; i += 7) {
                GIntAttrib got;
                ASSERT_TRUE(m.FindAttrib(&got, i, SearchById)) << what << ": " << i;
                EXPECT_EQ(got.value, int32_t(i) * 3);
                EXPECT_EQ(m.GetIdCursor(), i);
            }
        }
}

// Each change comes after the map has been searched enough to hold an index.
struct Change {
    const char *name;
    std::function<void(GDataMap &, Model &)> apply;
};

TEST(MapIndex, EveryKindOfChangeAfterTheIndexIsMade) {
    const Change changes[] = {
        {"an add", [](GDataMap &m, Model &model) { Add(m, model, 0x4e455721u, -5); }},
        {"many adds",
         [](GDataMap &m, Model &model) {
             for (int i = 0; i < 40; ++i)
                 Add(m, model, 0x6d000000u + uint32_t(i), int32_t(i));
         }},
        {"a replace", [](GDataMap &m, Model &model) { Add(m, model, model[3].id, 77); }},
        {"a refused remove", [](GDataMap &m, Model &) { EXPECT_FALSE(m.RemAttrib(IdOf(2))); }},
        {"an id written through the buffer",
         [](GDataMap &m, Model &model) {
             unsigned char *b = m.GetBuffer();
             uint32_t at = Get32(Of(b, m.GetBufferSize()), 8 + 4 * 2); // record 2
             for (uint32_t k = 0; k < 4; ++k)
                 b[at + k] = uint8_t(0x77777777u >> (8 * k));
             model[2].id = 0x77777777u;
         }},
        {"an id written through the buffer to one already there",
         [](GDataMap &m, Model &model) {
             unsigned char *b = m.GetBuffer();
             // record 5 takes record 1's id
             uint32_t at = Get32(Of(b, m.GetBufferSize()), 8 + 4 * 5);
             for (uint32_t k = 0; k < 4; ++k)
                 b[at + k] = uint8_t(model[1].id >> (8 * k));
             model[5].id = model[1].id;
         }},
        {"a copy made from it",
         [](GDataMap &m, Model &) {
             GDataMap copy(m);
             m = copy;
         }},
        {"assigned another map",
         [](GDataMap &m, Model &model) {
             GDataMap other;
             model = Build(other, 12);
             m = other;
         }},
        {"set from its own flat bytes",
         [](GDataMap &m, Model &) {
             Bytes b = Flat(m);
             EXPECT_TRUE(m.SetBufferChecked(b.data(), b.size()));
         }},
        {"set from the bytes of a smaller map",
         [](GDataMap &m, Model &model) {
             GDataMap other;
             model = Build(other, 2);
             Bytes b = Flat(other);
             EXPECT_TRUE(m.SetBufferChecked(b.data(), b.size()));
         }},
        {"set from damaged bytes",
         [](GDataMap &m, Model &model) {
             Bytes b = Flat(m);
             Put32(b, 8, 0xFFFFFFF0u); // the first offset points past the end
             EXPECT_FALSE(m.SetBufferChecked(b.data(), b.size()));
             model.clear();
         }},
        {"emptied",
         [](GDataMap &m, Model &model) {
             m.Init();
             model.clear();
         }},
    };
    for (size_t n : {7ul, 64ul}) {
        for (const Change &c : changes) {
            GDataMap m;
            Model model = Build(m, n);
            std::string what = std::string(c.name) + " on " + std::to_string(n) + " records";
            ExpectAgrees(m, model, what + ", before");
            c.apply(m, model);
            ExpectAgrees(m, model, what);
            // The copy of a map with an index searches as the map does.
            GDataMap copy(m);
            ExpectAgrees(copy, model, what + ", its copy");
        }
    }
}

// Two records with one id (a second add of another type is not a replace): the first one is
// the answer, before and after many searches.
TEST(MapIndex, AnIdTwiceFindsTheFirstRecord) {
    GDataMap m;
    Model model = Build(m, 9);
    ExpectAgrees(m, model, "before");
    GStringAttrib s;
    s.id = model[4].id;
    s.value = reinterpret_cast<unsigned char *>(const_cast<char *>("other"));
    ASSERT_TRUE(m.AddAttrib(s));
    ASSERT_EQ(m.GetNumAttributes(), 10u);
    for (int i = 0; i < 20; ++i) {
        GVoidAttrib got;
        ASSERT_TRUE(m.FindAttrib(&got, model[4].id, SearchById));
        EXPECT_EQ(m.GetIdCursor(), 4u);
        EXPECT_EQ(got.type, GIntAttrib().type) << "the int record, not the text added after it";
        ASSERT_TRUE(m.FindAttrib(&got, model[size_t(i * 5) % 9].id, SearchById));
    }
}

// A payload read from the map stays readable while searches make and use the index.
TEST(MapIndex, PayloadsReadBeforeTheIndexStayWhereTheyWere) {
    GDataMap m;
    Model model = Build(m, 7);
    GStringAttrib text;
    text.id = Id2Int("TEXT");
    text.value = reinterpret_cast<unsigned char *>(const_cast<char *>("a text that stays"));
    ASSERT_TRUE(m.AddAttrib(text));
    GVoidAttrib held;
    ASSERT_TRUE(m.FindAttrib(&held, Id2Int("TEXT"), SearchById));
    for (int i = 0; i < 20; ++i) {
        GVoidAttrib got;
        ASSERT_TRUE(m.FindAttrib(&got, model[size_t(i * 3) % 7].id, SearchById));
    }
    EXPECT_STREQ(reinterpret_cast<const char *>(held.data), "a text that stays");
}

// Small maps keep, in their index, what a search by id fills in from each record's header.
// Records of every shape a header can have, in maps of one to nine records, searched after
// every kind of change: each search fills in exactly what the record's header in the flat
// bytes says, and points at its payload there.
void AddShaped(GDataMap &m, uint32_t id, unsigned shape) {
    static unsigned char elements[40] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    switch (shape % 5) {
    case 0: {
        GIntAttrib a;
        a.id = id;
        a.value = int32_t(id);
        ASSERT_TRUE(m.AddAttrib(a));
        break;
    }
    case 1: {
        GStringAttrib a;
        a.id = id;
        a.value = reinterpret_cast<unsigned char *>(const_cast<char *>("a text of some length"));
        ASSERT_TRUE(m.AddAttrib(a));
        break;
    }
    case 2: {
        GArrayAttrib a(elements, 2, 7 + shape, true); // elements of two bytes
        a.id = id;
        ASSERT_TRUE(m.AddAttrib(a));
        break;
    }
    case 3: {
        GArrayAttrib a(nullptr, 8, 0, true); // no payload at all
        a.id = id;
        ASSERT_TRUE(m.AddAttrib(a));
        break;
    }
    default: {
        GDoubleAttrib a;
        a.id = id;
        a.value = 0.5 * id;
        ASSERT_TRUE(m.AddAttrib(a));
        break;
    }
    }
}

void BuildShaped(GDataMap &m, size_t n) {
    for (size_t i = 0; i < n; ++i)
        AddShaped(m, IdOf(i), unsigned(i));
}

// Searches every record's id (the first record of each id is the answer) and a missing one,
// three rounds over in a scrambled order, against the flat bytes of a copy; then checks that
// every payload pointer lies where the record's dataOffset says in the map's own bytes.
void ExpectFieldsAgree(GDataMap &m, const std::string &what) {
    const Bytes b = Flat(m);
    const uint32_t n = Get32(b, 4);
    ASSERT_EQ(m.GetNumAttributes(), n) << what;
    std::vector<std::pair<const unsigned char *, uint32_t>> pointed; // data, dataOffset
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint32_t step = 0; step < 3 * n + 3; ++step) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        uint32_t i = uint32_t(x % (n + 1)); // n: a miss
        uint32_t key = i < n ? Get32(b, Get32(b, 8 + 4 * i)) : 0x7a7a7a7au;
        uint32_t first = n;
        for (uint32_t j = 0; j < n && first == n; ++j)
            if (Get32(b, Get32(b, 8 + 4 * j)) == key)
                first = j;
        SCOPED_TRACE(what + ": step " + std::to_string(step) + ", record " + std::to_string(i));
        GVoidAttrib a;
        bool found = m.FindAttrib(&a, key, step % 2 ? SearchById : SearchByIdCursor);
        ASSERT_EQ(found, first < n);
        EXPECT_EQ(m.GetIdCursor(), first < n ? first : 0u);
        if (!found)
            continue;
        uint32_t at = Get32(b, 8 + 4 * first);
        EXPECT_EQ(a.id, key);
        EXPECT_EQ(a.type, Get32(b, at + 4));
        EXPECT_EQ(a.elementSize, b[at + 8]);
        EXPECT_EQ(a.count, Get32(b, at + 9));
        EXPECT_TRUE(a.borrowed);
        size_t payload = size_t(a.elementSize) * a.count;
        uint32_t dataOffset = Get32(b, at + 13);
        ASSERT_LE(dataOffset + payload, b.size());
        EXPECT_EQ(Of(a.data, payload),
                  Bytes(b.begin() + dataOffset, b.begin() + dataOffset + long(payload)));
        pointed.push_back({a.data, dataOffset});
        // A class that reads its value back gets the same record.
        if (a.type == GIntAttrib().type) {
            GIntAttrib v;
            ASSERT_TRUE(m.FindAttrib(&v, key, SearchById));
            int32_t want;
            std::memcpy(&want, &b[dataOffset], 4);
            EXPECT_EQ(v.value, want);
        }
    }
    const unsigned char *base = m.GetBuffer(); // hands everything out; the bytes stay
    for (auto &[data, dataOffset] : pointed)
        EXPECT_EQ(data, base + dataOffset) << what;
}

struct Mutation {
    const char *name;
    std::function<void(GDataMap &)> apply;
};

TEST(MapIndex, SearchesFillInWhatTheHeadersSayAfterEveryChange) {
    const Mutation mutations[] = {
        {"nothing", [](GDataMap &) {}},
        {"an add", [](GDataMap &m) { AddShaped(m, 0x4e455721u, 2); }},
        {"two adds",
         [](GDataMap &m) {
             AddShaped(m, 0x4e455721u, 1);
             AddShaped(m, 0x4e455722u, 3);
         }},
        {"a replace of the same shape",
         [](GDataMap &m) {
             GIntAttrib a;
             a.id = IdOf(0);
             a.value = -77;
             ASSERT_TRUE(m.AddAttrib(a));
         }},
        {"an add of another shape under an id there",
         [](GDataMap &m) { AddShaped(m, IdOf(0), 1); }},
        {"a type written through the buffer",
         [](GDataMap &m) {
             unsigned char *bytes = m.GetBuffer();
             uint32_t at = Get32(Of(bytes, m.GetBufferSize()), 8);
             bytes[at + 4] ^= 0x20;
         }},
        {"copied into a map of its own",
         [](GDataMap &m) {
             GDataMap copy(m);
             GDataMap other;
             AddShaped(other, 1, 0);
             other = copy;
             m = other;
         }},
        {"set from its flat bytes",
         [](GDataMap &m) {
             Bytes b = Flat(m);
             ASSERT_TRUE(m.SetBufferChecked(b.data(), b.size()));
         }},
        {"set from another map's bytes",
         [](GDataMap &m) {
             GDataMap other;
             BuildShaped(other, 3);
             AddShaped(other, 0x51515151u, 4);
             Bytes b = Flat(other);
             ASSERT_TRUE(m.SetBufferChecked(b.data(), b.size()));
         }},
        {"set from damaged bytes",
         [](GDataMap &m) {
             Bytes b = Flat(m);
             Put32(b, 0, uint32_t(b.size() + 1));
             EXPECT_FALSE(m.SetBufferChecked(b.data(), b.size()));
         }},
        {"emptied and built again",
         [](GDataMap &m) {
             m.Init();
             BuildShaped(m, 4);
         }},
    };
    for (size_t n = 1; n <= 9; ++n)
        for (const Mutation &c : mutations) {
            GDataMap m;
            BuildShaped(m, n);
            std::string what = std::string(c.name) + ", " + std::to_string(n) + " records";
            ExpectFieldsAgree(m, what + ", before"); // searched again and again
            GDataMap sibling;
            BuildShaped(sibling, n);
            // A miss makes the index and hands nothing out, so copies take the index along.
            GVoidAttrib probe;
            ASSERT_FALSE(sibling.FindAttrib(&probe, 0x7a7a7a7au, SearchById));
            c.apply(sibling);
            GDataMap copy(sibling);
            GDataMap assigned;
            AddShaped(assigned, 1, 2);
            assigned = sibling;
            ExpectFieldsAgree(copy, what + ", its copy");
            ExpectFieldsAgree(assigned, what + ", assigned");
            ExpectFieldsAgree(sibling, what);
        }
}

// An add that finds no memory for a larger block leaves the map, and what its index answers,
// as they were; the next add that finds memory moves the records and the answers follow.
TEST(MapIndex, AFailedAddKeepsTheAnswersTrue) {
    KIV_SKIP_UNDER_SANITIZER();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        GDataMap m;
        BuildShaped(m, 6);
        ExpectFieldsAgree(m, "before");
        GDataMap indexed;
        BuildShaped(indexed, 6);
        GVoidAttrib probe;
        if (!indexed.FindAttrib(&probe, IdOf(5), SearchById))
            _exit(10);
        const unsigned long kBig = 64ul << 20;
        std::vector<unsigned char> bytes(kBig, 7);
        if (!LimitAddressSpaceTo(kBig / 2))
            _exit(11);
        GArrayAttrib big(bytes.data(), 1, kBig, true);
        big.id = Id2Int("BIG ");
        if (indexed.AddAttrib(big))
            _exit(12);
        ExpectFieldsAgree(indexed, "after the failed add");
        AddShaped(indexed, 0x4e455721u, 1);
        ExpectFieldsAgree(indexed, "after an add that found memory");
        _exit(::testing::Test::HasFailure() ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10 no index, 11 limit, 12 add accepted, 13 answers wrong after the failure";
}

} // namespace
