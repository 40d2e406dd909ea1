//===- fuzz/RepositoryFuzzer.cpp - Arbitrary bytes as a repository file -----===//
// The bytes become a file that Init loads. Init must agree with the image check, and the
// bytes-only load with a read-only Init (answer, flaw, maps); a refused
// file must be left as it was. A loaded repository has every entry read back into a
// reGComponent, looked up, added again and written; what it writes must load again and write
// the same bytes. Class ids are answered in place as a probe answers them.
//===----------------------------------------------------------------------===//
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "kiv/persist/FlatCheck.h"
#include "kiv/persist/GRepository.h"
#include "kiv/persist/GRepositoryBytes.h"
#include "kiv/persist/reGComponent.h"
#include "kiv/platform/TextFunctions.h"

namespace {

using Bytes = std::vector<uint8_t>;

// In memory where there is such a folder: each write syncs its file.
const std::string &FilePath() {
    static const std::string path = [] {
        std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return dir + "/kiv-fuzz-repository-" + std::to_string(getpid()) + ".rep";
    }();
    return path;
}

Bytes Read(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string &p, const uint8_t *data, size_t size) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Before any entry of r is handed out: the answer in place for every class id the file lists,
// asked twice (the second from the memo), is the text a probe gets from a copy of the file.
void AnswersInPlace(GRepository &r, const std::string &path) {
    GRepository probed;
    KIV_FUZZ_CHECK(probed.Init(GString(path.c_str()), false, true));
    for (unsigned long i = 0; i < probed.GetEntries(); ++i) {
        reGComponent c;
        c = *probed[i];
        reGComponent probe;
        probe.componentId = c.componentId;
        bool found = probed = probe;
        for (int twice = 0; twice < 2; ++twice) {
            const unsigned char *image = r.FindComponentImage(c.componentId);
            KIV_FUZZ_CHECK((image != nullptr) == found);
            KIV_FUZZ_CHECK(!found || StrCmp(image, probe.mdnmText) == 0);
        }
    }
}

bool SameText(const char *a, const char *b) {
    return a == b || (a && b && std::strcmp(a, b) == 0);
}

// The bytes-only load says what a read-only repository says of the file, and holds its maps.
void SameAsBytes(const std::string &path) {
    GRepository r;
    bool loaded = r.Init(GString(path.c_str()), false, true);
    GRepositoryBytes b;
    KIV_FUZZ_CHECK(b.Load(GString(path.c_str())) == loaded);
    KIV_FUZZ_CHECK(SameText(b.GetLoadFlaw().reason, r.GetLoadFlaw().reason));
    KIV_FUZZ_CHECK(b.GetLoadFlaw().offset == r.GetLoadFlaw().offset);
    KIV_FUZZ_CHECK(b.GetEntries() == (loaded ? r.GetEntries() : 0));
    for (unsigned long i = 0; i < b.GetEntries(); ++i) {
        GRepositoryEntry *e = r[i];
        KIV_FUZZ_CHECK(e != nullptr);
        unsigned long size = e->GetBufferSize();
        KIV_FUZZ_CHECK(std::memcmp(b.GetEntry(i), e->GetBuffer(), size) == 0);
    }
    KIV_FUZZ_CHECK(b.GetEntry(b.GetEntries()) == nullptr);
}

void Exercise(GRepository &r) {
    unsigned long n = r.GetEntries();
    KIV_FUZZ_CHECK(r[n] == nullptr);
    for (unsigned long i = 0; i < n; ++i) {
        GRepositoryEntry *stored = r[i];
        KIV_FUZZ_CHECK(stored != nullptr);
        reGComponent c;
        c = *stored;
        StrLen(c.frnmText);
        StrLen(c.vridText);
        StrLen(c.mdnmText);
        StrLen(c.path);
        static_cast<void>(r == c); // run for the reads it makes; either answer may be right
        reGComponent probe;
        probe.componentId = c.componentId;
        r = probe;
        StrLen(probe.mdnmText);
        GRepositoryEntry plain(stored->type, stored->path, stored->mime);
        static_cast<void>(r == plain);
    }
    if (n > 0) {
        reGComponent c;
        c = *r[0];
        KIV_FUZZ_CHECK(r + c);
        KIV_FUZZ_CHECK(r == c);
        KIV_FUZZ_CHECK(r - c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string &path = FilePath();
    Write(path, data, size);
    bool sound = CheckRepositoryImage(data, size, nullptr);
    SameAsBytes(path);
    {
        GRepository r;
        bool loaded = r.Init(GString(path.c_str()), false, false);
        KIV_FUZZ_CHECK(loaded == sound);
        if (!loaded) {
            KIV_FUZZ_CHECK(r.GetLoadFlaw().Found());
            KIV_FUZZ_CHECK(r.GetChildren() == nullptr);
            KIV_FUZZ_CHECK(!r.Write());
        } else {
            AnswersInPlace(r, path);
            Exercise(r);
            KIV_FUZZ_CHECK(r.Write());
        }
    } // a loaded repository writes itself once more here
    Bytes written = Read(path);
    if (!sound) {
        KIV_FUZZ_CHECK(written == Bytes(data, data + size));
    } else {
        KIV_FUZZ_CHECK(CheckRepositoryImage(written.data(), written.size(), nullptr));
        GRepository again;
        KIV_FUZZ_CHECK(again.Init(GString(path.c_str()), false, false));
        KIV_FUZZ_CHECK(again.Write());
        KIV_FUZZ_CHECK(Read(path) == written);
        again.Reset(true);
    }
    unlink(path.c_str());
    unlink((path + ".lock").c_str()); // the saves' lock file; nobody holds it now
    return 0;
}
