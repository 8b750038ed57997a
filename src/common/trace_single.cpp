// Debug trace of the single-file form: there is no trace channel, so every call does nothing.
#include "common/trace.h"

#include <atomic>
#include <unistd.h>

int trace_printf(const char*, ...) { return 0; }

int trace_thread_number() {
    static std::atomic<int> next{2};
    thread_local int number = 0;
    if (number == 0) number = gettid() == getpid() ? 1 : next.fetch_add(1);
    return number;
}

void TraceSetSink(TraceSink) {}
void TraceSetQueueName(const char*) {}
