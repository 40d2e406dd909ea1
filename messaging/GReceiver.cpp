//===- messaging/GReceiver.cpp - What the hub delivers to --------------------===//
#include "messaging/GReceiver.h"

GReceiver::~GReceiver() {}
