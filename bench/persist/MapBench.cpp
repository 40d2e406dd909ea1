//===- bench/persist/MapBench.cpp - Building, copying and searching small maps -----===//
// A seven-record component map against a hash map of variants and against msgpack, and the
// cost of adding n attributes to one map.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <msgpack.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/persist/BenchValues.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GRepositoryEntry.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/GString.h"

using namespace bench;

namespace {

void MapBuild(benchmark::State &state) {
    for (auto _ : state) {
        GDataMap map;
        BuildMap(map);
        benchmark::DoNotOptimize(map.GetBuffer());
    }
}
BENCHMARK(MapBuild);

void HashMapBuild(benchmark::State &state) {
    for (auto _ : state) {
        HashMap map = BuildHashMap();
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(HashMapBuild);

void Pack(msgpack::sbuffer &out) {
    msgpack::packer<msgpack::sbuffer> pk(out);
    pk.pack_map(7);
    pk.pack(kIds[0]);
    pk.pack(int32_t(1));
    pk.pack(kIds[1]);
    pk.pack(std::string_view(""));
    pk.pack(kIds[2]);
    pk.pack(std::string_view(""));
    pk.pack(kIds[3]);
    GId id = ComponentId(17);
    pk.pack_bin(sizeof id);
    pk.pack_bin_body(reinterpret_cast<const char *>(&id), sizeof id);
    pk.pack(kIds[4]);
    pk.pack(std::string_view(kFriendly));
    pk.pack(kIds[5]);
    pk.pack(std::string_view(kVersion));
    pk.pack(kIds[6]);
    pk.pack(std::string_view(kImage));
}

uint64_t UnpackAndRead(const msgpack::sbuffer &in) {
    msgpack::object_handle handle = msgpack::unpack(in.data(), in.size());
    const msgpack::object &o = handle.get();
    uint64_t sum = 0;
    for (uint32_t i = 0; i < o.via.map.size; ++i) {
        const msgpack::object_kv &kv = o.via.map.ptr[i];
        uint32_t key = kv.key.as<uint32_t>();
        if (key == kIds[0])
            sum += static_cast<uint64_t>(kv.val.as<int32_t>());
        else if (key == kIds[3])
            sum += reinterpret_cast<const GId *>(kv.val.via.bin.ptr)->words[0];
        else
            sum += static_cast<unsigned char>(kv.val.via.str.size ? kv.val.via.str.ptr[0] : 0) +
                   kv.val.via.str.size + 1;
    }
    return sum;
}

void MsgpackPack(benchmark::State &state) {
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        Pack(buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(MsgpackPack);

// The transfer and the read of each side: our map is copied as it is; msgpack packs and
// unpacks; the hash map is copied node by node.
void MapCopyAndRead(benchmark::State &state) {
    GDataMap source;
    BuildMap(source);
    for (auto _ : state) {
        GDataMap copy(source);
        benchmark::DoNotOptimize(ReadMap(copy));
    }
}
BENCHMARK(MapCopyAndRead);

// The copy alone, against the floor of any copy of the same bytes into a block of its own.
void MapCopy(benchmark::State &state) {
    GDataMap source;
    BuildMap(source);
    for (auto _ : state) {
        GDataMap copy(source);
        benchmark::DoNotOptimize(copy.GetBufferSize());
    }
    state.counters["bytes"] = double(source.GetBufferSize());
}
BENCHMARK(MapCopy);

void MallocMemcpyFree(benchmark::State &state) {
    GDataMap source;
    BuildMap(source);
    const void *bytes = source.GetBuffer();
    const size_t n = source.GetBufferSize();
    for (auto _ : state) {
        void *block = std::malloc(n);
        std::memcpy(block, bytes, n);
        benchmark::DoNotOptimize(block);
        benchmark::ClobberMemory();
        std::free(block);
    }
}
BENCHMARK(MallocMemcpyFree);

void MsgpackPackUnpackAndRead(benchmark::State &state) {
    for (auto _ : state) {
        msgpack::sbuffer buffer;
        Pack(buffer);
        benchmark::DoNotOptimize(UnpackAndRead(buffer));
    }
}
BENCHMARK(MsgpackPackUnpackAndRead);

void HashMapCopyAndRead(benchmark::State &state) {
    HashMap source = BuildHashMap();
    for (auto _ : state) {
        HashMap copy(source);
        benchmark::DoNotOptimize(ReadHashMap(copy));
    }
}
BENCHMARK(HashMapCopyAndRead);

// Per lookup: each iteration looks up all seven ids. The attribute that receives the record is
// made once, as the hash map's lookup makes no value either.
void MapFindById(benchmark::State &state) {
    GDataMap map;
    BuildMap(map);
    GVoidAttrib a;
    for (auto _ : state) {
        for (uint32_t id : kIds) {
            benchmark::DoNotOptimize(map.FindAttrib(&a, id, SearchById));
            benchmark::DoNotOptimize(a.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(MapFindById);

void HashMapFind(benchmark::State &state) {
    HashMap map = BuildHashMap();
    for (auto _ : state) {
        for (uint32_t id : kIds) {
            auto it = map.find(id);
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * 7);
}
BENCHMARK(HashMapFind);

void MapAddN(benchmark::State &state) {
    const long n = state.range(0);
    for (auto _ : state) {
        GDataMap map;
        for (long i = 0; i < n; ++i) {
            GIntAttrib a;
            a.id = uint32_t(i + 1);
            a.value = int32_t(i);
            map.AddAttrib(a);
        }
        benchmark::DoNotOptimize(map.GetBuffer());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}
BENCHMARK(MapAddN)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Complexity();

// What one loaded repository entry costs before its map: the object and its two strings.
void EntryObject(benchmark::State &state) {
    for (auto _ : state) {
        GRepositoryEntry *e = new GRepositoryEntry;
        benchmark::DoNotOptimize(e);
        delete e;
    }
}
BENCHMARK(EntryObject);

void StringObject(benchmark::State &state) {
    for (auto _ : state) {
        GString s;
        benchmark::DoNotOptimize(s.GetStream());
    }
}
BENCHMARK(StringObject);

// FindAttrib against a peer doing the same work: a hash map's find, then the found record's
// type, element size, count and payload pointer copied into the caller's struct, as FindAttrib
// fills the attribute. Each side looks up the same sequence of keys over maps of n records:
// in stored order, in a fixed random order, and keys that are not there.
namespace fair {

struct Found {
    uint32_t type = 0;
    uint8_t elementSize = 0;
    uint32_t count = 0;
    const unsigned char *data = nullptr;
};
struct PeerRecord {
    uint32_t type;
    uint8_t elementSize;
    uint32_t count;
    std::string payload;
};
using Peer = std::unordered_map<uint32_t, PeerRecord>;

enum Order { kInOrder, kRandom, kMiss };

// The ids of an n-record map: the seven of a component entry, then four-character ids.
std::vector<uint32_t> Ids(long n) {
    std::vector<uint32_t> ids;
    for (long i = 0; i < n; ++i)
        ids.push_back(i < 7 ? kIds[i] : Id2Int("K000") + uint32_t(i) * 0x01010101u);
    return ids;
}

// 1024 keys, so one pass is long enough to measure and the random order does not repeat soon.
std::vector<uint32_t> Keys(const std::vector<uint32_t> &ids, Order order) {
    std::vector<uint32_t> keys;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (size_t i = 0; i < 1024; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        switch (order) {
        case kInOrder:
            keys.push_back(ids[i % ids.size()]);
            break;
        case kRandom:
            keys.push_back(ids[x % ids.size()]);
            break;
        case kMiss:
            keys.push_back(Id2Int("MISS") + uint32_t(x % 4096) * 2 + 1);
            break;
        }
    }
    return keys;
}

void BuildN(GDataMap &map, const std::vector<uint32_t> &ids) {
    if (ids.size() == 7) {
        BuildMap(map);
        return;
    }
    for (uint32_t id : ids) {
        GIntAttrib a;
        a.id = id;
        a.value = int32_t(id);
        map.AddAttrib(a);
    }
}

Peer BuildPeer(GDataMap &map, const std::vector<uint32_t> &ids) {
    Peer peer;
    for (uint32_t id : ids) {
        GVoidAttrib a;
        map.FindAttrib(&a, id, SearchById);
        peer.emplace(id, PeerRecord{a.type, a.elementSize, a.count,
                                    std::string(reinterpret_cast<const char *>(a.data),
                                                size_t(a.elementSize) * a.count)});
    }
    return peer;
}

void MapFind(benchmark::State &state, Order order) {
    std::vector<uint32_t> ids = Ids(state.range(0));
    std::vector<uint32_t> keys = Keys(ids, order);
    GDataMap map;
    BuildN(map, ids);
    GVoidAttrib a;
    for (auto _ : state) {
        for (uint32_t key : keys) {
            benchmark::DoNotOptimize(map.FindAttrib(&a, key, SearchById));
            benchmark::DoNotOptimize(a.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

void PeerFind(benchmark::State &state, Order order) {
    std::vector<uint32_t> ids = Ids(state.range(0));
    std::vector<uint32_t> keys = Keys(ids, order);
    GDataMap map;
    BuildN(map, ids);
    Peer peer = BuildPeer(map, ids);
    Found f;
    for (auto _ : state) {
        for (uint32_t key : keys) {
            auto it = peer.find(key);
            bool hit = it != peer.end();
            if (hit) {
                f.type = it->second.type;
                f.elementSize = it->second.elementSize;
                f.count = it->second.count;
                f.data = reinterpret_cast<const unsigned char *>(it->second.payload.data());
            }
            benchmark::DoNotOptimize(hit);
            benchmark::DoNotOptimize(f.data);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(keys.size()));
}

} // namespace fair

void MapFindInOrder(benchmark::State &s) {
    fair::MapFind(s, fair::kInOrder);
}
void MapFindRandom(benchmark::State &s) {
    fair::MapFind(s, fair::kRandom);
}
void MapFindMiss(benchmark::State &s) {
    fair::MapFind(s, fair::kMiss);
}
void PeerFindInOrder(benchmark::State &s) {
    fair::PeerFind(s, fair::kInOrder);
}
void PeerFindRandom(benchmark::State &s) {
    fair::PeerFind(s, fair::kRandom);
}
void PeerFindMiss(benchmark::State &s) {
    fair::PeerFind(s, fair::kMiss);
}
BENCHMARK(MapFindInOrder)->Arg(7)->Arg(64)->Arg(1000);
BENCHMARK(PeerFindInOrder)->Arg(7)->Arg(64)->Arg(1000);
BENCHMARK(MapFindRandom)->Arg(7)->Arg(64)->Arg(1000);
BENCHMARK(PeerFindRandom)->Arg(7)->Arg(64)->Arg(1000);
BENCHMARK(MapFindMiss)->Arg(7)->Arg(64)->Arg(1000);
BENCHMARK(PeerFindMiss)->Arg(7)->Arg(64)->Arg(1000);

} // namespace
