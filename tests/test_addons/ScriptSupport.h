//===- tests/test_addons/ScriptSupport.h - What the scripted components share -*- C++ -*-===//
// The call log of the scripted screen, input and timer. Every call a component receives
// becomes one line "<who> <call> <arguments>" appended to the file KIV_TEST_CALL_LOG names, so
// whole-process tests can read what the host did; each one notes "<who> destroyed" as it goes.
//===----------------------------------------------------------------------===//
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <kiv/kiv.h>

namespace script {

inline void Log(const std::string &line) {
    const char *path = std::getenv("KIV_TEST_CALL_LOG");
    if (!path || !*path)
        return;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size()); // one write: lines of two threads never mix
    ::close(fd);
}

inline std::string IdText(const GId &id) {
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", id.words[0], id.words[1], id.words[2],
                  id.words[3]);
    return text;
}

// KIV_TEST_THROW="screen DrawFrame,input Attach": those calls throw (after their log line).
// KIV_TEST_FALSE="input Attach": those calls answer false.
inline bool Listed(const char *variable, const std::string &who, const char *call) {
    const char *list = std::getenv(variable);
    if (!list)
        return false;
    std::string text = std::string(",") + list + ",";
    return text.find("," + who + " " + call + ",") != std::string::npos;
}
inline void MaybeThrow(const std::string &who, const char *call) {
    if (Listed("KIV_TEST_THROW", who, call))
        throw std::runtime_error("scripted " + who + " " + call + " threw");
}

// KIV_TEST_STUCK="screen DrawFrame": that call never returns (after its log line).
inline void MaybeStick(const std::string &who, const char *call) {
    if (Listed("KIV_TEST_STUCK", who, call))
        for (;;)
            ::pause();
}

inline long EnvNumber(const char *name, long fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

} // namespace script
