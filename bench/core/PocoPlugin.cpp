//===- bench/core/PocoPlugin.cpp - The same small object, offered to a peer's class loader ---===//
#include <Poco/ClassLibrary.h>

#include "PocoPluginBase.h"

namespace {
class PluginObject : public PluginBase {};
} // namespace

POCO_BEGIN_MANIFEST(PluginBase)
POCO_EXPORT_CLASS(PluginObject)
POCO_END_MANIFEST
