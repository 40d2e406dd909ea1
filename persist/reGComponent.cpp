//===- persist/reGComponent.cpp - The repository entry of a component ---------===//
#include "kiv/persist/reGComponent.h"

#include <string>

#include "kiv/persist/GIdAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/TextFunctions.h"

namespace {

unsigned char emptyText[1] = {0};

// A text member that points into the map's storage would be left behind when a record added
// before it moves the storage; it is written from a copy and pointed at its record afterwards.
struct HeldText {
    unsigned char *&member;
    std::string copy;
    bool inMap;
};

} // namespace

reGComponent::reGComponent()
    : componentId(NULLID), frnmText(emptyText), vridText(emptyText), mdnmText(emptyText) {
    GetSearchList().Insert(Id2Int("COMP"));
}

reGComponent::~reGComponent() {}

bool reGComponent::Reset() {
    HeldText texts[3] = {{frnmText, {}, false}, {vridText, {}, false}, {mdnmText, {}, false}};
    const uint32_t ids[3] = {Id2Int("FRNM"), Id2Int("VRID"), Id2Int("MDNM")};
    for (HeldText &t : texts) {
        if (t.member && Holds(t.member, StrLen(t.member) + 1)) {
            t.copy = reinterpret_cast<const char *>(t.member);
            t.member = reinterpret_cast<unsigned char *>(t.copy.data());
            t.inMap = true;
        }
    }

    type = 1;
    bool all = GRepositoryEntry::Reset();
    GIdAttrib comp;
    comp.id = Id2Int("COMP");
    comp.value = componentId;
    all = AddAttrib(comp) && all;
    for (int i = 0; i < 3; ++i) {
        GStringAttrib text;
        text.id = ids[i];
        text.value = texts[i].member;
        all = AddAttrib(text) && all;
    }

    // Back into the map: the record that now holds the same text (replaced in place, or the
    // one appended after it).
    for (int i = 0; i < 3; ++i) {
        if (!texts[i].inMap)
            continue;
        texts[i].member = emptyText;
        for (unsigned long pos = 0; pos < GetNumAttributes(); ++pos) {
            GVoidAttrib record;
            if (!FindAttrib(&record, pos, SearchByIndex) || record.id != ids[i])
                continue;
            GStringAttrib stored;
            if (FindAttrib(&stored, pos, SearchByIndex) &&
                texts[i].copy == reinterpret_cast<const char *>(stored.value)) {
                texts[i].member = stored.value;
                break;
            }
        }
    }
    return all;
}

bool reGComponent::Set() {
    bool all = GRepositoryEntry::Set();
    GIdAttrib comp;
    bool hasComp = FindAttrib(&comp, Id2Int("COMP"), SearchByIdCursor);
    componentId = hasComp ? comp.value : NULLID;
    unsigned char **members[3] = {&frnmText, &vridText, &mdnmText};
    const char *ids[3] = {"FRNM", "VRID", "MDNM"};
    for (int i = 0; i < 3; ++i) {
        GStringAttrib text;
        bool found = FindAttrib(&text, Id2Int(ids[i]), SearchByIdCursor);
        *members[i] = found ? text.value : emptyText;
        all = all && found;
    }
    return all && hasComp;
}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): the entry's assignment copes with itself
reGComponent &reGComponent::operator=(reGComponent &other) {
    GRepositoryEntry::operator=(other);
    return *this;
}
