// Trace queue: the POSIX message queue /PRINTF32 that yewtrace owns and the programs send lines to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mqueue.h>

inline constexpr const char* TRACE_QUEUE_NAME = "/PRINTF32";
inline constexpr int TRACE_LINE_LEN = 101;   // characters of one trace line

// One queue element. lLength is the size of the text with its terminator, negated when the line
// carried a bell; only the header and that many text bytes travel. An element of length 0 is a
// note of lines lost: its text is the number of lines the sender dropped on a full queue since
// its last note.
struct TraceElement {
    std::int64_t lRequest;   // time of sending, whole seconds
    std::int32_t lLength;
    char szText[TRACE_LINE_LEN + 1];
};
inline constexpr std::size_t TRACE_HEADER_LEN = offsetof(TraceElement, szText);

enum {
    TRACEQ_OK = 0,
    TRACEQ_NO_QUEUE = 343,   // nobody listens
    TRACEQ_FULL = 1,         // the element was dropped
    TRACEQ_ERROR = -1,
};

// Sender: opens an existing queue for non-blocking writing.
int TraceQueueOpen(const char* name, mqd_t* q);
// Sends one element; TRACEQ_FULL when the queue is full (the element is dropped and counted).
// The first element sent after drops is preceded by the note of how many were lost.
int TraceQueueWrite(mqd_t q, std::int64_t lRequest, std::int32_t lLength, const char* text, std::size_t size);
void TraceQueueClose(mqd_t q);

// Receiver: creates (or takes over) the queue for blocking reads.
int TraceQueueCreate(const char* name, mqd_t* q);
// Waits for the next element; 0, or the errno of the failure (EINTR when a signal arrived).
int TraceQueueRead(mqd_t q, TraceElement* el);
int TraceQueueRemove(const char* name);
