// Regular-expression search of the viewer: the viewer's syntax given to the engine, the chunk
// loop that gathers lines and runs the engine on them, and the search itself.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <memory>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "common/messages.h"
#include "common/yewalloc.h"
#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "lister/manip.h"
#include "lister/zview.h"
#include "lister/regex_engine.h"
#include "lister/reliteral.h"
#include "lister/search_regexp.h"
#include "lister/viewstatus.h"

using namespace searchimpl;

namespace {

// Normalised line end: a pair becomes one byte, and the line's end is LF.
int NormaliseLineEnd(unsigned char* line, int len) {
    auto is_end = [](unsigned char c) { return c == '\r' || c == '\n'; };
    if (len > 1 && is_end(line[len - 1]) && is_end(line[len - 2])) len--;
    if (len > 0 && is_end(line[len - 1])) line[len - 1] = '\n';
    return len;
}

bool RegexpFilterOn = true;

// Reports a fault of the block buffer's line index met while locating a match; never returns.
[[noreturn]] void RegexpLocateFault(int rc, std::int64_t blk, std::int64_t off, std::int64_t line,
                                    std::int64_t first, int i, int n, int m, int mlen, int pos) {
    ConEmergencyRestore();
    std::fprintf(stderr, "\b\nFatal error:  GetBlk returned:%d\n", rc);
    std::fprintf(stderr, "iblknum:%lld blkpos:%lld l_search_line:%lld lLine:%lld i:%d\n", (long long)blk,
                 (long long)off, (long long)line, (long long)first, i);
    std::fprintf(stderr, "numlines:%d matchpos:%d matchlen:%d search_pos:%d\n", n, m, mlen, pos);
    std::exit(1);
}

// In the viewer itself: the keyboard and the bottom line.
class KeysAndScreen final : public RegexpSink {
public:
    explicit KeysAndScreen(VIEW_INFO* fi) : fi_(fi) {}
    bool Abort() override { return AbortRequested(); }
    void Progress(int pct) override { ShowMessageF(fi_, MSG_RE_SEARCHING_PCT, pct); }

private:
    VIEW_INFO* fi_;
};

}   // namespace

namespace searchimpl {

constexpr std::int64_t RE_RAW_BLOCKS = 64;   // blocks read at a time ahead of the chunks

// Progress, now at file offset `at`: every 5 percent and every 64 KiB.
void RegexpScan::Progress(std::int64_t at) {
    int pct = fi->file.l_len > search_start
                  ? (int)((at - search_start) * 100 / (fi->file.l_len - search_start))
                  : 100;
    if (at - last_shown_at_ > RE_PROGRESS_BYTES || pct >= last_shown_ + PROGRESS_STEP) {
        sink_->Progress(pct);
        last_shown_ = pct;
        last_shown_at_ = at;
    }
}

// In data[0, n) (cut after a line feed when the filter is used): the first place where a match
// can start (filter), or where the literal starts (no filter). False when there is none.
bool RegexpScan::CandidateIn(const unsigned char* data, std::int64_t n, std::int64_t* at) {
    if (lit.len == 0) {
        std::int64_t r = re->FilterFirst(data, n);
        if (r < 0) return false;
        *at = r;
        return true;
    }
    for (std::int64_t from = 0; from < n;) {
        int partial = 0;
        std::int64_t q = ScanForward(lit, data + from, n - from, &partial);
        if (q < 0) return false;
        q += from;
        if (!filter) {
            *at = q;
            return true;
        }
        // Where the bytes beside it cannot stand in a match, this place of the literal is none.
        if ((q > 0 && !lit_before[data[q - 1]]) || (q + lit.len < n && !lit_after[data[q + lit.len]])) {
            from = q + 1;
            continue;
        }
        // A match holds no line end: one that holds this literal lies on the literal's line.
        const void* lf = q > 0 ? memrchr(data, '\n', (size_t)q) : nullptr;
        const std::int64_t ls = lf ? (const unsigned char*)lf - data + 1 : 0;
        const void* nl = std::memchr(data + q, '\n', (size_t)(n - q));
        const std::int64_t le = nl ? (const unsigned char*)nl - data : n;
        std::int64_t r = re->FilterFirst(data + ls, le - ls);
        if (r >= 0) {
            *at = ls + r;
            return true;
        }
        from = le + 1;
    }
    return false;
}

// Notes in short_ whether data[0, n), which follows the bytes seen before, keeps every line
// short enough that a chunk of the most lines still has room for the longest line: then every
// chunk up to here holds the most lines, and the chunk of a line far ahead is known from its
// number alone.
void RegexpScan::NoteLines(const unsigned char* data, std::int64_t n) {
    if (!short_) return;
    const std::int64_t lines = fi->search.iRegBufLineMax - 1;
    if (lines == 0) return;   // one line a chunk: every chunk holds the most lines
    const std::int64_t max = (fi->search.iRegBufMax - LINE_BUF_SIZE - 1) / lines - 1;   // bytes before LF
    std::int64_t i = 0;
#if defined(__x86_64__)
    if (max >= 64) {
        // 64 bytes at a time: only the bytes before the first line feed of a word and after its
        // last can join a run longer than a word.
        const __m128i lf = _mm_set1_epi8('\n');
        for (; i + 64 <= n; i += 64) {
            std::uint64_t m = 0;
            for (int k = 0; k < 4; k++) {
                __m128i v = _mm_loadu_si128((const __m128i*)(data + i + 16 * k));
                m |= (std::uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)) << (16 * k);
            }
            if (m == 0) {
                run_ += 64;
            } else {
                run_ += __builtin_ctzll(m);
                if (run_ > max) break;
                run_ = __builtin_clzll(m);   // the bytes after its last line feed
            }
            if (run_ > max) break;
        }
    }
#endif
    for (; i < n && run_ <= max; i++) run_ = data[i] == '\n' ? 0 : run_ + 1;
    if (run_ > max) short_ = false;
}

// The first place at or after `from` in the file's bytes, read directly several blocks at a time
// (the block buffer would index every line on the way), where a match can start (*at), and *key:
// a chunk of lines that ends at or before *key holds no match. RAW_NONE when no match can
// start; RAW_UNREAD when the bytes could not be read this way (or a line is longer than a read).
RawResult RegexpScan::NextCandidate(std::int64_t from, std::int64_t* at, std::int64_t* key) {
    const std::int64_t reach = filter ? 1 : lit.len;   // bytes of a candidate a chunk must hold
    short_ = jump;
    run_ = 0;
    if (HeldWhole(fi->file)) {
        // Held whole in one block.
        BLK_BUFFER* bb = nullptr;
        if (Fetch(fi, 0, &bb) != 0 || from > bb->datalen) return RAW_UNREAD;
        std::int64_t q = 0;
        if (!CandidateIn(bb->data + from, bb->datalen - from, &q)) return RAW_NONE;
        NoteLines(bb->data + from, q);
        *at = from + q;
        *key = *at + reach;
        return RAW_FOUND;
    }
    if (raw_ == nullptr) return RAW_UNREAD;
    const std::int64_t window = RE_RAW_BLOCKS * fi->file.blk_size;
    for (std::int64_t pos = from; pos < fi->file.l_len;) {
        if (sink_->Abort()) return RAW_ABORTED;
        std::int64_t n = std::min(window + lit.len - 1, fi->file.l_len - pos);
        if (!ReadData(&fi->file, raw_, n, pos)) return RAW_UNREAD;
        std::int64_t step = std::min(window, n);
        if (filter && pos + n < fi->file.l_len) {
            // Whole lines only: the filter sees every match that does not hold a line end.
            const void* lf = memrchr(raw_, '\n', (size_t)std::min(window, n));
            if (lf == nullptr) return RAW_UNREAD;
            n = step = (const unsigned char*)lf - raw_ + 1;
        }
        std::int64_t q = 0;
        if (CandidateIn(raw_, n, &q)) {
            NoteLines(raw_, q);
            *at = pos + q;
            *key = *at + reach;
            return RAW_FOUND;
        }
        NoteLines(raw_, step);
        pos += step;
        Progress(std::min(pos, fi->file.l_len));
    }
    return RAW_NONE;
}

// The first line of the chunk that holds file offset `at`, when every chunk before it holds the
// most lines (short_), into *first (the current chunk's first line before). 0, or VIEW_STOPPED (ESC while counting) or VIEW_ABORT.
int RegexpScan::PassTo(std::int64_t at, std::int64_t* first) {
    std::int64_t target = 0;
    if (int rc = ScanToLineOf(fi, at, &target)) return rc;
    *first += (target - *first) / fi->search.iRegBufLineMax * fi->search.iRegBufLineMax;
    return 0;
}

namespace {

struct Freer {
    void operator()(unsigned char* p) const { YEW_FREE(p); }
};

RegexpOutcome Outcome(RegexpOutcome::Kind k) {
    RegexpOutcome out{};
    out.kind = k;
    return out;
}

}   // namespace

// Passes over chunks in which the read-ahead shows no match can start. DONE with *out set when
// the search ends here; PASSED when chunks were passed over; GATHER when this chunk needs the
// engine.
RegexpScan::Step RegexpScan::PassOver(RegexpOutcome* out) {
    const std::int64_t chunk_start = it_.Block() * fi->file.blk_size + it_.Offset();
    if (read_ahead_ && candidate_ < chunk_start) {
        switch (NextCandidate(chunk_start, &candidate_, &key_)) {
            case RAW_ABORTED: *out = Outcome(RegexpOutcome::ABORTED); return DONE;
            case RAW_NONE: *out = Outcome(RegexpOutcome::NOT_FOUND); return DONE;   // no chunk holds one
            case RAW_UNREAD: read_ahead_ = false; break;
            case RAW_FOUND: break;
        }
    }
    if (!read_ahead_) return GATHER;
    int rc = 0;
    if (short_ && key_ > chunk_start + fi->search.iRegBufMax) {
        // Far ahead: straight to the candidate's chunk.
        std::int64_t to = first_;
        rc = PassTo(candidate_, &to);
        if (rc != 0) {
            *out = Outcome(rc == VIEW_STOPPED ? RegexpOutcome::ABORTED : RegexpOutcome::VIEW_FAILED);
            return DONE;
        }
        short_ = false;
        if (to > first_) {
            first_ = to;
            from_ = 0;
            rc = it_.Seek(first_);
            if (rc != 0) {
                *out = Outcome(rc == VIEW_ABORT ? RegexpOutcome::VIEW_FAILED : RegexpOutcome::NOT_FOUND);
                return DONE;
            }
            Progress(it_.Block() * fi->file.blk_size + it_.Offset());
            return PASSED;
        }
    }
    LineIter next = it_;
    rc = next.Seek(first_ + fi->search.iRegBufLineMax);
    if (rc == VIEW_ABORT) {
        *out = Outcome(RegexpOutcome::VIEW_FAILED);
        return DONE;
    }
    // Gathering never makes a line longer, so the chunk has all its lines when their bytes leave
    // room for the longest line. Gathering turns line ends into LF and keeps all other bytes, so
    // the chunk holds no match when the next candidate in the file's bytes (a literal without
    // CR or LF, or a match of the filter) does not end within it.
    const std::int64_t chunk_end = next.Block() * fi->file.blk_size + next.Offset();
    if (rc == 0 && chunk_end - chunk_start + LINE_BUF_SIZE < fi->search.iRegBufMax && key_ > chunk_end) {
        first_ += fi->search.iRegBufLineMax;
        from_ = 0;
        it_ = next;
        Progress(it_.Block() * fi->file.blk_size + it_.Offset());
        return PASSED;
    }
    return GATHER;
}

// Gathers the chunk's lines into the search buffer, their starts in the buffer into
// iRegBufLineStart and in the file into pos; *end when the data ended. 0 or VIEW_ABORT.
int RegexpScan::Gather(int* n, int* used, bool* end, std::int64_t* pos) {
    unsigned char* buf = (unsigned char*)fi->search.cRegBuf;
    *n = *used = 0;
    *end = false;
    while (*used + LINE_BUF_SIZE < fi->search.iRegBufMax && *n < fi->search.iRegBufLineMax) {
        int len = 0;
        int rc = it_.Next(buf + *used, &len, &pos[*n]);
        if (rc == VIEW_ABORT) return rc;
        if (rc != 0) {
            *end = true;
            break;
        }
        len = NormaliseLineEnd(buf + *used, len);
        if (*n == 0 && len < from_) from_ = len;
        fi->search.iRegBufLineStart[(*n)++] = *used;
        *used += len;
    }
    return 0;
}

// Runs the engine on the gathered chunk; true with *out set when the search ends here.
bool RegexpScan::FindInChunk(int n, int used, const std::int64_t* pos, RegexpOutcome* out) {
    unsigned char* buf = (unsigned char*)fi->search.cRegBuf;
    const std::int64_t* starts = fi->search.iRegBufLineStart;
    YASSERT(from_ >= 0 && from_ <= used);
    int m = -1, mlen = 0, partial = 0;
    if (lit.len == 0 || ScanForward(lit, buf + from_, used - from_, &partial) >= 0)
        m = re->Find(buf, used, from_, &mlen);
    if (m == -2) *out = Outcome(RegexpOutcome::ENGINE_FAILED);
    if (m < 0) return m == -2;
    YASSERT(m <= used);
    if (mlen <= 0) mlen = 1;   // an empty match still marks one character
    int i = (int)(std::upper_bound(starts, starts + n, (std::int64_t)m) - starts) - 1;
    YASSERT(i >= 0);
    *out = Outcome(RegexpOutcome::FOUND);
    out->line = first_ + i;
    out->in_line = (int)(m - starts[i]);
    out->len = mlen;
    out->col = out->in_line == 0 ? 0 : ColumnOf(fi, buf + starts[i], out->in_line);
    out->first = first_;
    out->index = i;
    out->lines = n;
    out->at = m;
    out->pos = pos[i] + out->in_line;
    return true;
}

RegexpOutcome RegexpScan::Run(RegexpSink* sink) {
    sink_ = sink;
    last_shown_ = 0;
    last_shown_at_ = 0;
    std::unique_ptr<unsigned char, Freer> raw;
    raw_ = nullptr;
    if ((lit.len > 0 || filter) && !HeldWhole(fi->file)) {
        raw.reset(
            (unsigned char*)YEW_MALLOC((size_t)(RE_RAW_BLOCKS * fi->file.blk_size + 2 * SEARCH_STR_MAX)));
        raw_ = raw.get();
    }
    first_ = line;
    from_ = start;
    it_ = LineIter(fi, true);
    int rc = it_.Seek(first_);
    if (rc != 0) return Outcome(rc == VIEW_ABORT ? RegexpOutcome::VIEW_FAILED : RegexpOutcome::NOT_FOUND);
    // Candidates are looked for ahead in the file's bytes; when that cannot be done, every chunk
    // is gathered (and searched if it holds the literal).
    read_ahead_ = lit.len > 0 || filter;
    candidate_ = key_ = -1;
    YASSERT(fi->search.iRegBufLineMax <= REGBUF_LINES);
    std::int64_t pos[REGBUF_LINES];
    for (;;) {
        if (sink->Abort()) return Outcome(RegexpOutcome::ABORTED);
        RegexpOutcome out{};
        const Step step = PassOver(&out);
        if (step == DONE) return out;
        if (step == PASSED) continue;
        int n = 0, used = 0;
        bool end = false;
        if (Gather(&n, &used, &end, pos) != 0) return Outcome(RegexpOutcome::VIEW_FAILED);
        if (n == 0) return Outcome(RegexpOutcome::NOT_FOUND);
        if (FindInChunk(n, used, pos, &out)) return out;
        first_ += n;
        from_ = 0;
        // Beyond the end the next pass gathers nothing.
        if (!end && (fi->file.l_n_lines == -1 || first_ < fi->file.l_n_lines))
            Progress(it_.Block() * fi->file.blk_size + it_.Offset());
    }
}

// ---- Reverse

RegexpOutcome RegexpScan::RunBack(RegexpSink* sink) {
    if (re->LineLocal() && !fi->opts.strip_bit8) {
        bool exact = true;
        RegexpOutcome out = BackByLines(sink, &exact);
        if (exact) return out;
    }
    return ForwardModel(sink);
}

// The last match a forward scan from the file's start finds at or before back_limit, each
// search from the byte after the match before (as search again goes on).
RegexpOutcome RegexpScan::ForwardModel(RegexpSink* sink) {
    RegexpOutcome last = Outcome(RegexpOutcome::NOT_FOUND);
    line = 0;
    start = 0;
    search_start = 0;
    for (;;) {
        RegexpOutcome out = Run(sink);
        if (out.kind == RegexpOutcome::NOT_FOUND) return last;
        if (out.kind != RegexpOutcome::FOUND) return out;
        if (out.pos > back_limit) return last;
        last = out;
        const std::int64_t next = out.pos + 1;
        if (next >= fi->file.l_len) return last;
        BLK_BUFFER* bb = nullptr;
        if (Fetch(fi, next / fi->file.blk_size, &bb) != 0) return Outcome(RegexpOutcome::VIEW_FAILED);
        PosToLine(fi, bb, next % fi->file.blk_size, &line, nullptr, &start, nullptr);
    }
}

namespace {

constexpr std::int64_t BACK_PIECE = 4096;   // bytes the filter looks at in one go, backwards

bool IsLineEnd(unsigned char c) { return c == '\n' || c == '\r'; }

}   // namespace

// The last match in line l that starts at or before back_limit: a forward scan finds every
// place in a line where a match starts. False when there is none; *exact false when the line
// is a piece of a longer one (the forward model must decide).
bool RegexpScan::LastInLine(std::int64_t l, RegexpOutcome* out, bool* exact) {
    unsigned char* buf = (unsigned char*)fi->search.cRegBuf;
    LineIter it(fi, true);
    int len = 0;
    std::int64_t lpos = 0;
    if (it.Seek(l) != 0 || it.Next(buf, &len, &lpos) != 0 || len == 0) {
        *exact = false;
        return false;
    }
    // Whole lines only: this one ends in a line end (or the file does), the one before too.
    BLK_BUFFER* bb = nullptr;
    bool whole = IsLineEnd(buf[len - 1]) || lpos + len == fi->file.l_len;
    if (whole && lpos > 0)
        whole = Fetch(fi, (lpos - 1) / fi->file.blk_size, &bb) == 0 &&
                IsLineEnd(bb->data[(lpos - 1) % fi->file.blk_size]);
    if (!whole) {
        *exact = false;
        return false;
    }
    const int n = NormaliseLineEnd(buf, len);
    const std::int64_t top = std::min<std::int64_t>(back_limit - lpos, n - 1);
    int found = -1, found_len = 0;
    for (int x = 0; x <= top;) {
        int mlen = 0;
        const int m = re->Find(buf, n, x, &mlen);
        if (m < 0 || m > top) break;
        found = m;
        found_len = mlen;
        x = m + 1;
    }
    if (found < 0) return false;
    *out = Outcome(RegexpOutcome::FOUND);
    out->line = out->first = l;
    out->in_line = out->at = found;
    out->len = std::max(found_len, 1);
    out->col = found == 0 ? 0 : ColumnOf(fi, buf, found);
    out->lines = 1;
    out->pos = lpos + found;
    return true;
}

// The lines of the file's bytes [s, e) (whole lines), last first. True when the search ends
// here (*out set).
bool RegexpScan::LinesBack(std::int64_t s, std::int64_t e, RegexpOutcome* out, bool* exact) {
    std::int64_t first = 0, last = 0;
    int rc = ScanToLineOf(fi, s, &first);
    if (rc == 0) rc = ScanToLineOf(fi, e - 1, &last);
    if (rc != 0) {
        *out = Outcome(rc == VIEW_STOPPED ? RegexpOutcome::ABORTED : RegexpOutcome::VIEW_FAILED);
        return true;
    }
    for (std::int64_t l = last; l >= first; l--) {
        if (LastInLine(l, out, exact)) return true;
        if (!*exact) {
            *out = Outcome(RegexpOutcome::NOT_FOUND);
            return true;
        }
    }
    return false;
}

// A pattern whose matches lie within a line: the file's bytes from back_limit backwards, a piece
// at a time through the literal and the filter, and the lines of a piece that may hold a match
// one at a time. *exact false (nothing found yet) when a line on the way is a piece of a
// longer one.
RegexpOutcome RegexpScan::BackByLines(RegexpSink* sink, bool* exact) {
    sink_ = sink;
    last_shown_ = 0;
    last_shown_at_ = 0;
    const std::int64_t window = RE_RAW_BLOCKS * fi->file.blk_size;
    std::unique_ptr<unsigned char, Freer> raw((unsigned char*)YEW_MALLOC((size_t)window));
    // The bytes below hi are still to look at: at first up to the end of back_limit's line.
    std::int64_t hi = std::min(back_limit + 1, fi->file.l_len);
    while (hi < fi->file.l_len) {
        const std::int64_t n = std::min(window, fi->file.l_len - hi);
        if (!ReadData(&fi->file, raw.get(), n, hi)) break;
        const void* lf = std::memchr(raw.get(), '\n', (size_t)n);
        hi = lf ? hi + ((const unsigned char*)lf - raw.get()) + 1 : hi + n;
        if (lf) break;
    }
    const std::int64_t end = hi;
    while (hi > 0) {
        const std::int64_t lo = std::max<std::int64_t>(0, hi - window);
        if (!ReadData(&fi->file, raw.get(), hi - lo, lo)) break;
        const unsigned char* data = raw.get() - lo;   // data[x] is the file's byte x
        std::int64_t cut = lo;                        // whole lines from here
        if (lo > 0) {
            const void* lf = std::memchr(raw.get(), '\n', (size_t)(hi - lo));
            if (lf == nullptr) break;   // a line longer than a read
            cut = (const unsigned char*)lf - data + 1;
        }
        for (std::int64_t e = hi; e > cut;) {
            if (sink->Abort()) return Outcome(RegexpOutcome::ABORTED);
            std::int64_t s = std::max(cut, e - BACK_PIECE);
            if (s > cut) {
                const void* lf = std::memchr(data + s, '\n', (size_t)(e - s));
                s = lf && (const unsigned char*)lf - data + 1 < e ? (const unsigned char*)lf - data + 1 : cut;
            }
            std::int64_t at = 0;
            RegexpOutcome out{};
            const bool maybe =
                (lit.len == 0 && !filter) || (CandidateIn(data + s, e - s, &at) && s + at <= back_limit);
            if (maybe && LinesBack(s, e, &out, exact)) return out;
            e = s;
        }
        hi = cut;
        const int pct = (int)((end - hi) * 100 / end);
        if (pct >= last_shown_ + PROGRESS_STEP) {
            sink->Progress(pct);
            last_shown_ = pct;
        }
    }
    if (hi > 0) *exact = false;   // stopped early: the forward model decides
    return Outcome(RegexpOutcome::NOT_FOUND);
}

}   // namespace searchimpl

// ---- Regular-expression glue

void SetRegexpFilter(bool on) { RegexpFilterOn = on; }

namespace {

// Compiles the search's pattern into re; false (the message shown) when it does not compile.
bool CompileSearch(VIEW_INFO* fi, RegexEngine* re, char* prepared, int* plen) {
    *plen = RegexpPrepare(fi->pat.search_str, std::clamp(fi->pat.regexp_len, 0, SEARCH_STR_MAX), prepared);
    const char* err = nullptr;
    if (*plen < 0) {
        err = "Bad hexadecimal number";
    } else if (const char* msg = re->Compile(prepared, *plen)) {
        err = RegexpMessage(msg);
    }
    if (err == nullptr) return true;
    ShowMessageF(fi, "Error compiling reg exp: %s", err);
    beep();
    return false;
}

void EnsureBuffers(VIEW_INFO* fi) {
    if (fi->search.iRegBufLineStart == nullptr) {
        fi->search.iRegBufLineStart =
            (std::int64_t*)YEW_MALLOC(sizeof(std::int64_t) * (size_t)fi->search.iRegBufLineMax);
        YASSERT(fi->search.iRegBufLineStart != NULL);
    }
    if (fi->search.cRegBuf == nullptr) {
        fi->search.cRegBuf = (char*)YEW_MALLOC((size_t)fi->search.iRegBufMax);
        YASSERT(fi->search.cRegBuf != NULL);
    }
}

// Runs the scan (in a child process when it needs glibc's engine for back references, which
// may take longer than anyone waits on one chunk and may exhaust its stack; ESC ends it), then
// records and shows the match.
int RunAndShow(VIEW_INFO* fi, RegexpScan* scan, const char* prepared, int plen) {
    // A run of bytes every match holds, and the engine's filter: chunks where no match can
    // start need no engine.
    if (RegexpFilterOn && !fi->opts.strip_bit8) {
        scan->lit.len = RegexpLiteral(prepared, plen, scan->lit_bytes);
        scan->filter = scan->re->HasFilter();
        scan->re->LiteralGuards(scan->lit_bytes, scan->lit.len, &scan->lit_before, &scan->lit_after);
    }
    scan->lit.bytes = scan->lit_bytes;
    RegexpOutcome out{};
    if (scan->re->NeedsGlibc()) {
        ScanInChild(fi, scan, &out);
    } else {
        KeysAndScreen sink(fi);
        scan->jump = true;   // counting lines far ahead shows the reading notice
        out = scan->Go(&sink);
    }
    switch (out.kind) {
        case RegexpOutcome::VIEW_FAILED: return VIEW_ABORT;
        case RegexpOutcome::ABORTED: return Aborted(fi);
        case RegexpOutcome::NOT_FOUND: return NotFound(fi);
        case RegexpOutcome::ENGINE_FAILED: ShowMessage(fi, "ERROR: re_search_2 returned -2"); return 1;
        case RegexpOutcome::CHILD_FAILED: return ChildFailed(fi, out);
        case RegexpOutcome::FOUND: break;
    }
    fi->search.l_search_line = out.line;
    fi->search.search_pos = out.in_line;
    fi->pat.search_len = out.len;
    std::int64_t blk = 0, off = 0;
    int rc = GetBlk(fi, fi->search.l_search_line, &blk, &off);
    if (rc == VIEW_ABORT) return rc;
    if (rc != 0)
        RegexpLocateFault(rc, blk, off, fi->search.l_search_line, out.first, out.index, out.lines, out.at,
                          out.len, fi->search.search_pos);
    fi->search.l_search_pos = blk * fi->file.blk_size + off + fi->search.search_pos;
    search_show_found(fi, out.col);
    return 0;
}

}   // namespace

int search_regexp(VIEW_INFO* fi, std::int64_t p) {
    ShowMessage(fi, MSG_RE_SEARCHING);
    char prepared[2 * SEARCH_STR_MAX + 1];
    int plen = 0;
    RegexEngine re;
    if (!CompileSearch(fi, &re, prepared, &plen)) return 0;
    if (p < 0 || p >= fi->file.l_len) return NotFound(fi);
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, p / fi->file.blk_size, &bb)) return rc;
    std::int64_t lLine = 0;
    int iPos = 0;
    PosToLine(fi, bb, p % fi->file.blk_size, &lLine, nullptr, &iPos, nullptr);
    if (fi->file.l_n_lines != -1 && lLine >= fi->file.l_n_lines)
        report_fatal(__FILE__, __LINE__, "lLine is too large: %lld >= %lld\n", (long long)lLine,
                     (long long)fi->file.l_n_lines);
    EnsureBuffers(fi);
    std::int64_t blk = 0, off = 0;
    int rc = GetBlk(fi, lLine, &blk, &off);
    if (rc == VIEW_ABORT) return rc;
    if (rc != 0) return NotFound(fi);
    RegexpScan scan{fi, &re, lLine, iPos, blk * fi->file.blk_size + off};
    return RunAndShow(fi, &scan, prepared, plen);
}

int search_regexp_backward(VIEW_INFO* fi, std::int64_t p) {
    ShowMessage(fi, MSG_RE_SEARCHING);
    char prepared[2 * SEARCH_STR_MAX + 1];
    int plen = 0;
    RegexEngine re;
    if (!CompileSearch(fi, &re, prepared, &plen)) return 0;
    if (p < 0 || fi->file.l_len <= 0) return NotFound(fi);
    EnsureBuffers(fi);
    RegexpScan scan{fi, &re, 0, 0, 0};
    scan.back_limit = std::min(p, fi->file.l_len - 1);
    return RunAndShow(fi, &scan, prepared, plen);
}
