//===- tests/addons/ScriptSupport.h - What the scripted components share -*- C++ -*-===//
// The call log, the counting object and the factory of the scripted screen, input and timer.
// Every call a component receives becomes one line "<who> <call> <arguments>" appended to the
// file KIV_TEST_CALL_LOG names, so whole-process tests can read what the host did.
//===----------------------------------------------------------------------===//
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    std::snprintf(text, sizeof text, "%08x-%08x-%08x-%08x", id.words[0], id.words[1],
                  id.words[2], id.words[3]);
    return text;
}

inline long EnvNumber(const char *name, long fallback) {
    const char *text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Counts the references of one component and answers for its one interface. Released to
// zero, it destroys the interface object first, then itself, and notes that in the log.
class Object : public GBaseInterface {
public:
    Object(const char *name, const GId &interfaceId) : who(name), iid(interfaceId) {}
    ~Object() override { Log(std::string(who) + " destroyed"); }
    bool QueryInterface(GId const &id, void **out) override {
        if (id == iid && parent)
            return FinishQI(parent, out);
        return GBaseInterface::QueryInterface(id, out);
    }

private:
    const char *who;
    GId iid;
};

// Makes a fresh component for each CreateInstance; Make builds the interface object around
// the counting object it is given.
class Factory : public GFactory {
public:
    using MakeFunc = void (*)(Object *inner);
    Factory(const char *name, const GId &interfaceId, MakeFunc makeFunc)
        : GFactory(nullptr, nullptr), who(name), iid(interfaceId), make(makeFunc), count(1) {}
    bool QueryInterface(GId const &, void **out) override {
        *out = nullptr;
        return false;
    }
    unsigned long AddRef() override { return ++count; }
    unsigned long Release() override {
        unsigned long left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    bool CreateInstance(GBaseInterface *, const GId &id, GBaseInterface **out) override {
        if (id != iid)
            return false;
#ifdef KIV_SCRIPT_CLAIMS_WITHOUT_OBJECT
        // Says it made one and hands out nothing.
        (void)out;
        return true;
#endif
        Object *inner = new Object(who, iid);
        make(inner); // becomes the inner object's parent
        bool ok = inner->QueryInterface(id, reinterpret_cast<void **>(out));
        inner->Release(); // the query's reference is the caller's
        return ok;
    }

private:
    const char *who;
    GId iid;
    MakeFunc make;
    unsigned long count;
};

} // namespace script

// Every scripted image exports its factory for one class.
#define KIV_SCRIPT_EXPORTS(who, clsid, iid, makeFunc)                                          \
    bool WCEntryPoint(GComponent *, void *, GCore *) { return true; }                          \
    bool WCGetClassObject(const GId &c, const GId &i, void **factory) {                         \
        if (c != (clsid) || i != GId_IClassGFactory)                                            \
            return false;                                                                      \
        *factory = static_cast<GFactory *>(new script::Factory(who, iid, makeFunc));           \
        return true;                                                                           \
    }                                                                                          \
    bool WCRegisterServer(unsigned char *) { return false; }                                   \
    bool WCUnregisterServer() { return false; }
