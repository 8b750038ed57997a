// Debug trace: printf-style diagnostic lines sent to the trace viewer's queue, one line per thread.
#include "common/trace.h"
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include "platform/tracequeue.h"

namespace {

// One thread's line being assembled.
struct TraceLine {
    int iCol;       // where the next character goes
    int iLastCol;   // last column written, -1 when the line is empty
    int fBell;      // a bell was seen: the line is sent with a negative length
    char szText[TRACE_LINE_LEN + 1];
};

// Indexed by thread number; each thread touches only its own slot, so nothing is locked. The
// states are static rather than allocated: the tracked allocator is single-threaded and traces
// itself, and a trace from any thread must not go through it.
TraceLine s_lines[TRACE_MAX_THREAD + 1];
bool s_lineMade[TRACE_MAX_THREAD + 1];
std::atomic<int> s_nextThread{2};
TraceSink s_sink = nullptr;
const char* s_queueName = TRACE_QUEUE_NAME;

std::int64_t NowSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return std::int64_t(ts.tv_sec) + (ts.tv_nsec >= 500000000 ? 1 : 0);
}

void ResetLine(TraceLine* line) {
    line->iCol = 0;
    line->iLastCol = -1;
    line->fBell = 0;
}

// Sends the text up to the last written column with its terminator. The line is reset even when
// sending fails, so a failure can never let the column run past the end of the text.
int SendLine(TraceLine* line, mqd_t q) {
    int size = line->iLastCol + 2;
    line->szText[line->iLastCol + 1] = '\0';
    std::int32_t len = line->fBell ? -size : size;
    int rc = 0;
    if (s_sink) {
        if (s_sink(NowSeconds(), len, line->szText) != 0) rc = TRACE_ERR_WRITE;
    } else {
        int w = TraceQueueWrite(q, NowSeconds(), len, line->szText, std::size_t(size));
        if (w != TRACEQ_OK && w != TRACEQ_FULL)   // a full queue drops the line
            rc = TRACE_ERR_WRITE;
    }
    ResetLine(line);
    return rc;
}

// Feeds one character; returns a sending failure code or 0.
int FeedChar(TraceLine* line, char c, mqd_t q) {
    switch (c) {
        case '\a': line->fBell = 1; break;
        case '\t': {
            int next = (line->iCol / 5 + 1) * 5;
            if (next > TRACE_LINE_LEN) next = TRACE_LINE_LEN;
            for (int k = line->iLastCol + 1; k < next; k++)
                if (k >= line->iCol) line->szText[k] = ' ';
            line->iCol = next;
            break;
        }
        case '\n':
        case '\f': return SendLine(line, q);
        case '\v': break;
        case '\r': line->iCol = 0; break;
        case '\b':   // never sent by the program; steps back like a terminal
            if (line->iCol > 0) line->iCol--;
            break;
        default:
            line->szText[line->iCol] = c;
            if (line->iCol > line->iLastCol) line->iLastCol = line->iCol;
            line->iCol++;
            break;
    }
    if (line->iCol >= TRACE_LINE_LEN) return SendLine(line, q);
    return 0;
}

// Closes the queue opened for one call on every way out.
struct QueueGuard {
    mqd_t q = mqd_t(-1);
    ~QueueGuard() {
        if (q != mqd_t(-1)) TraceQueueClose(q);
    }
};

}   // namespace

int trace_thread_number() {
    thread_local int number = 0;
    if (number == 0) number = gettid() == getpid() ? 1 : s_nextThread.fetch_add(1);
    return number;
}

void TraceSetSink(TraceSink sink) { s_sink = sink; }

void TraceSetQueueName(const char* name) { s_queueName = name ? name : TRACE_QUEUE_NAME; }

int trace_printf(const char* fmt, ...) {
    // Opened by name on every call: with no trace viewer this failed open is the whole cost.
    QueueGuard guard;
    if (!s_sink) {
        int rc = TraceQueueOpen(s_queueName, &guard.q);
        if (rc == TRACEQ_NO_QUEUE) return 0;
        if (rc != TRACEQ_OK) return TRACE_ERR_OPEN;
    }

    int thread = trace_thread_number();
    if (thread > TRACE_MAX_THREAD) return 0;
    TraceLine* line = &s_lines[thread];
    if (!s_lineMade[thread]) {
        ResetLine(line);
        s_lineMade[thread] = true;
    }

    char text[TRACE_FMT_LEN + 1];
    va_list ap;
    va_start(ap, fmt);
    int r = std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    if (r < 0) return r - 1000;
    int n = r > TRACE_FMT_LEN ? TRACE_FMT_LEN : r;

    for (int i = 0; i < n; i++) {
        int rc = FeedChar(line, text[i], guard.q);
        if (rc != 0) return rc;
    }
    return n;
}
