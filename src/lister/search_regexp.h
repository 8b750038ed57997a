// The regular-expression search's chunk loop, and running it in a child process.
#pragma once
#include <bitset>
#include <cstdint>

#include "lister/lister.h"
#include "lister/manip.h"
#include "lister/regex_engine.h"
#include "lister/search.h"
#include "lister/search_internal.h"

namespace searchimpl {

// What the chunk loop of a regular-expression search came to.
struct RegexpOutcome {
    enum Kind : int { FOUND, NOT_FOUND, ABORTED, ENGINE_FAILED, VIEW_FAILED, CHILD_FAILED } kind;
    std::int64_t line;   // the match: its line, offset in the line, length, display column
    int in_line, len, col;
    std::int64_t first;   // the chunk it was found in: first line, the line's index, lines, offset
    int index, lines, at;
    std::int64_t pos;   // the match's file offset
};

// Where the chunk loop reports progress and asks whether to stop.
class RegexpSink {
public:
    virtual bool Abort() = 0;
    virtual void Progress(int pct) = 0;

protected:
    ~RegexpSink() = default;
};

// The chunk loop: gathers lines into the search buffer and runs the engine on each chunk.
struct RegexpScan {
    VIEW_INFO* fi;
    RegexEngine* re;
    std::int64_t line;           // the first line of the next chunk
    int start;                   // where in that line the search starts
    std::int64_t search_start;   // file offset of the first line
    unsigned char lit_bytes[2 * SEARCH_STR_MAX] = {};
    SearchPattern lit{lit_bytes, 0, false};
    bool filter = false;                                // the engine's filter over the file's bytes is used
    std::bitset<256> lit_before = {}, lit_after = {};   // bytes that may stand next to the literal in a match
    bool jump = false;              // chunks without a candidate may be passed over many at a time
    std::int64_t back_limit = -1;   // reverse: the last match starting at or before this offset

    // Forward from `line` and `start`, or in reverse.
    RegexpOutcome Go(RegexpSink* sink) { return back_limit >= 0 ? RunBack(sink) : Run(sink); }
    RegexpOutcome Run(RegexpSink* sink);
    RegexpOutcome RunBack(RegexpSink* sink);

    // The state of one run.
    RegexpSink* sink_ = nullptr;
    int last_shown_ = 0;
    std::int64_t last_shown_at_ = 0;
    unsigned char* raw_ = nullptr;   // RE_RAW_BLOCKS blocks and a pattern's length
    bool short_ = false;             // every line before the candidate fits a full chunk
    std::int64_t run_ = 0;           // bytes since the last line feed, while reading ahead
    LineIter it_{nullptr, true};     // at the first line of the next chunk
    std::int64_t first_ = 0;         // that line
    int from_ = 0;                   // where in it the engine starts
    bool read_ahead_ = false;        // candidates are looked for in the file's bytes
    std::int64_t candidate_ = -1;    // the next one, and the end a chunk must pass to hold it
    std::int64_t key_ = -1;

    enum Step { GATHER, PASSED, DONE };
    void Progress(std::int64_t at);
    bool CandidateIn(const unsigned char* data, std::int64_t n, std::int64_t* at);
    RawResult NextCandidate(std::int64_t from, std::int64_t* at, std::int64_t* key);
    void NoteLines(const unsigned char* data, std::int64_t n);
    int PassTo(std::int64_t at, std::int64_t* line);
    Step PassOver(RegexpOutcome* out);
    int Gather(int* n, int* used, bool* end, std::int64_t* pos);
    bool FindInChunk(int n, int used, const std::int64_t* pos, RegexpOutcome* out);
    RegexpOutcome ForwardModel(RegexpSink* sink);
    RegexpOutcome BackByLines(RegexpSink* sink, bool* exact);
    bool LinesBack(std::int64_t s, std::int64_t e, RegexpOutcome* out, bool* exact);
    bool LastInLine(std::int64_t l, RegexpOutcome* out, bool* exact);
};

// Runs the scan in a child process while the viewer shows its progress and watches for ESC,
// which kills the child. When no child can be made, or it dies without an outcome (its stack
// exhausted, killed), the outcome is CHILD_FAILED with the reason in `at`: a signal number, or
// minus the errno of a failed start; the scan never runs in the viewer's process.
void ScanInChild(VIEW_INFO* fi, RegexpScan* scan, RegexpOutcome* out);

// The search's child could not be started or died: says so; the view stays as it was.
int ChildFailed(VIEW_INFO* fi, const RegexpOutcome& out);

}   // namespace searchimpl
