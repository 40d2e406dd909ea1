//===- persist/GSearchList.cpp - The key list of a data map -------------------===//
#include "persist/GSearchList.h"

// Only repository entries ever have keys; the list is made when the first one comes.
GSearchList::GSearchList() : keys(nullptr) {}
GSearchList::~GSearchList() {
    delete keys;
}

void GSearchList::Insert(unsigned long id) {
    if (!keys)
        keys = new Gtl::List<unsigned long>;
    keys->Append(id);
}

bool GSearchList::Remove(unsigned long index) {
    unsigned long dropped = 0;
    return keys && keys->Remove(index, dropped);
}

unsigned long GSearchList::Size() {
    return keys ? keys->Size() : 0;
}

unsigned long GSearchList::operator[](unsigned long index) {
    return index < Size() ? (*keys)[index] : 0;
}
