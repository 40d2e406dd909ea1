//===- bench/persist/BenchValues.h - The seven values of a component entry, three ways -*- C++ -*-===//
// The same record of a component (kind, path, MIME type, class id, three texts) as our flat
// map, as a hash map of variants and as the inputs of a msgpack packer.
//===----------------------------------------------------------------------===//
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "kiv/core/GId.h"
#include "kiv/persist/GDataMap.h"

namespace bench {

using Value = std::variant<int32_t, std::string, GId>;
using HashMap = std::unordered_map<uint32_t, Value>;

extern const uint32_t kIds[7]; // TYPE PATH MIME COMP FRNM VRID MDNM
extern const char *const kFriendly;
extern const char *const kVersion;
extern const char *const kImage;
GId ComponentId(uint32_t n);

// A repository file of n component entries, built entry by entry, one image name each.
std::vector<unsigned char> RepositoryImage(unsigned long n);

// The seven values added to map through AddAttrib, in entry order.
void BuildMap(GDataMap &map);
HashMap BuildHashMap();

// Reads the seven values back; the sum keeps the reads from being optimised away.
uint64_t ReadMap(GDataMap &map);
uint64_t ReadHashMap(const HashMap &map);

} // namespace bench
