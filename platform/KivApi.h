//===- platform/KivApi.h - What the core library exports ---------*- C++ -*-===//
// The core is built with hidden visibility: only what carries KIV_API is part of its interface
// to add-ons and programs, and keeps its layout and meaning from release to release (see
// CONTRIBUTING.md, The ABI). KIV_INTERNAL marks the few private functions and objects the
// engine's own programs and tests reach from outside the library; they are no interface and
// change freely, and their declarations are never installed.
//===----------------------------------------------------------------------===//
#pragma once

#define KIV_API __attribute__((visibility("default")))
#define KIV_INTERNAL __attribute__((visibility("default")))
