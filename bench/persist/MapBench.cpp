//===- bench/persist/MapBench.cpp - Building, copying and searching small maps -----===//
// A seven-record component map against a hash map of variants and against msgpack, and the
// cost of adding n attributes to one map.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <msgpack.hpp>

#include <cstdlib>
#include <cstring>

#include "bench/persist/BenchValues.h"
#include "persist/GIntAttrib.h"
#include "persist/GRepositoryEntry.h"
#include "persist/GVoidAttrib.h"
#include "platform/GString.h"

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

} // namespace
