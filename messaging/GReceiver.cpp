//===- messaging/GReceiver.cpp - What the hub delivers to --------------------===//
#include "kiv/messaging/GReceiver.h"

GReceiver::~GReceiver() {}
