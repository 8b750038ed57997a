// Raw byte input from the terminal: the session's descriptor, or /dev/tty opened for the read.
#include "cons32/console_tty.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "cons32/console_keys.h"
#include "cons32/terminal.h"

namespace {

int WaitAndRead(int fd, unsigned char* buf, std::size_t max, int timeout_ms, int otherFd = -1,
                bool* otherReady = nullptr) {
    struct pollfd p[2] = {{fd, POLLIN, 0}, {otherFd, POLLIN, 0}};
    int rc = poll(p, otherFd >= 0 ? 2 : 1, timeout_ms);
    if (rc < 0) return errno == EINTR ? 0 : -1;   // a signal (a resize, a request to end) ends the wait
    if (otherReady) *otherReady = otherFd >= 0 && (p[1].revents & (POLLIN | POLLERR | POLLHUP));
    if (rc == 0 || !(p[0].revents & (POLLIN | POLLERR | POLLHUP))) return 0;
    ssize_t n;
    do n = read(fd, buf, max);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return n <= 0 ? -1 : int(n);
}

// No session: a key read on the normal terminal (for example after a report on stderr).
int ReadOutsideSession(unsigned char* buf, std::size_t max, int timeout_ms) {
    int fd = isatty(STDIN_FILENO) ? dup(STDIN_FILENO) : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct termios saved, raw;
    bool haveModes = tcgetattr(fd, &saved) == 0;
    if (haveModes) {
        raw = saved;
        cfmakeraw(&raw);
        raw.c_oflag = saved.c_oflag;   // keep output processing for whatever is printed meanwhile
        tcsetattr(fd, TCSANOW, &raw);
    }
    int n = WaitAndRead(fd, buf, max, timeout_ms);
    if (haveModes) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return n;
}

}   // namespace

int ConReadTerminal(unsigned char* buf, std::size_t max, int timeout_ms) {
    int fd = TermInputFd();
    if (fd < 0) return ReadOutsideSession(buf, max, timeout_ms);
    return WaitAndRead(fd, buf, max, timeout_ms);
}

int ConReadTerminalOr(unsigned char* buf, std::size_t max, int timeout_ms, int otherFd, bool* otherReady) {
    int fd = TermInputFd();
    *otherReady = false;
    if (fd < 0) return ReadOutsideSession(buf, max, timeout_ms);
    return WaitAndRead(fd, buf, max, timeout_ms, otherFd, otherReady);
}
