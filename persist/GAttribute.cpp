//===- persist/GAttribute.cpp - A typed value with an identifier --------------===//
#include "kiv/persist/GAttribute.h"

unsigned long GAttribute::Size() {
    return static_cast<unsigned long>(elementSize) * count + 18;
}
