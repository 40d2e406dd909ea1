//===- bench/persist/RepositoryBench.cpp - Loading and saving 100,000 component entries -===//
// Against the C library reading and writing the same bytes. A save syncs its new file and
// renames it over the old one, so it is also set against fwrite with that same sync and rename.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/persist/BenchValues.h"
#include "bench/persist/HeapCount.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"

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

struct Footprint {
    double blocks = -1, bytes = -1, peak = -1;
} footprint;

void WriteFile(const std::string &path, const std::vector<unsigned char> &bytes) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0)
        std::abort();
}

void WriteRepository(const std::string &path, unsigned long n) {
    WriteFile(path, RepositoryImage(n));
}

// Resets the process's peak resident size to its current size (Linux 4.0 on) and gives that
// size in bytes; -1 when /proc cannot do it.
long StatusKb(const char *field) {
    FILE *in = std::fopen("/proc/self/status", "r");
    if (!in)
        return -1;
    char line[256];
    long kb = -1;
    size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, in))
        if (std::strncmp(line, field, n) == 0)
            kb = std::atol(line + n);
    std::fclose(in);
    return kb;
}

long ResetPeakRss() {
    FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs || std::fputs("5", refs) < 0 || std::fclose(refs) != 0)
        return -1;
    long kb = StatusKb("VmRSS:");
    return kb < 0 ? -1 : kb * 1024;
}

long PeakRss() {
    long kb = StatusKb("VmHWM:");
    return kb < 0 ? -1 : kb * 1024;
}

// What one load keeps and how high the process peaks while loading: live heap blocks and
// bytes per entry (counted by the malloc shim below), and the rise of the peak resident size
// over the file's size. Taken around the process's first load, before any benchmark ran: later
// loads reuse pages earlier ones freed, and random interleaving may run anything first.
Footprint MeasureFootprint(const Files &f) {
    GString name(f.Path("load.rep").c_str());
    HeapCount::Start();
    long rssBefore = ResetPeakRss();
    auto *r = new GRepository;
    bool ok = r->Init(name, false, true) && r->GetEntries() == kEntries;
    long rssPeak = PeakRss();
    HeapCount::Stop();
    Footprint out;
    if (ok) {
        out.blocks = double(HeapCount::blocks) / kEntries;
        out.bytes = double(HeapCount::bytes) / kEntries;
        out.peak =
            rssPeak > 0 && rssBefore >= 0 ? double(rssPeak - rssBefore) / f.image.size() : -1;
    }
    delete r;
    return out;
}

Files &TheFiles() {
    static Files *files = [] {
        auto *f = new Files;
        std::string pattern =
            std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/kiv-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        f->dir = pattern;
        f->image = RepositoryImage(kEntries);
        WriteFile(f->Path("load.rep"), f->image);
        std::filesystem::copy_file(f->Path("load.rep"), f->Path("save.rep"));
        built = f;
        footprint = MeasureFootprint(*f);
        return f;
    }();
    return *files;
}

// Reports the figures of the first load as counters.
void RepositoryLoadFootprint(benchmark::State &state) {
    TheFiles();
    for (auto _ : state) {
        const Footprint *taken = &footprint; // the loop must run once; nothing in it is timed
        benchmark::DoNotOptimize(taken);
    }
    if (footprint.blocks < 0)
        state.SkipWithError("the repository did not load");
    state.counters["blocks_per_entry"] = footprint.blocks;
    state.counters["heap_bytes_per_entry"] = footprint.bytes;
    state.counters["peak_rss_over_file"] = footprint.peak;
}
BENCHMARK(RepositoryLoadFootprint)->Iterations(1);

// Only Init is timed; the repository is destroyed outside the timed part. The first load in a
// process also pays for fresh pages, the later ones reuse what the last one freed.
void RepositoryLoad(benchmark::State &state) {
    Files &f = TheFiles();
    GString name(f.Path("load.rep").c_str());
    for (auto _ : state) {
        auto *r = new GRepository;
        if (!r->Init(name, false, true) || r->GetEntries() != kEntries)
            state.SkipWithError("the repository did not load");
        state.PauseTiming();
        delete r; // read-only: nothing is written
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.image.size()));
}
BENCHMARK(RepositoryLoad)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly();

// Registering classes through operator+ into a loaded repository of n entries: 5,000 new
// classes each time, so the time per registration shows whether it grows with n.
void RepositoryRegister5000(benchmark::State &state) {
    unsigned long n = static_cast<unsigned long>(state.range(0));
    Files &f = TheFiles();
    std::string path = f.Path(("register-" + std::to_string(n) + ".rep").c_str());
    WriteRepository(path, n);
    for (auto _ : state) {
        state.PauseTiming();
        auto *r = new GRepository;
        if (!r->Init(GString(path.c_str()), false, true))
            state.SkipWithError("the repository did not load");
        std::vector<GId> ids;
        for (uint32_t i = 0; i < 5000; ++i)
            ids.push_back(GId{{i, 0x5eed, 0x5eed, 0x5eed}});
        state.ResumeTiming();
        unsigned char image[] = "/usr/lib/kiv/addons/registered.so";
        for (const GId &id : ids) {
            reGComponent c;
            c.componentId = id;
            c.mdnmText = image;
            if (!(*r + c))
                state.SkipWithError("a registration failed");
        }
        state.PauseTiming();
        if (r->GetEntries() != n + 5000)
            state.SkipWithError("wrong entry count");
        delete r; // read-only
        state.ResumeTiming();
    }
}
BENCHMARK(RepositoryRegister5000)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.image.size()));
}
BENCHMARK(FreadSameBytes)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();

void RepositoryWrite(benchmark::State &state) {
    Files &f = TheFiles();
    GRepository r;
    if (!r.Init(GString(f.Path("save.rep").c_str()), false, false))
        state.SkipWithError("the repository did not load");
    for (auto _ : state)
        if (!r.Write())
            state.SkipWithError("the save failed");
    r.SetReadOnly(true); // no save on the way out
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.image.size()));
}
BENCHMARK(RepositoryWrite)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();

void FwriteSameBytes(benchmark::State &state) {
    Files &f = TheFiles();
    std::string name = f.Path("fwrite.rep");
    for (auto _ : state) {
        FILE *out = std::fopen(name.c_str(), "wb");
        size_t put = std::fwrite(f.image.data(), 1, f.image.size(), out);
        if (std::fclose(out) != 0 || put != f.image.size())
            state.SkipWithError("short write");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.image.size()));
}
BENCHMARK(FwriteSameBytes)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly();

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
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.image.size()));
}
BENCHMARK(FwriteSyncRenameSameBytes)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly();

} // namespace

void RemoveBenchFiles() {
    if (built)
        std::filesystem::remove_all(built->dir);
}

// Live heap blocks and bytes per entry after one load, and the peak resident size it added
// over the file's size; -1 each when not measured.
void BenchFootprint(double &blocks, double &bytes, double &peak) {
    blocks = footprint.blocks;
    bytes = footprint.bytes;
    peak = footprint.peak;
}

// 0 when no repository benchmark ran.
unsigned long BenchFileSize() {
    return built ? static_cast<unsigned long>(built->image.size()) : 0;
}
