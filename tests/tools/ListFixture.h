//===- tests/tools/ListFixture.h - Repository files of odd but sound entries -*- C++ -*-===//
// Entries written record by record, so a listing can be shown what registration never
// writes: records missing, twice, of another type or too short for what they name.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace listfixture {

using Bytes = std::vector<unsigned char>;

inline void Put32(Bytes &b, size_t at, uint32_t v) {
    for (unsigned i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

inline uint32_t Tag(const char (&t)[5]) {
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

struct Record {
    uint32_t id, type;
    std::string payload; // may hold zeros
};

inline Record Text(const char (&id)[5], const std::string &text) {
    return {Tag(id), Tag("STR "), text + std::string(1, '\0')};
}
inline Record Int(const char (&id)[5], uint32_t v) {
    std::string p(4, '\0');
    for (unsigned i = 0; i < 4; ++i)
        p[i] = char(uint8_t(v >> (8 * i)));
    return {Tag(id), Tag("INT "), p};
}
inline Record Comp(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    std::string p;
    for (uint32_t w : {a, b, c, d})
        for (unsigned i = 0; i < 4; ++i)
            p += char(uint8_t(w >> (8 * i)));
    return {Tag("COMP"), Tag(" ID "), p};
}

// One map in the flat form AddAttrib builds: the header, the offset table, the records.
inline Bytes Map(const std::vector<Record> &records) {
    size_t size = 8 + 4 * records.size();
    for (const Record &r : records)
        size += 18 + r.payload.size();
    Bytes m(size, 0);
    Put32(m, 0, uint32_t(size));
    Put32(m, 4, uint32_t(records.size()));
    size_t at = 8 + 4 * records.size();
    for (size_t i = 0; i < records.size(); ++i) {
        const Record &r = records[i];
        Put32(m, 8 + 4 * i, uint32_t(at));
        Put32(m, at, r.id);
        Put32(m, at + 4, r.type);
        m[at + 8] = 1; // element size
        Put32(m, at + 9, uint32_t(r.payload.size()));
        Put32(m, at + 13, uint32_t(at + 18));
        m[at + 17] = 0;
        for (size_t k = 0; k < r.payload.size(); ++k)
            m[at + 18 + k] = uint8_t(r.payload[k]);
        at += 18 + r.payload.size();
    }
    return m;
}

inline Bytes File(const std::vector<Bytes> &entries) {
    Bytes f(16, 0);
    Put32(f, 0, Tag("SUPP"));
    Put32(f, 4, 16);
    Put32(f, 8, uint32_t(entries.size()));
    Put32(f, 12, 16);
    for (const Bytes &e : entries)
        f.insert(f.end(), e.begin(), e.end());
    return f;
}

// A component entry as registration writes it.
inline Bytes Component(uint32_t n, const std::string &friendly, const std::string &image) {
    return Map({Int("TYPE", 1), Text("PATH", ""), Text("MIME", ""),
                Comp(n, 0x81e811d1, 0xbcdc0000, 0xb4308be9), Text("FRNM", friendly),
                Text("VRID", "1.0"), Text("MDNM", image)});
}

// Entries of every odd kind, in a folder holding present.so (a file) and a-folder (a folder).
inline Bytes OddEntries() {
    const uint32_t kRaw = Tag("RAW ");
    return File({
        Component(0, "present", "present.so"),
        Component(1, "gone 1", "gone/away/one.so"),
        Component(2, "gone 2", "gone/away/two.so"),
        Component(3, "present again", "present.so"),
        Component(4, "under a file", "present.so/x.so"),
        Component(5, "a folder", "a-folder"),
        Component(6, "bare name", "nothere.so"),
        Component(7, "in the folder", "a-folder/missing.so"),
        Component(8, "back in gone", "gone/away/three.so"),
        Map({}),
        Map({{Tag("TYPE"), kRaw, std::string("\x02\x00", 2)}, Text("FRNM", "short type")}),
        Map({Int("TYPE", 1), {Tag("FRNM"), kRaw, "abcd"}, Text("MDNM", "")}),
        Map({Int("TYPE", 2), {Tag("COMP"), kRaw, "12345678"}, Text("VRID", "short id")}),
        Map({Text("FRNM", "first"), Text("FRNM", "second"), Int("TYPE", 0xffffffffu)}),
        Map({Int("TYPE", 1), Text("FRNM", "quote \" and \\ backslash"),
             Text("VRID", "bell \x07 esc \x1b tab \t"),
             Text("MDNM", "caf\xc3\xa9 \xe2\x80\xae.so")}),
        Map({{Tag("PATH"), kRaw, "xy"}, {Tag("MIME"), kRaw, ""}, Text("MDNM", "gone/x.so")}),
        Map({{Tag("TYPE"), kRaw, std::string("\x05\x00\x00\x00\x09\x09\x09\x09", 8)},
             {Tag("MDNM"), kRaw, std::string("ab\0cd\0", 6)}}),
        Map({Comp(9, 9, 9, 9), Comp(8, 8, 8, 8), Text("COMP", "not an id")}),
    });
}

} // namespace listfixture
