//===- persist/GDataMapSearchType.h - How FindAttrib searches --*- C++ -*-===//
// The values are fixed: callers built apart from the core pass them as numbers.
//===----------------------------------------------------------------------===//
#pragma once

enum GDataMapSearchType {
    SearchById = 0,
    SearchByIdCursor = 1,
    SearchByType = 2,
    SearchByTypeCursor = 3,
    SearchByIndex = 4,
};
