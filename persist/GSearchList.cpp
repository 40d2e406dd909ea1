//===- persist/GSearchList.cpp - The key list of a data map -------------------===//
#include "persist/GSearchList.h"

GSearchList::GSearchList() : keys(new Gtl::List<unsigned long>) {}
GSearchList::~GSearchList() { delete keys; }

void GSearchList::Insert(unsigned long id) { keys->Append(id); }

bool GSearchList::Remove(unsigned long index) {
    unsigned long dropped = 0;
    return keys->Remove(index, dropped);
}

unsigned long GSearchList::Size() { return keys->Size(); }

unsigned long GSearchList::operator[](unsigned long index) {
    return index < keys->Size() ? (*keys)[index] : 0;
}
