//===- bench/core/PocoPluginBase.h - Base class of the peer loader's plugin -*- C++ -*-===//
#pragma once

class PluginBase {
public:
    virtual ~PluginBase() {}
};
