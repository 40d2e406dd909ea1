//===- bench/core/LoadComponentBench.cpp - Making an object from an image already loaded ---===//
// Our LoadComponent (repository lookup, image list lookup, factory, object) with the class
// listed last among 1, 100 and 10,000 root entries; a peer class loader making an object from
// a library it has loaded; and the floor: the image's factory called straight through dlsym.
//===----------------------------------------------------------------------===//
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <Poco/ClassLoader.h>

#include "BenchIds.h"
#include "PocoPluginBase.h"
#include "core/AddonExports.h"
#include "core/GCoreSystem.h"
#include "core/GFactory.h"
#include "persist/GRepository.h"
#include "persist/reGComponent.h"

namespace fs = std::filesystem;

namespace {

const std::string kAddon = KIV_BENCH_ADDON;

// A working folder whose kiv.rep lists entries - 1 other classes, then the one we make.
class Root {
public:
    explicit Root(long entries) {
        old = fs::current_path();
        dir = fs::temp_directory_path() / ("kiv-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        {
            GRepository repo;
            repo.Init(GString("kiv.rep"), true, false);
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
            repo.Write();
        }
        static unsigned char arg0[] = "bench";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
    }
    ~Root() {
        delete core;
        gCore = nullptr;
        fs::current_path(old);
        fs::remove_all(dir);
    }
    GCoreSystem *core;

private:
    fs::path old, dir;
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

} // namespace

BENCHMARK_MAIN();
