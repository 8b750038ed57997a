// yewtrace: the trace viewer; owns the trace queue and prints every line it receives.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "platform/tracequeue.h"

namespace {

volatile std::sig_atomic_t s_stop = 0;

void OnSignal(int) { s_stop = 1; }

// The stop signals stay blocked except while waiting in ppoll, so one that arrives between two
// lines can never be missed by a blocking read; the queue is removed on the way out.
void CatchStopSignals(sigset_t* waitMask) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigset_t stops;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&stops, sig);
    }
    sigprocmask(SIG_BLOCK, &stops, waitMask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(waitMask, sig);
}

// The length of the UTF-8 sequence at s (at most n bytes) and its code point; 0 when the bytes
// are not a valid sequence.
int Utf8Sequence(const unsigned char* s, std::size_t n, unsigned* cp) {
    int len = s[0] >= 0xF0 && s[0] <= 0xF4 ? 4 : s[0] >= 0xE0 ? 3 : s[0] >= 0xC2 && s[0] < 0xE0 ? 2 : 0;
    if (len == 0 || std::size_t(len) > n) return 0;
    unsigned c = s[0] & (0x7F >> len);
    for (int i = 1; i < len; i++) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = c << 6 | (s[i] & 0x3F);
    }
    if ((len == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
        (len == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
    *cp = c;
    return len;
}

// The text with every control character shown as an escape: C0 other than tab and newline, DEL,
// and C1 (a raw byte, or encoded in UTF-8), so a traced name can never drive the terminal.
std::string Visible(const char* text) {
    std::string out;
    const auto* s = (const unsigned char*)text;
    const std::size_t n = std::strlen(text);
    char esc[12];
    for (std::size_t i = 0; i < n;) {
        unsigned char b = s[i];
        if (b < 0x80) {
            if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F) {
                std::snprintf(esc, sizeof esc, "\\x%02X", b);
                out += esc;
            } else {
                out += char(b);
            }
            i++;
            continue;
        }
        unsigned cp = 0;
        int len = Utf8Sequence(s + i, n - i, &cp);
        if (len == 0) {   // a byte outside any valid sequence, C1 bytes among them
            std::snprintf(esc, sizeof esc, "\\x%02X", b);
            out += esc;
            i++;
        } else if (cp >= 0x80 && cp <= 0x9F) {
            std::snprintf(esc, sizeof esc, "\\u%04X", cp);
            out += esc;
            i += std::size_t(len);
        } else {
            out.append(text + i, std::size_t(len));
            i += std::size_t(len);
        }
    }
    return out;
}

// "hh:mm:ss  text", with "!" in place of the second blank for a line that carried a bell.
void PrintElement(const TraceElement& el) {
    std::time_t t = std::time_t(el.lRequest);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    if (el.lLength == 0) {
        const long lost = std::strtol(el.szText, nullptr, 10);
        std::printf("%s  (%ld line%s dropped: the queue was full)\n", stamp, lost, lost == 1 ? "" : "s");
    } else {
        std::printf("%s %c%s\n", stamp, el.lLength < 0 ? '!' : ' ', Visible(el.szText).c_str());
    }
    std::fflush(stdout);
}

// One viewer a queue: a second would take half the lines and remove the queue under the first.
// The name is held as an abstract socket address, which the system frees however the viewer ends.
bool ClaimQueue(const char* name) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;   // nothing to hold the claim with: go on as before
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string key = std::string("yewtrace") + name;
    const std::size_t n = std::min(key.size(), sizeof addr.sun_path - 1);
    std::memcpy(addr.sun_path + 1, key.data(), n);   // sun_path[0] stays 0: the abstract namespace
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n)) == 0)
        return true;   // kept open until the viewer ends
    const bool taken = errno == EADDRINUSE;
    close(fd);
    return !taken;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] != '/')) {
        std::fprintf(stderr, "usage: yewtrace [/queue-name]   (default %s)\n", TRACE_QUEUE_NAME);
        return 2;
    }
    const char* name = argc == 2 ? argv[1] : TRACE_QUEUE_NAME;

    if (!ClaimQueue(name)) {
        std::fprintf(stderr, "yewtrace: another yewtrace is listening on %s\n", name);
        return 1;
    }
    sigset_t waitMask;
    CatchStopSignals(&waitMask);
    mqd_t q;
    int rc = TraceQueueCreate(name, &q);
    if (rc != 0) {
        std::fprintf(stderr, "yewtrace: cannot create queue %s: %s\n", name, std::strerror(rc));
        return 1;
    }
    std::fprintf(stderr, "yewtrace: listening on %s (Ctrl-C ends)\n", name);

    int status = 0;
    while (!s_stop) {
        // On Linux the queue descriptor is a file descriptor that poll understands.
        pollfd pfd{q, POLLIN, 0};
        int ready = ppoll(&pfd, 1, nullptr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::fprintf(stderr, "yewtrace: waiting on %s: %s\n", name, std::strerror(errno));
            status = 1;
            break;
        }
        TraceElement el;
        rc = TraceQueueRead(q, &el);
        if (rc == 0) PrintElement(el);
        else if (rc != EBADMSG && rc != EINTR && rc != EAGAIN) {
            std::fprintf(stderr, "yewtrace: reading %s: %s\n", name, std::strerror(rc));
            status = 1;
            break;
        }
    }
    TraceQueueClose(q);
    TraceQueueRemove(name);
    return status;
}
