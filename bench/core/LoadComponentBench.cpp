//===- bench/core/LoadComponentBench.cpp - Making an object from an image already loaded ---===//
// Our LoadComponent (repository lookup, image list lookup, factory, object) with the class
// listed last among 1, 100 and 10,000 root entries; a peer class loader making an object from
// a library it has loaded; and the floor: the image's factory called straight through dlsym.
// Then registration: k new classes through the core into a root of n entries.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <Poco/ClassLoader.h>

#include "BenchIds.h"
#include "PocoPluginBase.h"
#include "kiv/core/AddonExports.h"
#include "kiv/core/GCoreSystem.h"
#include "kiv/core/GFactory.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"

namespace fs = std::filesystem;

namespace {

const std::string kAddon = KIV_BENCH_ADDON;

// The working folders of the loading runs, each written once and removed when the program
// ends. Writing one syncs the disk; a thread that waited there may go on on another CPU, and
// on a shared machine CPUs differ in speed from moment to moment, so a run whose set-up waits
// would be timed on other CPUs than the runs it is compared with.
class RootFiles {
public:
    ~RootFiles() {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // The folder whose kiv.rep lists entries - 1 other classes, then the one we make, then the
    // many classes in the same image.
    fs::path For(long entries, unsigned many) {
        if (dir.empty()) {
            dir = fs::temp_directory_path() / ("kiv-bench-" + std::to_string(getpid()));
            fs::remove_all(dir);
        }
        fs::path folder = dir / (std::to_string(entries) + "-" + std::to_string(many));
        if (fs::exists(folder / "kiv.rep"))
            return folder;
        fs::create_directories(folder);
        GRepository repo;
        repo.Init(GString((folder / "kiv.rep").c_str()), true, false);
        unsigned char other[] = "/nowhere/other.so";
        for (long i = 0; i + 1 < entries; ++i) {
            reGComponent e;
            e.componentId = GId{{0x0bad0000u + uint32_t(i), 7, 7, 7}};
            e.mdnmText = other;
            repo + e;
        }
        reGComponent target;
        target.componentId = CLSID_Bench;
        target.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(kAddon.c_str()));
        repo + target;
        for (unsigned i = 0; i < many; ++i) {
            reGComponent e;
            e.componentId = ManyClassId(i);
            e.mdnmText = target.mdnmText;
            repo + e;
        }
        // A failed save leaves no root there (the next run tries again): the run's first
        // load fails and says so.
        if (!repo.Write())
            std::fprintf(stderr, "could not save %s\n", (folder / "kiv.rep").c_str());
        return folder;
    }

private:
    fs::path dir;
};
RootFiles rootFiles;

// A core whose working folder's kiv.rep lists entries - 1 other classes, then the one we make.
class Root {
public:
    // many: the many classes follow the one, in the same image.
    explicit Root(long entries, unsigned many = 0) {
        old = fs::current_path();
        fs::current_path(rootFiles.For(entries, many));
        static unsigned char arg0[] = "bench";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
    }
    ~Root() {
        delete core;
        gCore = nullptr;
        fs::current_path(old);
    }
    GCoreSystem *core;

private:
    fs::path old;
};

void BM_LoadComponent(benchmark::State &state) {
    Root root(state.range(0));
    GBaseInterface *out = nullptr;
    if (!root.core->LoadComponent(CLSID_Bench, nullptr, IID_Bench, &out)) {
        state.SkipWithError("the bench add-on did not load");
        return;
    }
    out->Release(); // the image is loaded from here on
    for (auto _ : state) {
        root.core->LoadComponent(CLSID_Bench, nullptr, IID_Bench, &out);
        benchmark::DoNotOptimize(out);
        out->Release();
    }
}
BENCHMARK(BM_LoadComponent)->Arg(1)->Arg(100)->Arg(10000);

// 1024 picks among the many classes: in turn, or in a fixed random order.
std::vector<unsigned> ManyPicks(bool random) {
    std::vector<unsigned> picks;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    for (unsigned i = 0; i < 1024; ++i) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        picks.push_back(random ? unsigned(x % kManyClasses) : i % kManyClasses);
    }
    return picks;
}

// The many classes asked for in turn (range 0) or at random (1), each image loaded; per object.
void BM_LoadComponentMany(benchmark::State &state) {
    Root root(1, kManyClasses);
    std::vector<unsigned> picks = ManyPicks(state.range(0) != 0);
    std::vector<GId> ids;
    for (unsigned i = 0; i < kManyClasses; ++i)
        ids.push_back(ManyClassId(i));
    GBaseInterface *out = nullptr;
    for (const GId &id : ids) {
        if (!root.core->LoadComponent(id, nullptr, IID_Bench, &out)) {
            state.SkipWithError("the bench add-on did not make one of the many classes");
            return;
        }
        out->Release();
    }
    for (auto _ : state) {
        for (unsigned pick : picks) {
            root.core->LoadComponent(ids[pick], nullptr, IID_Bench, &out);
            benchmark::DoNotOptimize(out);
            out->Release();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picks.size()));
}
BENCHMARK(BM_LoadComponentMany)->Arg(0)->Arg(1);

void BM_PeerClassLoaderMany(benchmark::State &state) {
    Poco::ClassLoader<PluginBase> loader;
    loader.loadLibrary(KIV_BENCH_POCO_PLUGIN);
    std::vector<unsigned> picks = ManyPicks(state.range(0) != 0);
    std::vector<std::string> names;
    for (unsigned i = 0; i < kManyClasses; ++i)
        names.push_back("PluginObject" + std::to_string(i));
    for (auto _ : state) {
        for (unsigned pick : picks) {
            PluginBase *p = loader.create(names[pick]);
            benchmark::DoNotOptimize(p);
            delete p;
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(picks.size()));
    loader.unloadLibrary(KIV_BENCH_POCO_PLUGIN);
}
BENCHMARK(BM_PeerClassLoaderMany)->Arg(0)->Arg(1);

void BM_PeerClassLoader(benchmark::State &state) {
    Poco::ClassLoader<PluginBase> loader;
    loader.loadLibrary(KIV_BENCH_POCO_PLUGIN);
    for (auto _ : state) {
        PluginBase *p = loader.create("PluginObject");
        benchmark::DoNotOptimize(p);
        delete p;
    }
    loader.unloadLibrary(KIV_BENCH_POCO_PLUGIN);
}
BENCHMARK(BM_PeerClassLoader);

void BM_FactoryThroughDlsym(benchmark::State &state) {
    void *image = dlopen(kAddon.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto get = reinterpret_cast<WCGetClassObjectFunc>(dlsym(image, "WCGetClassObject"));
    if (!get) {
        state.SkipWithError("no WCGetClassObject");
        return;
    }
    for (auto _ : state) {
        void *f = nullptr;
        get(CLSID_Bench, GId_IClassGFactory, &f);
        GFactory *factory = static_cast<GFactory *>(f);
        GBaseInterface *out = nullptr;
        factory->CreateInstance(nullptr, IID_Bench, &out);
        factory->Release();
        benchmark::DoNotOptimize(out);
        out->Release();
    }
    dlclose(image);
}
BENCHMARK(BM_FactoryThroughDlsym);

// Root files of n other classes for the registration runs, each written once and removed with
// their folder when the program ends.
class RegisterFiles {
public:
    ~RegisterFiles() {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // The folder whose kiv.rep lists n classes.
    fs::path For(long n) {
        if (dir.empty()) {
            dir = fs::temp_directory_path() / ("kiv-bench-register-" + std::to_string(getpid()));
            fs::remove_all(dir);
        }
        fs::path folder = dir / std::to_string(n);
        if (fs::exists(folder / "kiv.rep"))
            return folder;
        fs::create_directories(folder);
        GRepository repo;
        repo.Init(GString((folder / "kiv.rep").c_str()), true, false);
        unsigned char image[] = "/usr/lib/kiv/addons/listed.so";
        for (long i = 0; i < n; ++i) {
            reGComponent e;
            e.componentId = GId{{0x11570000u + uint32_t(i), 7, 7, 7}};
            e.mdnmText = image;
            repo + e;
        }
        repo.Write();
        return folder;
    }

private:
    fs::path dir;
};
RegisterFiles registerFiles;

// Registering k new classes through the core into a root of n entries, as add-ons' register
// functions do. Only the registrations are timed; the first one builds the repository's index.
void BM_RegisterComponents(benchmark::State &state) {
    long n = state.range(0), k = state.range(1);
    fs::path folder = registerFiles.For(n), old = fs::current_path();
    static unsigned char arg0[] = "bench";
    static unsigned char *argv[] = {arg0, nullptr};
    unsigned char image[] = "/usr/lib/kiv/addons/registered.so";
    for (auto _ : state) {
        state.PauseTiming();
        fs::current_path(folder);
        auto *core = new GCoreSystem(1, argv);
        gCore = core;
        if (!core->IsRootLoaded() ||
            core->CurrentRepository()->GetEntries() != static_cast<unsigned long>(n))
            state.SkipWithError("the root did not load");
        state.ResumeTiming();
        for (long i = 0; i < k; ++i) {
            reGComponent e;
            e.componentId = GId{{0x5eed0000u + uint32_t(i), 9, 9, 9}};
            e.mdnmText = image;
            if (!core->RegisterComponent(e, true))
                state.SkipWithError("a registration failed");
        }
        state.PauseTiming();
        GRepository *root = core->CurrentRepository();
        if (root->GetEntries() != static_cast<unsigned long>(n + k))
            state.SkipWithError("wrong entry count");
        root->SetReadOnly(true); // the file stays as it was for the next run
        core->UnloadRootRepository();
        delete core;
        gCore = nullptr;
        fs::current_path(old);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * k);
}
BENCHMARK(BM_RegisterComponents)
    ->Args({0, 5000})
    ->Args({50000, 500})
    ->Args({50000, 5000})
    ->Args({50000, 50000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
