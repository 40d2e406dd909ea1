//===- components/ComponentIds.h - Class and interface ids of the outside components -*- C++ -*-===//
#pragma once

#include "kiv/core/GId.h"

inline constexpr GId CLSID_GScreen = {{0x72150880, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
inline constexpr GId IID_IGScreen = {{0x72150881, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
// The id the input receiver's screen wrapper passes to Attach.
inline constexpr GId GId_InputReceiverScreen = {{0x72150885, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
inline constexpr GId CLSID_GInput = {{0x89323900, 0x3a2411d3, 0xbb3b00a0, 0xc9b7cf19}};
inline constexpr GId IID_IGInput = {{0x5134de40, 0x3a2411d3, 0xbb3b00a0, 0xc9b7cf19}};
inline constexpr GId CLSID_GTimer = {{0xe978fe00, 0x9a2211d3, 0xa2f800a0, 0xc9b7cf19}};
inline constexpr GId IID_IGTimer = {{0x5cf8be20, 0x9a1f11d3, 0xa2f800a0, 0xc9b7cf19}};
// Answered besides a component's own interface by one that carries its state across a reload.
inline constexpr GId IID_IGReloadState = {{0x72150890, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
// Answered (with the timer itself) by a timer that may be left without a hub while no mode
// runs; a timer that does not answer it keeps its hub for the whole run.
inline constexpr GId IID_IGTimerRests = {{0x72150891, 0x1b5211d3, 0xbae000a0, 0xc9b7cf19}};
