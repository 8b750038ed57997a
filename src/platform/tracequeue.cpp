// Trace queue: the POSIX message queue /PRINTF32 that yewtrace owns and the programs send lines to.
#include "platform/tracequeue.h"
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <vector>

int TraceQueueOpen(const char* name, mqd_t* q) {
    mqd_t h = mq_open(name, O_WRONLY | O_NONBLOCK);
    if (h == mqd_t(-1)) return errno == ENOENT ? TRACEQ_NO_QUEUE : TRACEQ_ERROR;
    *q = h;
    return TRACEQ_OK;
}

namespace {

// Lines dropped on a full queue and not yet told to the viewer (any thread may trace).
std::atomic<long> s_dropped{0};

int Send(mqd_t q, std::int64_t lRequest, std::int32_t lLength, const char* text, std::size_t size) {
    TraceElement el;
    if (size > sizeof el.szText) size = sizeof el.szText;
    el.lRequest = lRequest;
    el.lLength = lLength;
    std::memcpy(el.szText, text, size);
    for (;;) {
        if (mq_send(q, reinterpret_cast<const char*>(&el), TRACE_HEADER_LEN + size, 0) == 0) return TRACEQ_OK;
        if (errno == EAGAIN) return TRACEQ_FULL;
        if (errno != EINTR) return TRACEQ_ERROR;
    }
}

}   // namespace

int TraceQueueWrite(mqd_t q, std::int64_t lRequest, std::int32_t lLength, const char* text,
                    std::size_t size) {
    // The lines lost go first, so the viewer shows the gap where it is.
    if (const long lost = s_dropped.load(); lost > 0) {
        char count[24];
        const int n = std::snprintf(count, sizeof count, "%ld", lost);
        const int rc = Send(q, lRequest, 0, count, std::size_t(n) + 1);
        if (rc == TRACEQ_FULL) ++s_dropped;
        if (rc != TRACEQ_OK) return rc;
        s_dropped -= lost;
    }
    const int rc = Send(q, lRequest, lLength, text, size);
    if (rc == TRACEQ_FULL) ++s_dropped;
    return rc;
}

void TraceQueueClose(mqd_t q) { mq_close(q); }

int TraceQueueCreate(const char* name, mqd_t* q) {
    // The system's default limit allows 10 waiting elements; a privileged viewer may keep more.
    for (long maxmsg : {256L, 10L}) {
        mq_attr attr{};
        attr.mq_maxmsg = maxmsg;
        attr.mq_msgsize = sizeof(TraceElement);
        // Only the user who runs the viewer may write to it (and so reach its terminal).
        mqd_t h = mq_open(name, O_RDONLY | O_CREAT, 0600, &attr);
        if (h != mqd_t(-1)) {
            *q = h;
            return TRACEQ_OK;
        }
        if (errno != EINVAL && errno != EMFILE && errno != ENOMEM) return errno;
    }
    return errno;
}

int TraceQueueRead(mqd_t q, TraceElement* el) {
    // A queue left by an older viewer may allow larger elements: read into a buffer that fits.
    mq_attr attr{};
    if (mq_getattr(q, &attr) != 0) return errno;
    std::vector<char> buf(std::size_t(attr.mq_msgsize) > sizeof *el ? std::size_t(attr.mq_msgsize)
                                                                    : sizeof *el);
    ssize_t n = mq_receive(q, buf.data(), buf.size(), nullptr);
    if (n < 0) return errno;
    std::memset(el, 0, sizeof *el);
    if (std::size_t(n) < TRACE_HEADER_LEN) return EBADMSG;
    std::size_t text = std::size_t(n) - TRACE_HEADER_LEN;
    if (text > TRACE_LINE_LEN) text = TRACE_LINE_LEN;
    std::memcpy(el, buf.data(), TRACE_HEADER_LEN);
    std::memcpy(el->szText, buf.data() + TRACE_HEADER_LEN, text);
    el->szText[text] = '\0';
    return 0;
}

int TraceQueueRemove(const char* name) { return mq_unlink(name) == 0 ? 0 : errno; }
