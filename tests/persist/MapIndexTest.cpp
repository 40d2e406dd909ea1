//===- tests/persist/MapIndexTest.cpp - Searches by id agree with a plain scan, always -===//
// A map searched again and again keeps an index of its identifiers past its flat bytes. Each
// case drives a map through one kind of change after the index is made and checks every
// search against a model: the first record with the id is found, with its payload, and the id
// cursor ends on it (at 0 after a miss), whatever the order of the searches.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "tests/persist/PersistTestSupport.h"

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

} // namespace
