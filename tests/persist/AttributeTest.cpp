//===- tests/persist/AttributeTest.cpp - The attribute classes ------------===//
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "kiv/persist/GArrayAttrib.h"
#include "kiv/persist/GDataMap.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GDoubleAttrib.h"
#include "kiv/persist/GFloatAttrib.h"
#include "kiv/persist/GIdAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/GString.h"
#include "tests/persist/PersistTestSupport.h"

using namespace persist_test;

namespace {

// The first character comes from the lowest byte, so 0x20544E49 unpacks to "INT ". Building the
// string from four characters gives it a length of exactly four, which keeps the padding blanks in
// tags such as "STR " and " ID ".
std::string Tag(uint32_t t) {
    return std::string{char(t), char(t >> 8), char(t >> 16), char(t >> 24)};
}

// What the map stores for an attribute: the payload bytes of its one record.
Bytes StoredPayload(GAttribute &a) {
    // The map lives just for this call. AddAttrib runs the attribute's Set, so a is changed on
    // return: its id is overwritten, and its data, elementSize and count describe the payload.
    // Callers that check those fields must do so after this call.
    GDataMap map;
    a.id = Id2Int("test");
    EXPECT_TRUE(map.AddAttrib(a));
    // A void attribute loads a record of another class without interpreting it, so the bytes come
    // back raw.
    GVoidAttrib v;
    EXPECT_TRUE(map.FindAttrib(&v, Id2Int("test"), SearchById));
    // v.data points into the map, so the bytes have to be copied out before the map is destroyed
    // at the closing brace. The length is element size times count: a double gives 8 * 1, the text
    // "abc" gives 1 * 4.
    return Of(v.data, static_cast<unsigned long>(v.elementSize) * v.count);
}

} // namespace

// Runs the same checks over the nine attribute classes through the base class: first the state
// after construction, then the state of what Replicate returns. A new attribute class needs a row
// here with its four-character tag.
TEST(Attribute, FreshObjectsCarryTheirTagAndNothingElse) {
    // A factory instead of a finished object gives each row a fresh instance, which the loop then
    // owns and deletes.
    struct Case {
        std::function<GAttribute *()> make;
        const char *tag;
    };
    const Case cases[] = {
        {[] { return new GVoidAttrib; }, "VOID"},
        {[] { return new GIntAttrib; }, "INT "},
        {[] { return new GUIntAttrib; }, "UINT"},
        {[] { return new GFloatAttrib; }, "FLOT"},
        {[] { return new GDoubleAttrib; }, "DOUB"},
        {[] { return new GStringAttrib; }, "STR "},
        {[] { return new GIdAttrib; }, " ID "},
        {[] { return new GArrayAttrib(nullptr, 0, 0, true); }, "ARRY"},
        {[] { return new GDataMapAttrib; }, "DMAP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::unique_ptr<GAttribute> a(c.make());
        EXPECT_EQ(Tag(a->type), c.tag);
        EXPECT_EQ(a->id, 0u);
        EXPECT_EQ(a->elementSize, 0);
        EXPECT_EQ(a->count, 0u);
        // With no payload, Size is just the 18-byte record header: id 4, type 4, elementSize 1,
        // count 4, dataOffset 4 and the borrowed byte.
        EXPECT_EQ(a->Size(), 18u);

        // The id is made nonzero first, so a Replicate that copied it would show up as 77 instead
        // of 0 below.
        a->id = 77;
        // Replicate hands back a new object that the caller has to delete; the cast brings it to
        // GAttribute so that the unique_ptr can do so.
        std::unique_ptr<GAttribute> blank(static_cast<GAttribute *>(a->Replicate()));
        ASSERT_NE(blank, nullptr);
        // typeid applied to a reference of a polymorphic class yields the class of the object
        // itself. Applied to the pointers it would compare GAttribute * with GAttribute *, which
        // matches for any pair.
        GAttribute &made = *blank, &original = *a;
        EXPECT_EQ(typeid(made), typeid(original));
        EXPECT_EQ(Tag(blank->type), c.tag);
        EXPECT_EQ(blank->id, 0u) << "nothing is copied into the replica";
        EXPECT_EQ(blank->count, 0u);
        // The array's replica starts out borrowed, while the replicas of the other eight classes
        // do not.
        EXPECT_TRUE(blank->borrowed == (typeid(original) == typeid(GArrayAttrib)));
    }
}

// Pins the stored form of each value type. Numbers go in with the lowest byte first, so changing
// any of these encodings would make maps that are already stored read back differently.
TEST(Attribute, PayloadEncodings) {
    GIntAttrib i;
    i.value = -2;
    // Two's complement: -2 is 0xFFFFFFFE, stored from its low end.
    EXPECT_EQ(StoredPayload(i), Hex("FE FF FF FF"));
    GUIntAttrib u;
    u.value = 0x80000001u;
    EXPECT_EQ(StoredPayload(u), Hex("01 00 00 80"));
    GFloatAttrib f;
    f.value = 2.5f;
    // 2.5f has the IEEE single bit pattern 0x40200000, and -2.5 further down has the double
    // pattern 0xC004000000000000.
    EXPECT_EQ(StoredPayload(f), Hex("00 00 20 40"));
    GDoubleAttrib d;
    d.value = -2.5;
    EXPECT_EQ(StoredPayload(d), Hex("00 00 00 00 00 00 04 C0"));
    GStringAttrib s;
    // value is a plain unsigned char pointer, hence the casts on the literal. The attribute holds
    // the pointer, not a copy, and the literal must not be written through it.
    s.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abc"));
    EXPECT_EQ(StoredPayload(s), Hex("61 62 63 00"));
    EXPECT_EQ(s.elementSize, 1);
    // The terminating zero belongs to the payload, so three letters count as 4.
    EXPECT_EQ(s.count, 4u);
    GIdAttrib g;
    g.value = SampleId();
    EXPECT_EQ(StoredPayload(g), Hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"));
    // After Set, data points at storedId, the 16-byte encoded form kept inside the attribute, and
    // not at value.
    EXPECT_EQ(g.data, g.storedId);
    unsigned char raw[6] = {1, 2, 3, 4, 5, 6};
    // Arguments are the elements, their size, their count and the borrowed flag: three elements of
    // 2 bytes give a 6-byte payload.
    GArrayAttrib a(raw, 2, 3, true);
    EXPECT_EQ(StoredPayload(a), Hex("01 02 03 04 05 06"));
    GDataMapAttrib m;
    // A nested map is stored as its whole flat buffer. An empty one is the bare 8-byte header:
    // used size 8, then record count 0.
    EXPECT_EQ(StoredPayload(m), Hex("08 00 00 00 00 00 00 00"));
    EXPECT_EQ(m.elementSize, 1);
    EXPECT_EQ(m.count, 8u);
}

// Stores four attributes and loads them into fresh objects. All four are added before the first
// search, so the earlier records have already been shifted by the growing offset table when they
// are read.
TEST(Attribute, ValuesComeBackFromTheMap) {
    GDataMap map;
    GIntAttrib i;
    // This is the record's identifier, chosen by the user of the map. It is separate from the type
    // tag "INT ", which differs in case, and the searches below go by identifier.
    i.id = Id2Int("int ");
    i.value = -7;
    GUIntAttrib u;
    u.id = Id2Int("uint");
    u.value = 0xFFFFFFFFu;
    GDoubleAttrib d;
    d.id = Id2Int("doub");
    // 1e300 is far beyond the range of a float, so a detour through single precision would come
    // back as infinity.
    d.value = 1e300;
    GIdAttrib g;
    g.id = Id2Int("id  ");
    g.value = SampleId();
    // The element type is spelled out because a braced list of pointers to four different classes
    // has no common type to deduce.
    for (GAttribute *a : std::initializer_list<GAttribute *>{&i, &u, &d, &g})
        ASSERT_TRUE(map.AddAttrib(*a));
    GIntAttrib i2;
    GUIntAttrib u2;
    GDoubleAttrib d2;
    GIdAttrib g2;
    ASSERT_TRUE(map.FindAttrib(&i2, Id2Int("int "), SearchById));
    ASSERT_TRUE(map.FindAttrib(&u2, Id2Int("uint"), SearchById));
    ASSERT_TRUE(map.FindAttrib(&d2, Id2Int("doub"), SearchById));
    ASSERT_TRUE(map.FindAttrib(&g2, Id2Int("id  "), SearchById));
    EXPECT_EQ(i2.value, -7);
    EXPECT_EQ(u2.value, 0xFFFFFFFFu);
    EXPECT_EQ(d2.value, 1e300);
    EXPECT_TRUE(g2.value == SampleId());
}

// A loaded attribute reads only what the payload holds.
TEST(Attribute, ResetRefusesAPayloadTooSmallForTheValue) {
    // One byte is too short for the 4-byte integers and float, the 8-byte double and the 16-byte
    // id. For the string the length is fine, but 0x41 is not the zero that must end it.
    unsigned char byte[1] = {0x41};
    struct Case {
        const char *what;
        GAttribute *a;
    };
    GIntAttrib i;
    GUIntAttrib u;
    GFloatAttrib f;
    GDoubleAttrib d;
    GIdAttrib g;
    GStringAttrib s;
    const Case cases[] = {{"INT ", &i}, {"UINT", &u}, {"FLOT", &f},
                          {"DOUB", &d}, {" ID ", &g}, {"STR  without a zero", &s}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // These are the fields a map fills in when it loads a record; setting them by hand tests
        // Reset without a map.
        c.a->data = byte;
        c.a->elementSize = 1;
        c.a->count = 1;
        EXPECT_FALSE(c.a->Reset());
    }
    // count is still 1 from the loop, so the payload is 1 * 8 bytes. The integer takes the first
    // four, 01 00 00 00, and ignores the rest.
    unsigned char eight[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    i.data = eight;
    i.elementSize = 8;
    EXPECT_TRUE(i.Reset()) << "a larger payload is read from its start";
    EXPECT_EQ(i.value, 1);
}

// Feeds text to operator<< and checks both the answer and the value left behind. The two can
// disagree on purpose: a refused text may still have changed the value, depending on the class.
TEST(Attribute, TextIn) {
    struct Case {
        const char *text;
        std::function<GAttribute *()> make;
        bool accepted;
        std::function<bool(GAttribute &)> holds;
        const char *what;
    };
    // The inner lambda captures v by value because it is called long after intIs has returned; a
    // reference would dangle. The three helpers below follow the same pattern.
    auto intIs = [](int32_t v) {
        return [v](GAttribute &a) { return static_cast<GIntAttrib &>(a).value == v; };
    };
    auto uintIs = [](uint32_t v) {
        return [v](GAttribute &a) { return static_cast<GUIntAttrib &>(a).value == v; };
    };
    auto floatIs = [](float v) {
        return [v](GAttribute &a) { return static_cast<GFloatAttrib &>(a).value == v; };
    };
    auto doubleIs = [](double v) {
        return [v](GAttribute &a) { return static_cast<GDoubleAttrib &>(a).value == v; };
    };
    // Starting from 99 tells "set to zero" apart from "not touched". For GIntAttrib a refused
    // "abc" leaves 0, while for GUIntAttrib a refused "x1" leaves the 99.
    auto newInt = [] {
        auto *a = new GIntAttrib;
        a->value = 99;
        return static_cast<GAttribute *>(a);
    };
    auto newUInt = [] {
        auto *a = new GUIntAttrib;
        a->value = 99;
        return static_cast<GAttribute *>(a);
    };
    auto newFloat = [] { return static_cast<GAttribute *>(new GFloatAttrib); };
    auto newDouble = [] { return static_cast<GAttribute *>(new GDoubleAttrib); };
    // For the signed and floating classes a result of zero is ambiguous, so it is accepted when
    // the text starts with a digit: "0" passes, "-0", ".0" and "abc" do not, and "-7" passes
    // because it is not zero. The unsigned class wants a digit in front in any case, which is why
    // "-1" is refused instead of wrapping around.
    const Case cases[] = {
        {"0", newInt, true, intIs(0), "zero from a digit"},
        {"abc", newInt, false, intIs(0), "zero from no digit"},
        {"-7", newInt, true, intIs(-7), "below zero"},
        {"42xyz", newInt, true, intIs(42), "the leading number"},
        {"-0", newInt, false, intIs(0), "a zero that does not start with a digit"},
        {"12", newUInt, true, uintIs(12), ""},
        {"4294967295", newUInt, true, uintIs(0xFFFFFFFFu), "the top of the range"},
        {"x1", newUInt, false, uintIs(99), "refused, value left alone"},
        {"-1", newUInt, false, uintIs(99), "a sign is not a digit"},
        {"2.5", newFloat, true, floatIs(2.5f), ""},
        {"-2.5", newFloat, true, floatIs(-2.5f), ""},
        {"0.0", newFloat, true, floatIs(0.0f), ""},
        {".0", newFloat, false, floatIs(0.0f), "zero without a leading digit"},
        {"2.5", newDouble, true, doubleIs(2.5), ""},
        {"-2.5", newDouble, true, doubleIs(-2.5), ""},
        {"0", newDouble, true, doubleIs(0.0), ""},
        {"zero", newDouble, false, doubleIs(0.0), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.what);
        std::unique_ptr<GAttribute> a(c.make());
        GString text(c.text);
        EXPECT_EQ(*a << text, c.accepted);
        EXPECT_TRUE(c.holds(*a));
        EXPECT_STREQ(text.c_str(), c.text) << "the text is left as it was";
    }

    GStringAttrib s;
    GString empty;
    // An empty text is refused by the string class, too.
    EXPECT_FALSE(s << empty);
    GString word("word");
    ASSERT_TRUE(s << word);
    // No copy is made, so the GString has to outlive the attribute's use of value.
    EXPECT_EQ(s.value, static_cast<unsigned char *>(word)) << "points at the string's own text";

    GIdAttrib g;
    GString anything("x");
    // For an id, the answer alone is checked: even "x" is met with true.
    EXPECT_TRUE(g << anything);
}

// Covers operator>>, which writes the value as text. The numbers and the string go into one
// GString to show that each call appends to what is there and does not replace it.
TEST(Attribute, TextOut) {
    GIntAttrib i;
    i.value = -7;
    GUIntAttrib u;
    u.value = 0xFFFFFFFFu;
    GFloatAttrib f;
    f.value = 2.5f;
    GDoubleAttrib d;
    d.value = 0.5;
    GStringAttrib s;
    s.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abc"));
    GString text;
    EXPECT_TRUE(i >> text);
    EXPECT_TRUE(u >> text);
    EXPECT_TRUE(f >> text);
    EXPECT_TRUE(d >> text);
    EXPECT_TRUE(s >> text);
    // The pieces in order are "-7", "4294967295", "2.5", "0.5" and "abc", with no separator
    // between them.
    EXPECT_STREQ(text.c_str(), "-742949672952.50.5abc");

    GIdAttrib g;
    g.value = SampleId();
    GString idText, expected;
    EXPECT_TRUE(g >> idText);
    // The expected text comes from GString's own output of the same id, so the test demands that
    // the two agree without fixing the format here.
    expected << SampleId();
    EXPECT_STREQ(idText.c_str(), expected.c_str());

    GVoidAttrib v;
    GString untouched("x");
    // A void attribute has no text form: both directions answer false and leave the string alone.
    EXPECT_FALSE(v >> untouched);
    EXPECT_FALSE(v << untouched);
    EXPECT_STREQ(untouched.c_str(), "x");
}

// Runs the six operators on each pair, because a result cannot be derived from the others: several
// pairs answer false to both == and !=.
TEST(Attribute, Comparisons) {
    // Results of ==, !=, <=, >=, <, > with the first operand on the left.
    struct Case {
        const char *what;
        // The operands are held by the common base class, which allows pairs of different
        // attribute classes.
        GCompareableClass *left, *right;
        bool eq, ne, le, ge, lt, gt;
    };
    // i3b is a second object with the value of i3, so equality is tested on values and not on one
    // object compared with itself.
    GIntAttrib i3, i5, i3b;
    i3.value = 3;
    i5.value = 5;
    i3b.value = 3;
    GUIntAttrib u5, uTop;
    u5.value = 5;
    // Read as signed, 0x80000000 would be negative and sort below 5; the table expects it above.
    uTop.value = 0x80000000u;
    GFloatAttrib fNaN, f1;
    // NaN is unordered: != is true and the other five are false, even against an ordinary number.
    fNaN.value = std::nanf("");
    f1.value = 1;
    GDoubleAttrib d2, d2b;
    d2.value = 2;
    d2b.value = 2;
    GStringAttrib sA, sA2, sB;
    sA.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abc"));
    sA2.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abc"));
    sB.value = reinterpret_cast<unsigned char *>(const_cast<char *>("abd"));
    GIdAttrib g1, g2;
    g1.value = SampleId();
    g2.value = NULLID;
    GVoidAttrib v1, v2;
    GArrayAttrib a1(nullptr, 0, 0, true), a2(nullptr, 0, 0, true);
    GDataMapAttrib m1, m2;
    // Numbers are ordered only within one class; int against uint is false for all six, !=
    // included. Texts and ids know just equal and different, so <= is false even for equal texts.
    // Text against int answers != with true, yet id against text answers false throughout. Void,
    // array and map attributes count as different even when both are empty.
    const Case cases[] = {
        {"int 3 vs 5", &i3, &i5, false, true, true, false, true, false},
        {"int 3 vs 3", &i3, &i3b, true, false, true, true, false, false},
        {"int vs uint", &i5, &u5, false, false, false, false, false, false},
        {"uint high bit vs 5", &uTop, &u5, false, true, false, true, false, true},
        {"float NaN", &fNaN, &f1, false, true, false, false, false, false},
        {"double equal", &d2, &d2b, true, false, true, true, false, false},
        {"double vs int", &d2, &i3, false, false, false, false, false, false},
        {"text equal", &sA, &sA2, true, false, false, false, false, false},
        {"text differs", &sA, &sB, false, true, false, false, false, false},
        {"text vs int", &sA, &i3, false, true, false, false, false, false},
        {"id differs", &g1, &g2, false, true, false, false, false, false},
        {"id vs text", &g1, &sA, false, false, false, false, false, false},
        {"void", &v1, &v2, false, true, false, false, false, false},
        {"array", &a1, &a2, false, true, false, false, false, false},
        {"map", &m1, &m2, false, true, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GCompareableClass &l = *c.left, &r = *c.right;
        // Calling the operators by member name makes the left operand's class decide. An infix
        // expression could pick another overload.
        EXPECT_EQ(l.operator==(r), c.eq);
        EXPECT_EQ(l.operator!=(r), c.ne);
        EXPECT_EQ(l.operator<=(r), c.le);
        EXPECT_EQ(l.operator>=(r), c.ge);
        EXPECT_EQ(l.operator<(r), c.lt);
        EXPECT_EQ(l.operator>(r), c.gt);
    }
}

// Follows the borrowed flag through Set and a map. With false, Set makes a private copy that the
// attribute owns; with true it keeps pointing at the caller's elements, which must then stay
// alive.
TEST(Attribute, ArrayCopiesWhenNotBorrowed) {
    unsigned char source[4] = {1, 2, 3, 4};
    GArrayAttrib copied(source, 2, 2, false);
    ASSERT_TRUE(copied.Set());
    EXPECT_NE(copied.data, source);
    EXPECT_FALSE(copied.borrowed);
    EXPECT_EQ(Of(copied.data, 4), Hex("01 02 03 04"));
    // Changing the source afterwards separates a real copy from a second pointer to the same
    // bytes.
    source[0] = 9;
    EXPECT_EQ(copied.data[0], 1) << "a copy, not a view";
    // The old address is kept but not read or compared: the second Set releases that memory, and
    // the allocator may hand the same address out again.
    unsigned char *first = copied.data;
    ASSERT_TRUE(copied.Set()) << "a second Set copies again (the first copy is released)";
    EXPECT_EQ(Of(copied.data, 4), Hex("01 02 03 04"));
    (void)first;

    GArrayAttrib inPlace(source, 2, 2, true);
    ASSERT_TRUE(inPlace.Set());
    EXPECT_EQ(inPlace.data, source);

    // Element size 4 and count 2 promise 8 bytes, but the pointer is null, so there is nothing to
    // copy and Set has to fail.
    GArrayAttrib nothing(nullptr, 4, 2, false);
    EXPECT_FALSE(nothing.Set()) << "elements promised but none given";

    GDataMap map;
    copied.id = Id2Int("arry");
    ASSERT_TRUE(map.AddAttrib(copied));
    // Built as not borrowed so that the change is visible. Loading points data into the map's
    // buffer, and the flag must turn true, or the attribute would treat the map's memory as its
    // own copy.
    GArrayAttrib loaded(nullptr, 0, 0, false);
    ASSERT_TRUE(map.FindAttrib(&loaded, Id2Int("arry"), SearchById));
    EXPECT_TRUE(loaded.borrowed);
    EXPECT_EQ(loaded.elementSize, 2);
    EXPECT_EQ(loaded.count, 2u);
    EXPECT_EQ(Of(loaded.data, 4), Hex("01 02 03 04"));
}
