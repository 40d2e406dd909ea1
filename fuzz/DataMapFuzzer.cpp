//===- fuzz/DataMapFuzzer.cpp - Arbitrary bytes handed to a data map -------===//
// The bytes go in through SetBufferChecked; then every search mode runs, every record is read
// by every attribute class (nested maps explored the same way), and what was read is added to
// a copy, which must stay a sound map.
//===----------------------------------------------------------------------===//
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "kiv/persist/FlatCheck.h"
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
#include "kiv/platform/TextFunctions.h"

namespace {

bool Sound(GDataMap &m) {
    return CheckDataMap(m.GetBuffer(), m.GetBufferSize(), nullptr);
}

// Touches every byte a loaded attribute claims, so a payload outside the buffer shows.
unsigned Touch(const GAttribute &a) {
    unsigned sum = 0;
    for (unsigned long i = 0; i < static_cast<unsigned long>(a.elementSize) * a.count; ++i)
        sum += a.data[i];
    return sum;
}

void Explore(GDataMap &map, unsigned depth);

// Reads the record at pos with one attribute class and adds what came out to copy.
template <class A> void ReadAndAdd(GDataMap &map, unsigned long pos, GDataMap &copy, A &a) {
    if (!map.FindAttrib(&a, pos, SearchByIndex))
        return;
    Touch(a);
    copy.AddAttrib(a);
    KIV_FUZZ_CHECK(Sound(copy));
}

void ReadEveryWay(GDataMap &map, unsigned long pos, GDataMap &copy, unsigned depth) {
    GVoidAttrib v;
    ReadAndAdd(map, pos, copy, v);
    GIntAttrib i;
    ReadAndAdd(map, pos, copy, i);
    GUIntAttrib u;
    ReadAndAdd(map, pos, copy, u);
    GFloatAttrib f;
    ReadAndAdd(map, pos, copy, f);
    GDoubleAttrib d;
    ReadAndAdd(map, pos, copy, d);
    GIdAttrib g;
    ReadAndAdd(map, pos, copy, g);
    GStringAttrib s;
    if (map.FindAttrib(&s, pos, SearchByIndex)) {
        KIV_FUZZ_CHECK(StrLen(s.value) < static_cast<unsigned long>(s.elementSize) * s.count);
        copy.AddAttrib(s);
        KIV_FUZZ_CHECK(Sound(copy));
    }
    GArrayAttrib raw(nullptr, 0, 0, false);
    if (map.FindAttrib(&raw, pos, SearchByIndex)) {
        Touch(raw);
        raw.borrowed = false; // added back, it takes a copy of the map's bytes
        copy.AddAttrib(raw);
        KIV_FUZZ_CHECK(Sound(copy));
    }
    GDataMapAttrib nested;
    if (map.FindAttrib(&nested, pos, SearchByIndex)) {
        KIV_FUZZ_CHECK(Sound(nested.value));
        Explore(nested.value, depth + 1);
        copy.AddAttrib(nested);
        KIV_FUZZ_CHECK(Sound(copy));
    }
}

void Explore(GDataMap &map, unsigned depth) {
    unsigned long n = map.GetNumAttributes();
    GDataMap copy(map), keyed(map);
    for (unsigned long pos = 0; pos < n; ++pos) {
        GVoidAttrib header;
        KIV_FUZZ_CHECK(map.FindAttrib(&header, pos, SearchByIndex));
        Touch(header);
        for (int mode = SearchById; mode <= SearchByIndex + 1; ++mode) {
            unsigned long key = mode <= SearchByIdCursor     ? header.id
                                : mode <= SearchByTypeCursor ? header.type
                                                             : pos;
            GVoidAttrib found;
            bool hit = map.FindAttrib(&found, key, GDataMapSearchType(mode));
            KIV_FUZZ_CHECK(hit == (mode <= SearchByIndex));
            map.FindAttrib(key, GDataMapSearchType(mode));
        }
        keyed.GetSearchList().Insert(header.id);
        ReadEveryWay(map, pos, copy, depth);
    }
    GVoidAttrib past;
    KIV_FUZZ_CHECK(!map.FindAttrib(&past, n, SearchByIndex));
    KIV_FUZZ_CHECK(keyed == map);
    GDataMap again;
    again = copy;
    KIV_FUZZ_CHECK(again.GetBufferSize() == copy.GetBufferSize());
    KIV_FUZZ_CHECK(std::memcmp(again.GetBuffer(), copy.GetBuffer(), copy.GetBufferSize()) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    GDataMap map;
    GFlaw flaw;
    bool taken = map.SetBufferChecked(data, size, &flaw);
    KIV_FUZZ_CHECK(taken == CheckDataMap(data, size, nullptr));
    KIV_FUZZ_CHECK(taken != flaw.Found());
    KIV_FUZZ_CHECK(Sound(map));
    if (taken) {
        KIV_FUZZ_CHECK(map.GetBufferSize() == size);
        KIV_FUZZ_CHECK(std::memcmp(map.GetBuffer(), data, size) == 0);
    } else {
        KIV_FUZZ_CHECK(map.GetNumAttributes() == 0 && map.GetBufferSize() == 8);
        KIV_FUZZ_CHECK(flaw.offset <= size); // at the end when something is missing there
    }
    Explore(map, 0);
    return 0;
}
