// Raw byte input from the terminal: the session's descriptor, or /dev/tty opened for the read.
#include "cons32/console_tty.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "cons32/console_keys.h"
#include "cons32/terminal.h"

namespace {

int WaitAndRead(int fd, unsigned char* buf, std::size_t max, int timeout_ms, EvResult* why) {
    const EvResult woke = EvWait(fd, timeout_ms);
    if (why) *why = woke;
    if (woke != EV_INPUT) return 0;   // a signal (a resize, a request to end), a wake, the time
    ssize_t n;
    do n = read(fd, buf, max);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    return n <= 0 ? -1 : int(n);
}

// No session: a key read on the normal terminal (for example after a report on stderr).
int ReadOutsideSession(unsigned char* buf, std::size_t max, int timeout_ms, EvResult* why) {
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
    int n = WaitAndRead(fd, buf, max, timeout_ms, why);
    if (haveModes) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return n;
}

}   // namespace

int ConReadTerminal(unsigned char* buf, std::size_t max, int timeout_ms, EvResult* why) {
    int fd = TermInputFd();
    if (fd < 0) return ReadOutsideSession(buf, max, timeout_ms, why);
    return WaitAndRead(fd, buf, max, timeout_ms, why);
}
