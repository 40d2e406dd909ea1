//===- tests/core/InterfaceTest.cpp - Reference counting pairs --------------===//
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/core/GInterface.h"

namespace {

// Destructors append their names here, which makes the order of destruction visible. The tests
// share the list, so one that checks it has to clear it first.
std::vector<std::string> destroyed;

// Makes the protected count and parent of the base class readable to the tests.
struct Inner : GBaseInterface {
    ~Inner() override { destroyed.push_back("inner"); }
    uint32_t Count() const { return refCount; }
    GBaseInterface *Parent() const { return parent; }
};

struct Exposed : GInterface {
    Exposed(GBaseInterface *o, GBaseInterface *i) : GInterface(o, i) {}
    ~Exposed() override { destroyed.push_back("exposed"); }
    uint32_t OwnCount() const { return refCount; }
};

TEST(GBaseInterface, CountsUpAndDestroysAtZero) {
    destroyed.clear();
    Inner *obj = new Inner;
    EXPECT_EQ(obj->AddRef(), 1u) << "answers the count before the increase";
    EXPECT_EQ(obj->Count(), 2u);
    EXPECT_EQ(obj->Release(), 1u);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(obj->Release(), 0u);
    EXPECT_EQ(destroyed, std::vector<std::string>{"inner"}) << "no parent: only itself";
}

TEST(GBaseInterface, QueryAnswersOnlyTheBasicInterface) {
    Inner *obj = new Inner;
    void *p = nullptr;
    EXPECT_TRUE(obj->QueryInterface(GId_IGInterface, &p));
    EXPECT_EQ(p, static_cast<GBaseInterface *>(obj));
    EXPECT_EQ(obj->Count(), 2u);
    // The pointer is made non-null first, so the check for null proves that a refused query
    // overwrites it.
    p = obj;
    EXPECT_FALSE(obj->QueryInterface(NULLID, &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(obj->Count(), 2u) << "a refused query adds nothing";
    // Two references are held at this point: the one from construction and the one that the
    // successful query added.
    obj->Release();
    obj->Release();
}

// All counting lands on the inner object: 1 from construction, 2 after AddRef, 3 after the query,
// so three releases are needed. The last one makes the inner object destroy its parent and then
// itself, which is why the test never deletes e.
TEST(GInterface, ForwardsToInnerAndParentGoesFirst) {
    destroyed.clear();
    Inner *inner = new Inner;
    Exposed *e = new Exposed(nullptr, inner);
    EXPECT_EQ(inner->Parent(), e);
    EXPECT_EQ(e->AddRef(), 1u) << "the inner object's previous count";
    EXPECT_EQ(inner->Count(), 2u);
    EXPECT_EQ(e->OwnCount(), 1u) << "the interface's own count is never used";
    void *p = nullptr;
    EXPECT_TRUE(e->QueryInterface(GId_IGInterface, &p));
    EXPECT_EQ(inner->Count(), 3u);
    e->Release();
    e->Release();
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"exposed", "inner"}));
}

// With an outer object set, AddRef, QueryInterface and Release on e all act on the outer object,
// whose count goes 1, 2, 3 and back to 0. The inner object stays at 1 throughout.
TEST(GInterface, OuterTakesEverythingWhenSet) {
    destroyed.clear();
    Inner *outer = new Inner;
    Inner *inner = new Inner;
    Exposed *e = new Exposed(outer, inner);
    EXPECT_EQ(inner->Parent(), e) << "the inner object still gets its parent";
    e->AddRef();
    void *p = nullptr;
    EXPECT_TRUE(e->QueryInterface(GId_IGInterface, &p));
    EXPECT_EQ(p, static_cast<GBaseInterface *>(outer));
    EXPECT_EQ(outer->Count(), 3u);
    EXPECT_EQ(inner->Count(), 1u);
    e->Release();
    e->Release();
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(destroyed, std::vector<std::string>{"inner"}) << "that was the outer object";
    // The outer object is gone by now, so e must not be called any more; the remaining reference
    // is given up on the inner object directly.
    inner->Release(); // takes the exposed interface with it
    EXPECT_EQ(destroyed, (std::vector<std::string>{"inner", "exposed", "inner"}));
}

} // namespace
