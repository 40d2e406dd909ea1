//===- tests/host/HostFixture.h - A core whose kiv.rep lists the scripted components -*- C++ -*-===//
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "kiv/components/ComponentIds.h"
#include "tests/support/CoreFixture.h"

// Runs host tests on a core whose repository names scripted add-ons, and reads back the log of
// calls they leave. SetUp puts the log's path in the environment, so it comes before StartWith,
// which writes the repository and then starts the core.
class HostFixture : public CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        log = (dir / "calls.log").string();
        setenv("KIV_TEST_CALL_LOG", log.c_str(), 1);
    }
    // The environment belongs to the process and would leak into the next test. KIV_TEST_KEYS is
    // not cleared here, so a test that sets it must unset it.
    void TearDown() override {
        for (const char *name : {"KIV_TEST_CALL_LOG", "KIV_TEST_SCREEN_MODES",
                                 "KIV_TEST_SCREEN_FAIL", "KIV_TEST_SCREEN_FRAME_US"})
            unsetenv(name);
        CoreFixture::TearDown();
    }

    void StartWith(const char *screenImage = "script_screen") {
        MakeRepository({{CLSID_GScreen, Addon(screenImage)},
                        {CLSID_GInput, Addon("script_input")},
                        {CLSID_GTimer, Addon("script_timer")}});
        StartCore();
    }

    // Reads the file afresh on each call; a log that does not exist gives an empty vector.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    std::string log;
};
