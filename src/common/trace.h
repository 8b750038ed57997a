// Debug trace: printf-style diagnostic lines sent to the trace viewer's queue, one line per thread.
#pragma once
#include <cstdint>

inline constexpr int TRACE_FMT_LEN = 2048;    // longer formatted texts are cut
inline constexpr int TRACE_MAX_THREAD = 54;   // threads numbered above this are not traced

// Failure codes of trace_printf (a formatting failure r gives r - 1000).
enum {
    TRACE_ERR_OPEN = -1,   // the queue exists but could not be opened
    TRACE_ERR_WRITE = -4,
};

// Formats and feeds the text into the calling thread's line; each line feed, form feed or full
// line of 101 columns is sent. Returns the formatted length, 0 when no trace viewer listens or the
// thread is not traced, or a negative failure code. Callers ignore the result.
int trace_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The calling thread's small number: 1 for the main thread, then 2, 3 ... in order of first use.
int trace_thread_number();

// Test seams. With a sink set, finished lines go to it instead of the queue and no queue is
// opened; a non-zero sink result counts as a failed queue write. The queue name can be changed
// so that tests never disturb a running trace viewer.
using TraceSink = int (*)(std::int64_t lRequest, std::int32_t lLength, const char* text);
void TraceSetSink(TraceSink sink);
void TraceSetQueueName(const char* name);   // null restores "/PRINTF32"
