//===- bench/persist/RepositoryBench.cpp - Loading and saving 100,000 component entries -===//
// Against the C library reading and writing the same bytes. A save syncs its new file and
// renames it over the old one, so it is also set against fwrite with that same sync and rename.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/persist/BenchValues.h"
#include "persist/GRepository.h"
#include "persist/reGComponent.h"

using namespace bench;

namespace {

const unsigned long kEntries = 100000;

// One folder for the run, on the disk the temporary folder is on; removed by the main.
struct Files {
    std::string dir;
    std::vector<unsigned char> image; // the repository file
    std::string Path(const char *name) const { return dir + "/" + name; }
};

Files *built = nullptr;

Files &TheFiles() {
    static Files *files = [] {
        auto *f = new Files;
        std::string pattern =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kiv-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        f->dir = pattern;
        // Built entry by entry and written in one go: adding 100,000 entries through the
        // repository would compare each with all before it.
        f->image.resize(16);
        for (unsigned long i = 0; i < kEntries; ++i) {
            reGComponent c;
            c.componentId = ComponentId(uint32_t(i));
            std::string friendly = "Component " + std::to_string(i);
            std::string image = "/usr/lib/kiv/addons/component-" + std::to_string(i) + ".so";
            c.frnmText = (unsigned char *)friendly.c_str();
            c.vridText = (unsigned char *)"1.0";
            c.mdnmText = (unsigned char *)image.c_str();
            c.Reset();
            f->image.insert(f->image.end(), c.GetBuffer(), c.GetBuffer() + c.GetBufferSize());
        }
        GRepositoryFileHeader h{Id2Int("SUPP"), 16, uint32_t(kEntries), 16};
        std::memcpy(f->image.data(), &h, sizeof h);
        FILE *out = std::fopen(f->Path("load.rep").c_str(), "wb");
        std::fwrite(f->image.data(), 1, f->image.size(), out);
        std::fclose(out);
        std::filesystem::copy_file(f->Path("load.rep"), f->Path("save.rep"));
        built = f;
        return f;
    }();
    return *files;
}

// Several loads per repetition: the first in a process also pays for fresh pages (about 10 KB
// of heap per entry, shown as heap_per_entry), the later ones reuse what the last one freed.
void RepositoryLoad(benchmark::State &state) {
    Files &f = TheFiles();
    GString name(f.Path("load.rep").c_str());
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming(); // the heap walk is not part of the load
        size_t before = mallinfo2().uordblks;
        state.ResumeTiming();
        auto *r = new GRepository;
        if (!r->Init(name, false, true) || r->GetEntries() != kEntries)
            state.SkipWithError("the repository did not load");
        state.PauseTiming();
        heap = double(mallinfo2().uordblks - before) / kEntries;
        delete r; // read-only: nothing is written
        state.ResumeTiming();
    }
    state.counters["heap_per_entry"] = heap;
    state.SetBytesProcessed(state.iterations() * (int64_t)f.image.size());
}
BENCHMARK(RepositoryLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

void FreadSameBytes(benchmark::State &state) {
    Files &f = TheFiles();
    std::string name = f.Path("load.rep");
    for (auto _ : state) {
        FILE *in = std::fopen(name.c_str(), "rb");
        unsigned char *bytes = static_cast<unsigned char *>(std::malloc(f.image.size()));
        size_t got = std::fread(bytes, 1, f.image.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(bytes);
        std::free(bytes);
        if (got != f.image.size())
            state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)f.image.size());
}
BENCHMARK(FreadSameBytes)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void RepositoryWrite(benchmark::State &state) {
    Files &f = TheFiles();
    GRepository r;
    if (!r.Init(GString(f.Path("save.rep").c_str()), false, false))
        state.SkipWithError("the repository did not load");
    for (auto _ : state)
        if (!r.Write())
            state.SkipWithError("the save failed");
    r.SetReadOnly(true); // no save on the way out
    state.SetBytesProcessed(state.iterations() * (int64_t)f.image.size());
}
BENCHMARK(RepositoryWrite)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void FwriteSameBytes(benchmark::State &state) {
    Files &f = TheFiles();
    std::string name = f.Path("fwrite.rep");
    for (auto _ : state) {
        FILE *out = std::fopen(name.c_str(), "wb");
        size_t put = std::fwrite(f.image.data(), 1, f.image.size(), out);
        if (std::fclose(out) != 0 || put != f.image.size())
            state.SkipWithError("short write");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)f.image.size());
}
BENCHMARK(FwriteSameBytes)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly();

void FwriteSyncRenameSameBytes(benchmark::State &state) {
    Files &f = TheFiles();
    std::string name = f.Path("fwrite-safe.rep"), temp = name + ".tmp";
    for (auto _ : state) {
        FILE *out = std::fopen(temp.c_str(), "wb");
        size_t put = std::fwrite(f.image.data(), 1, f.image.size(), out);
        std::fflush(out);
        fsync(fileno(out));
        if (std::fclose(out) != 0 || put != f.image.size() ||
            std::rename(temp.c_str(), name.c_str()) != 0)
            state.SkipWithError("short write");
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)f.image.size());
}
BENCHMARK(FwriteSyncRenameSameBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

} // namespace

void RemoveBenchFiles() {
    if (built)
        std::filesystem::remove_all(built->dir);
}

// 0 when no repository benchmark ran.
unsigned long BenchFileSize() {
    return built ? (unsigned long)built->image.size() : 0;
}
