//===- tests/support/CoreFixture.h - A working directory with a kiv.rep -*- C++ -*-===//
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "kiv/core/GCoreSystem.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/reGComponent.h"

// Runs each test in a fresh folder; the core opens kiv.rep relative to it.
class CoreFixture : public testing::Test {
protected:
    void SetUp() override {
        old = std::filesystem::current_path();
        // A folder of its own: a parameterised test's name holds a '/', which would make two.
        std::string pattern = (std::filesystem::temp_directory_path() / "kiv-core-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
        dir = pattern;
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        delete core;
        gCore = nullptr;
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    static std::string Addon(const char *name) {
        return std::string(KIV_TEST_ADDON_DIR) + "/" + name + ".so";
    }

    // Writes kiv.rep with one component entry per (class id, image path).
    static void MakeRepository(std::initializer_list<std::pair<GId, std::string>> components) {
        GRepository repo;
        ASSERT_TRUE(repo.Init(GString("kiv.rep"), true, false));
        for (const auto &[id, image] : components) {
            reGComponent entry;
            entry.componentId = id;
            entry.mdnmText = reinterpret_cast<unsigned char *>(const_cast<char *>(image.c_str()));
            ASSERT_TRUE(repo + entry);
        }
        ASSERT_TRUE(repo.Write());
    }

    void StartCore() {
        static unsigned char arg0[] = "kiv";
        static unsigned char *argv[] = {arg0, nullptr};
        core = new GCoreSystem(1, argv);
        gCore = core;
    }

    std::filesystem::path old, dir;
    GCoreSystem *core = nullptr;
};
