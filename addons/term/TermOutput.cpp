//===- addons/term/TermOutput.cpp - The terminal the pictures are written to ---===//
#include "TermOutput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

bool TermOutput::Open() {
    if (fd >= 0)
        return true;
    // A descriptor of our own: the picture stays on this terminal whatever becomes of
    // standard output later.
    if (isatty(STDOUT_FILENO))
        fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    else
        fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    return fd >= 0;
}

void TermOutput::Close() {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

bool TermOutput::Size(int &cols, int &rows) const {
    winsize ws{};
    if (fd < 0 || ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
        return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

bool TermOutput::WriteAll(const std::string &bytes, std::string &why) {
    if (fd < 0) {
        why = "no terminal";
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made the terminal non-blocking: wait for room, but not for ever.
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 5000) <= 0) {
                why = "the terminal took no output for five seconds";
                return false;
            }
        } else {
            why = n == 0 ? "the terminal took nothing" : std::strerror(errno);
            return false;
        }
    }
    return true;
}
