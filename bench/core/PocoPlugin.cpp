//===- bench/core/PocoPlugin.cpp - The same small object, offered to a peer's class loader ---===//
#include <Poco/ClassLibrary.h>

#include <cstdio>

#include "PocoPluginBase.h"

namespace {
class PluginObject : public PluginBase {};
} // namespace

// The names the many-class runs ask for: "PluginObject0" to "PluginObject63".
const char *ManyName(unsigned i) {
    static char names[64][16];
    std::snprintf(names[i], sizeof names[i], "PluginObject%u", i);
    return names[i];
}

POCO_BEGIN_MANIFEST(PluginBase)
POCO_EXPORT_CLASS(PluginObject)
for (unsigned i = 0; i < 64; ++i)
    pManifest->insert(new Poco::MetaObject<PluginObject, _Base>(ManyName(i)));
POCO_END_MANIFEST
