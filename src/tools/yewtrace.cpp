// yewtrace: the trace viewer; owns the trace queue and prints every line it receives.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <poll.h>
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

// "hh:mm:ss  text", with "!" in place of the second blank for a line that carried a bell.
void PrintElement(const TraceElement& el) {
    std::time_t t = std::time_t(el.lRequest);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &tm);
    std::printf("%s %c%s\n", stamp, el.lLength < 0 ? '!' : ' ', el.szText);
    std::fflush(stdout);
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] != '/')) {
        std::fprintf(stderr, "usage: yewtrace [/queue-name]   (default %s)\n", TRACE_QUEUE_NAME);
        return 2;
    }
    const char* name = argc == 2 ? argv[1] : TRACE_QUEUE_NAME;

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
