//===- platform/os/posix/ImageCheck.cpp - An add-on image looked at before it is mapped ---===//
#include "kiv/platform/os/ImageCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kiv/platform/os/posix/Error.h"

namespace os {
namespace {

using Header = ElfW(Ehdr);
using Segment = ElfW(Phdr);

// pread may give fewer bytes than asked, so this goes on until all have come; a file that ends
// earlier gives false.
bool ReadAt(int fd, void *to, size_t size, off_t at) {
    char *p = static_cast<char *>(to);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
        at += n;
    }
    return true;
}

// The -1 keeps a refused file apart from a failed system call, which gives a positive errno;
// load_library() goes by the sign.
int Refuse(std::string &why, const char *text) {
    why = text;
    return -1;
}

// What the file's bytes say, for an open regular file of size bytes.
int CheckElf(int fd, uint64_t size, std::string &why) {
    Header h;
    if (size < sizeof h)
        return Refuse(why, "shorter than an ELF header: not an add-on image, or cut short");
    if (!ReadAt(fd, &h, sizeof h, 0)) {
        why = "reading the image: " + posix::reason_text(errno ? errno : EIO);
        return errno ? errno : EIO;
    }
    if (std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0)
        return Refuse(why, "not an ELF file");
    if (h.e_ident[EI_CLASS] != (sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32) ||
        h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_machine != EM_X86_64)
        return Refuse(why, "an ELF file for another machine");
    if (h.e_type != ET_DYN)
        return Refuse(why, "not an ELF shared object");
    // Entries of exactly our size can be read straight into an array of Segment. PN_XNUM means
    // that the real count is kept elsewhere in the file.
    if (h.e_phentsize != sizeof(Segment) || h.e_phnum == 0 || h.e_phnum == PN_XNUM)
        return Refuse(why, "the ELF program headers are malformed");
    const uint64_t table = uint64_t(h.e_phnum) * sizeof(Segment);
    // Subtracted, not added, because e_phoff + table could wrap round. With 10 headers of 56 bytes
    // the table takes 560, so in a file of 1000 bytes e_phoff may be 440 at most.
    if (h.e_phoff > size || table > size - h.e_phoff)
        return Refuse(why, "the program headers lie past the end of the file: cut short");
    std::vector<Segment> segments(h.e_phnum);
    if (!ReadAt(fd, segments.data(), size_t(table), off_t(h.e_phoff))) {
        why = "reading the image: " + posix::reason_text(errno ? errno : EIO);
        return errno ? errno : EIO;
    }
    for (const Segment &s : segments) {
        if (s.p_type != PT_LOAD && s.p_type != PT_DYNAMIC && s.p_type != PT_INTERP)
            continue;
        // Touching a mapped page that lies wholly past the file's end raises SIGBUS, hence the
        // check before loading. p_filesz counts here, not p_memsz: the zeroed rest of a segment
        // has no bytes in the file.
        if (s.p_offset > size || s.p_filesz > size - s.p_offset)
            return Refuse(why, "a segment lies past the end of the file: cut short");
    }
    return 0;
}

} // namespace

// Gives 0 when the checks pass, -1 when the file is refused for what it is, or else an errno; why
// is filled in for both failures.
int check_image_file(const char *path, std::string &why) {
    try {
        // Without O_NONBLOCK, opening a FIFO would wait for a writer. O_NOCTTY keeps a terminal
        // from becoming the process's own.
        int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            int err = errno;
            why = "opening the image: " + posix::reason_text(err);
            return err;
        }
        struct stat st;
        int result = 0;
        if (::fstat(fd, &st) != 0) {
            result = errno;
            why = "measuring the image: " + posix::reason_text(result);
        } else if (!S_ISREG(st.st_mode)) {
            result = Refuse(why, S_ISDIR(st.st_mode) ? "a folder, not an image file"
                                                     : "not a regular file (a pipe or a device?)");
        } else {
            result = CheckElf(fd, uint64_t(st.st_size), why);
        }
        ::close(fd);
        return result;
    } catch (const std::bad_alloc &) {
        why = "checking the image: out of memory";
        return ENOMEM;
    }
}

} // namespace os
