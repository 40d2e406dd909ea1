//===- core/AddonGuard.cpp - Calls into add-on code that no exception leaves ----===//
#include "kiv/core/AddonGuard.h"

#include <cstring>

namespace {
// Plain buffers, nothing to destroy: a thread_local with a destructor is registered with the
// C library on its thread's first use, and when memory has just run out (a bad_alloc is the
// likeliest exception to note) that registration ends the process. Longer texts are cut.
constexpr size_t kThrowText = 1024;
struct ThrowTexts {
    char noted[kThrowText];
    char taken[kThrowText]; // what the last take handed out
};
thread_local ThrowTexts texts;

void Append(char *to, size_t &at, const char *text) {
    size_t n = std::strlen(text);
    if (n > kThrowText - 1 - at)
        n = kThrowText - 1 - at;
    std::memcpy(to + at, text, n);
    at += n;
    to[at] = '\0';
}
} // namespace

void NoteAddonThrow(const char *call, const char *what) noexcept {
    size_t at = 0;
    texts.noted[0] = '\0';
    Append(texts.noted, at, call ? call : "a call");
    Append(texts.noted, at, " threw: ");
    Append(texts.noted, at, what ? what : "");
}

const char *TakeAddonThrow() noexcept {
    std::memcpy(texts.taken, texts.noted, kThrowText);
    texts.noted[0] = '\0';
    return texts.taken;
}
