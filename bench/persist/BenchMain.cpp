//===- bench/persist/BenchMain.cpp - Runs the benchmarks and prints the ratios that matter -===//
// Each comparison is measured in the same run; the ratios are our time over the other's, so
// below 1 means we are faster.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include "bench/BenchRecorder.h"

#include <cstdio>
#include <map>
#include <string>

// Runs the registered benchmarks through a BenchRecorder, then turns the recorded times into a
// printed report. Everything after the run reads rec.times by benchmark name, so the names in main
// have to match the recorded ones. Comparisons go through Ratio, while the tables over n build
// names such as MapAddN/100 and skip rows without a time. File size and heap footprint come from
// the functions declared here, and the bench files are removed once the report is out.
void RemoveBenchFiles();
unsigned long BenchFileSize();
void BenchFootprint(double &blocks, double &bytes, double &peak);

namespace {

// Here target is the highest ratio allowed, not a speed: with 5, a ratio of 4.2 is met and 5.3 is
// missed. A target of 0 prints the ratio alone.
void Ratio(BenchRecorder &rec, const char *what, const char *ours, const char *theirs,
           double target) {
    auto a = rec.times.find(ours), b = rec.times.find(theirs);
    if (a == rec.times.end() || b == rec.times.end()) {
        std::printf("  %-52s not measured\n", what);
        return;
    }
    double r = a->second / b->second;
    std::printf("  %-52s %8.2fx", what, r);
    if (target > 0)
        std::printf("   (target %.1fx: %s)", target, r <= target ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    BenchRecorder rec;
    benchmark::RunSpecifiedBenchmarks(&rec);

    // Gives 0 for a benchmark that did not run, which the tables below take as not measured; find
    // adds no entry to the map.
    auto t = [&](const char *name) {
        auto it = rec.times.find(name);
        return it == rec.times.end() ? 0.0 : it->second;
    };
    std::printf("\nRatios (our time / the other's; below 1 = we are faster)\n");
    std::printf("Repository of 100,000 component entries, %.1f MB:\n", BenchFileSize() / 1e6);
    Ratio(rec, "load vs fread of the same bytes", "RepositoryLoad", "FreadSameBytes", 5);
    double blocks, bytes, peak;
    BenchFootprint(blocks, bytes, peak);
    // A negative block count means there is no footprint to report.
    if (blocks >= 0)
        std::printf("  one load keeps %.1f heap blocks and %.0f bytes per entry (targets 4 and "
                    "1024); its peak RSS rise is %.2fx the file (target 5x)\n",
                    blocks, bytes, peak);
    Ratio(rec, "write vs fwrite of the same bytes", "RepositoryWrite", "FwriteSameBytes", 2);
    Ratio(rec, "write vs fwrite + fsync + rename", "RepositoryWrite", "FwriteSyncRenameSameBytes",
          1.2);
    std::printf("Registering 5,000 classes into a repository of n entries:\n");
    for (int n : {500, 5000, 50000}) {
        double total = t(("RepositoryRegister5000/" + std::to_string(n)).c_str());
        // Times are in nanoseconds: a total of 10,000,000 prints as 10.0 ms in all and, over 5,000
        // classes, 2.00 us each.
        if (total > 0)
            std::printf("  n = %-6d %10.1f ms in all %10.2f us each\n", n, total / 1e6,
                        total / 5000 / 1e3);
    }
    std::printf("Seven-value component map:\n");
    Ratio(rec, "copy-and-read vs msgpack pack+unpack+read", "MapCopyAndRead",
          "MsgpackPackUnpackAndRead", 1);
    Ratio(rec, "copy-and-read vs unordered_map copy+read", "MapCopyAndRead", "HashMapCopyAndRead",
          1);
    Ratio(rec, "build vs msgpack pack", "MapBuild", "MsgpackPack", 0);
    Ratio(rec, "build vs unordered_map build", "MapBuild", "HashMapBuild", 0);
    Ratio(rec, "copy (237 bytes) vs malloc+memcpy+free", "MapCopy", "MallocMemcpyFree", 2);
    Ratio(rec, "FindAttrib by id vs unordered_map::find", "MapFindById", "HashMapFind", 1.5);
    std::printf("Adding n attributes to one map (time per attribute):\n");
    // Time per attribute at n = 10, the yardstick for the rows below. If each add costs the same
    // whatever the size, the last column stays near 1.0x.
    double base = t("MapAddN/10") / 10;
    for (int n : {10, 100, 1000, 10000}) {
        double total = t(("MapAddN/" + std::to_string(n)).c_str());
        if (total == 0)
            continue;
        // With a base of 10 ns, a total of 2,000 ns at n = 100 gives 20.0 ns each and 2.0x.
        // Without the n = 10 run the factor prints as 0.0x, which avoids a division by zero.
        std::printf("  n = %-6d %12.0f ns in all %10.1f ns each  (%.1fx the cost at n = 10)\n", n,
                    total, total / n, base > 0 ? total / n / base : 0);
    }
    std::printf("One loaded entry before its map: %.0f ns (its object and two strings; one "
                "string alone %.0f ns)\n",
                t("EntryObject"), t("StringObject"));
    RemoveBenchFiles();
    benchmark::Shutdown();
    return 0;
}
