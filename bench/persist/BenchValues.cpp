//===- bench/persist/BenchValues.cpp - The seven values of a component entry, three ways -===//
#include "bench/persist/BenchValues.h"

#include <cstring>

#include "kiv/persist/GIdAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GRepositoryFileHeader.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/reGComponent.h"

namespace bench {

// The position decides the type in all the builders and readers: 0 is an integer, 3 a GId and the
// other five are texts. A change of order has to be made in each of them.
const uint32_t kIds[7] = {Id2Int("TYPE"), Id2Int("PATH"), Id2Int("MIME"), Id2Int("COMP"),
                          Id2Int("FRNM"), Id2Int("VRID"), Id2Int("MDNM")};
const char *const kFriendly = "Component 17";
const char *const kVersion = "1.0";
const char *const kImage = "/usr/lib/kiv/addons/component-17.so";

// Only the first word varies, so different n give different ids, and the readers add just that
// word.
GId ComponentId(uint32_t n) {
    return GId{{n, 0x81e811d1, 0xbcdc0000, 0xb4308be9}};
}

std::vector<unsigned char> RepositoryImage(unsigned long n) {
    // Keeps 16 zeroed bytes free for the header, so the entries can be appended right behind it.
    std::vector<unsigned char> image(16);
    for (unsigned long i = 0; i < n; ++i) {
        reGComponent c;
        c.componentId = ComponentId(uint32_t(i));
        std::string friendly = "Component " + std::to_string(i);
        std::string path = "/usr/lib/kiv/addons/component-" + std::to_string(i) + ".so";
        // The text pointers borrow from friendly and path, which end with this pass of the loop,
        // so the entry's bytes are copied into the image before that.
        c.frnmText = reinterpret_cast<unsigned char *>(friendly.data());
        c.vridText = reinterpret_cast<unsigned char *>(const_cast<char *>("1.0"));
        c.mdnmText = reinterpret_cast<unsigned char *>(path.data());
        c.Reset();
        image.insert(image.end(), c.GetBuffer(), c.GetBuffer() + c.GetBufferSize());
    }
    GRepositoryFileHeader h{Id2Int("SUPP"), 16, uint32_t(n), 16};
    // Written last through a fresh data(), since the inserts above may have moved the vector's
    // storage.
    std::memcpy(image.data(), &h, sizeof h);
    return image;
}

void BuildMap(GDataMap &map) {
    GIntAttrib type;
    type.id = kIds[0];
    type.value = 1;
    map.AddAttrib(type);
    const char *texts[2] = {"", ""};
    for (int i = 0; i < 2; ++i) {
        GStringAttrib s;
        s.id = kIds[1 + i];
        s.value = reinterpret_cast<unsigned char *>(const_cast<char *>(texts[i]));
        map.AddAttrib(s);
    }
    GIdAttrib comp;
    comp.id = kIds[3];
    comp.value = ComponentId(17);
    map.AddAttrib(comp);
    const char *more[3] = {kFriendly, kVersion, kImage};
    for (int i = 0; i < 3; ++i) {
        GStringAttrib s;
        s.id = kIds[4 + i];
        s.value = reinterpret_cast<unsigned char *>(const_cast<char *>(more[i]));
        map.AddAttrib(s);
    }
}

HashMap BuildHashMap() {
    HashMap m;
    // The explicit int32_t picks the variant's alternative; std::get in ReadHashMap throws if
    // another one is held.
    m.emplace(kIds[0], int32_t(1));
    m.emplace(kIds[1], std::string());
    m.emplace(kIds[2], std::string());
    m.emplace(kIds[3], ComponentId(17));
    m.emplace(kIds[4], std::string(kFriendly));
    m.emplace(kIds[5], std::string(kVersion));
    m.emplace(kIds[6], std::string(kImage));
    return m;
}

// Each record found adds to the sum and a missing one adds nothing, so a lost record shows up as a
// smaller sum and not as a failure.
uint64_t ReadMap(GDataMap &map) {
    uint64_t sum = 0;
    GIntAttrib type;
    if (map.FindAttrib(&type, kIds[0], SearchByIdCursor))
        sum += static_cast<uint64_t>(type.value);
    GIdAttrib comp;
    if (map.FindAttrib(&comp, kIds[3], SearchByIdCursor))
        sum += comp.value.words[0];
    // The positions of the five texts; 0 and 3 were read above with their own types.
    for (int i : {1, 2, 4, 5, 6}) {
        GStringAttrib s;
        if (map.FindAttrib(&s, kIds[i], SearchByIdCursor))
            sum += s.value[0] + s.count;
    }
    return sum;
}

uint64_t ReadHashMap(const HashMap &map) {
    uint64_t sum = 0;
    auto type = map.find(kIds[0]);
    if (type != map.end())
        sum += static_cast<uint64_t>(std::get<int32_t>(type->second));
    auto comp = map.find(kIds[3]);
    if (comp != map.end())
        sum += std::get<GId>(comp->second).words[0];
    for (int i : {1, 2, 4, 5, 6}) {
        auto it = map.find(kIds[i]);
        if (it != map.end()) {
            const std::string &s = std::get<std::string>(it->second);
            // The + 1 stands for the terminating zero. For "1.0" this adds 49 for the character
            // '1' and 3 + 1 for the length, 53 in all.
            sum += static_cast<unsigned char>(s.c_str()[0]) + s.size() + 1;
        }
    }
    return sum;
}

} // namespace bench
