//===- tests/messaging/MessagingTestSupport.h - Receivers that record, transmissions with a value -*- C++ -*-===//
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kiv/core/GId.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/persist/GUIntAttrib.h"

namespace messaging_test {

// A transmission whose map holds one unsigned "VALU" attribute.
inline GTransmission WithValue(unsigned long type, unsigned long code, uint32_t value) {
    GTransmission t(type, code);
    GUIntAttrib a;
    a.id = Id2Int("VALU");
    a.value = value;
    t.data.AddAttrib(a);
    return t;
}

// The "VALU" attribute, or -1 when the map holds none.
inline long ValueOf(GTransmission &t) {
    GUIntAttrib a;
    if (!t.data.FindAttrib(&a, Id2Int("VALU"), SearchById))
        return -1;
    return static_cast<long>(a.value);
}

// One line per delivery, shared by several receivers: "name:type.code=value".
class Log {
public:
    void Add(const std::string &line) {
        std::lock_guard<std::mutex> hold(lock);
        lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> hold(lock);
        return lines;
    }

private:
    std::mutex lock;
    std::vector<std::string> lines;
};

class RecordingReceiver : public GReceiver {
public:
    RecordingReceiver(Log &into, std::string called) : log(into), name(std::move(called)) {}
    long Listen(GTransmission &t) override {
        log.Add(name + ":" + std::to_string(t.type) + "." + std::to_string(t.code) + "=" +
                std::to_string(ValueOf(t)));
        return 0;
    }
    using GReceiver::Listen;

private:
    Log &log;
    std::string name;
};

} // namespace messaging_test
