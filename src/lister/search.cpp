// Search in the viewer: prompts and parsers, byte scans across blocks, and regular expressions.
#include "lister/search.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <libintl.h>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <regex.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "common/lineinput.h"
#include "common/messages.h"
#include "common/yewalloc.h"
#include "cons32/signals.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "lister/manip.h"
#include "lister/regex_engine.h"
#include "lister/zview.h"
#include "lister/reliteral.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "cons32/console_keys.h"

namespace {

const char MSG_SEARCHING[] = "Searching...  Press <ESC> To Abort";
const char MSG_SEARCHING_PCT[] = "Searching...  Press <ESC> To Abort  (%2d%%)";
const char MSG_RE_SEARCHING[] = "Searching for regular expression...  Press <ESC> To Abort";
const char MSG_RE_SEARCHING_PCT[] = "Searching for regular expression...  Press <ESC> To Abort  (%2d%%)";
const char MSG_NOT_FOUND[] = "Pattern not found";
const char MSG_ABORTED[] = "Search Aborted";

constexpr int VALUE_FIELD = 20;
constexpr int HEX_FIELD_MAX = 120;
constexpr int HEX_DIGITS_MAX = 2 * SEARCH_STR_MAX;
constexpr int PROGRESS_STEP = 5;   // percent between progress messages
constexpr std::int64_t RE_PROGRESS_BYTES = 65536;

// ---- Byte comparison

inline unsigned char Fold(unsigned char c) {
    return (unsigned char)(c - 'a') < 26 ? (unsigned char)(c - 32) : c;
}

// data[0..n) equals pat[0..n), data folded when nocase.
inline bool Same(const unsigned char* data, const unsigned char* pat, int n, bool nocase) {
    if (!nocase) return std::memcmp(data, pat, (size_t)n) == 0;
    for (int i = 0; i < n; i++)
        if (Fold(data[i]) != pat[i]) return false;
    return true;
}

// A start that passed the first- and last-byte filter: do the bytes between agree too?
inline bool Inner(const SearchPattern& p, const unsigned char* at) {
    return p.len <= 2 || Same(at + 1, p.bytes + 1, p.len - 2, p.nocase);
}

#if defined(__x86_64__)
// Sixteen bytes with ASCII a-z made upper case.
inline __m128i Fold16(__m128i x) {
    __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8((char)(128 - 'a')));   // a..z -> -128..-103
    __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8((char)(-128 + 26)));
    return _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// Bit j set when start i + j has the pattern's first and last byte (16 starts from i).
inline unsigned Candidates(const SearchPattern& p, const unsigned char* at, __m128i first, __m128i last) {
    __m128i a = _mm_loadu_si128((const __m128i*)at);
    __m128i b = _mm_loadu_si128((const __m128i*)(at + p.len - 1));
    if (p.nocase) {
        a = Fold16(a);
        b = Fold16(b);
    }
    return (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
}
#endif

bool MatchAt(const SearchPattern& p, const unsigned char* at) { return Same(at, p.bytes, p.len, p.nocase); }

// ---- Prompts and messages

// Reads one waiting key, if any; true when it was ESC. Other keys are dropped.
bool AbortRequested() {
    if (!con_kbhit()) return false;
    return con_getkey() == KEY_ESC;
}

int NotFound(VIEW_INFO* fi) {
    ShowMessage(fi, MSG_NOT_FOUND);
    return 1;
}

int Aborted(VIEW_INFO* fi) {
    ShowMessage(fi, MSG_ABORTED);
    return 1;
}

// Shows progress when it has grown by a step since last shown.
void Progress(VIEW_INFO* fi, const char* fmt, int pct, int* last_shown) {
    if (pct >= *last_shown + PROGRESS_STEP) {
        ShowMessageF(fi, fmt, pct);
        *last_shown = pct;
    }
}

// Fetches block n for the search; anything but success or a failed read is an internal fault.
int Fetch(VIEW_INFO* fi, std::int64_t n, BLK_BUFFER** bb) {
    int rc = FindBlk(fi, -1, n, 1, bb);
    if (rc == VIEW_ABORT) return rc;
    YASSERT(rc == 0);
    YASSERT((*bb)->datalen > 0);
    return 0;
}

// The match starts at byte `off` of the buffer: record it and show it.
int Found(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t off) {
    YASSERT(off >= 0 && off < bb->datalen);
    int col = 0;
    PosToLine(fi, bb, off, &fi->search.l_search_line, &col, &fi->search.search_pos, &fi->search.l_search_pos);
    search_show_found(fi, col);
    return 0;
}

// Fetches block n again and records the match at `off` in it.
int FoundIn(VIEW_INFO* fi, std::int64_t n, std::int64_t off) {
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, n, &bb)) return rc;
    return Found(fi, bb, off);
}

SearchPattern PatternOf(const VIEW_INFO* fi) {
    YASSERT(fi->pat.search_len > 0 && fi->pat.search_len <= SEARCH_STR_MAX);
    return SearchPattern{(const unsigned char*)fi->pat.search_str, fi->pat.search_len,
                         fi->pat.search_type == SEARCH_NOCASE};
}

// Display column of byte `off` of a line's bytes (tabs and UTF-8 characters as the text layout
// counts them).
int ColumnOf(const VIEW_INFO* fi, const unsigned char* line, int off) {
    const bool utf8 = TextUtf8() && !fi->opts.strip_bit8;
    int col = 0;
    for (int i = 0; i < off;) {
        if ((line[i] & (fi->opts.strip_bit8 ? 0x7F : 0xFF)) == '\t' && fi->opts.tab_size > 0) {
            col = TabStop(col, fi->opts.tab_size);
            i++;
        } else if (utf8 && line[i] >= 0x80) {
            TextChar c = TextDecode((const char*)line + i, (std::size_t)(off - i));
            col += c.width;
            i += (int)c.len;
        } else {
            col++;
            i++;
        }
    }
    return col;
}

// Whether the last match is still on the screen.
bool MatchOnScreen(const VIEW_INFO* fi) {
    if (fi->search.l_search_pos < 0) return false;
    if (fi->port.mode == MODE_HEX)
        return fi->search.l_search_pos >= fi->port.l_hex_pos &&
               fi->search.l_search_pos <
                   fi->port.l_hex_pos + (std::int64_t)fi->port.hex_num * fi->port.Disp_Height;
    return fi->search.l_search_line >= fi->port.l_top_start &&
           fi->search.l_search_line <= fi->port.l_top_start + fi->port.Disp_Height - 1;
}

int SearchDir(VIEW_INFO* fi, std::int64_t pos, int dir) {
    return dir == SEARCH_BACKWARDS ? search_backward(fi, pos) : search_forward(fi, pos);
}

// Runs a new search from the top of the view with the pattern just set, then redraws.
int SearchFromTop(VIEW_INFO* fi, int type, int dir) {
    int previous = fi->pat.search_type;
    fi->pat.search_type = type;
    fi->pat.search_dir = dir;
    std::int64_t pos = 0;
    if (int rc = FirstShownPos(fi, &pos)) return rc;
    int rc = SearchDir(fi, pos, dir);
    if (rc == VIEW_ABORT) return rc;
    if (rc != 0) {
        fi->search.l_search_line = -1;
        fi->search.l_search_pos = -1;
        if (previous == SEARCH_NONE) return rc;
    }
    int drawn = Redraw(fi);
    return drawn == VIEW_ABORT ? drawn : rc;
}

// Prompt on the bottom line and the line editor after it; false when cancelled (banner back).
bool Ask(VIEW_INFO* fi, const char* prompt, char* text, int width_max, int chars, HIST* hst,
         const char* allowed) {
    int col = Prompt(fi, prompt);
    int width = std::min(fi->port.Disp_Width - col - 1, width_max);
    text[0] = '\0';
    if (line_input(fi->port.Status_Row, col, text, width, chars, hst, LI_ADD_HISTORY | LI_EMPTY_CANCELS,
                   allowed) != 0) {
        WriteBanner(fi);
        return false;
    }
    return true;
}

// ---- The file's bytes read directly

constexpr std::int64_t RAW_BLOCKS = 8;   // blocks read at a time

enum RawResult { RAW_FOUND, RAW_NONE, RAW_ABORTED, RAW_UNREAD };

// The last start at or before p of a match in the file (read directly, several blocks at a
// time), with ESC and progress as the search through the block buffer has them. RAW_UNREAD
// when the bytes could not be read (or p is in the first block): the block buffer's search
// then runs.
RawResult RawBackward(VIEW_INFO* fi, const SearchPattern& pat, std::int64_t p, std::int64_t* found);

// The backward search through the block buffer, from p.
int BackwardInBlocks(VIEW_INFO* fi, std::int64_t p, const SearchPattern& pat);

// ---- Regular expressions

bool IsHex(char c) { return std::isxdigit((unsigned char)c) != 0; }
int HexValue(char c) { return c <= '9' ? c - '0' : (std::toupper((unsigned char)c) - 'A' + 10); }

// Byte denoted by the escape letter, or -1 when it is not one of ours.
int EscapeByte(char c) {
    switch (std::tolower((unsigned char)c)) {
        case 'a': return 0x07;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        default: return -1;
    }
}

bool IsSpecial(unsigned char c) { return std::strchr(".[]*+?^$|()\\", c) != nullptr && c != 0; }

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

// What the chunk loop of a regular-expression search came to.
struct RegexpOutcome {
    enum Kind : int { FOUND, NOT_FOUND, ABORTED, ENGINE_FAILED, VIEW_FAILED, CHILD_FAILED } kind;
    std::int64_t line;   // the match: its line, offset in the line, length, display column
    int in_line, len, col;
    std::int64_t first;   // the chunk it was found in: first line, the line's index, lines, offset
    int index, lines, at;
};

// Where the chunk loop reports progress and asks whether to stop.
class RegexpSink {
public:
    virtual bool Abort() = 0;
    virtual void Progress(int pct) = 0;

protected:
    ~RegexpSink() = default;
};

// In the viewer itself: the keyboard and the bottom line.
class KeysAndScreen final : public RegexpSink {
public:
    explicit KeysAndScreen(VIEW_INFO* fi) : fi_(fi) {}
    bool Abort() override { return AbortRequested(); }
    void Progress(int pct) override { ShowMessageF(fi_, MSG_RE_SEARCHING_PCT, pct); }

private:
    VIEW_INFO* fi_;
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
    bool filter = false;   // the engine's filter over the file's bytes is used
    bool jump = false;     // chunks without a candidate may be passed over many at a time

    RegexpOutcome Run(RegexpSink* sink);

    // The state of one run.
    RegexpSink* sink_ = nullptr;
    int last_shown_ = 0;
    std::int64_t last_shown_at_ = 0;
    unsigned char* raw_ = nullptr;   // RE_RAW_BLOCKS blocks and a pattern's length
    bool short_ = false;             // every line before the candidate fits a full chunk
    std::int64_t run_ = 0;           // bytes since the last line feed, while reading ahead

    void Progress(std::int64_t at);
    bool CandidateIn(const unsigned char* data, std::int64_t n, std::int64_t* at);
    RawResult NextCandidate(std::int64_t from, std::int64_t* at, std::int64_t* key);
    void NoteLines(const unsigned char* data, std::int64_t n);
    int PassTo(std::int64_t at, std::int64_t* line);
};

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
    std::int64_t from = 0;
    if (lit.len > 0) {
        int partial = 0;
        std::int64_t q = ScanForward(lit, data, n, &partial);
        if (q < 0) return false;
        if (!filter) {
            *at = q;
            return true;
        }
        // A match holds no line end: one that holds this literal starts on the literal's line.
        const void* lf = q > 0 ? memrchr(data, '\n', (size_t)q) : nullptr;
        from = lf ? (const unsigned char*)lf - data + 1 : 0;
    }
    std::int64_t r = re->FilterFirst(data + from, n - from);
    if (r < 0) return false;
    *at = from + r;
    return true;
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
    if (fi->file.in_stdin) {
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

RegexpOutcome RegexpScan::Run(RegexpSink* sink) {
    RegexpOutcome out{};
    sink_ = sink;
    last_shown_ = 0;
    last_shown_at_ = 0;
    struct Freer {
        void operator()(unsigned char* p) const { YEW_FREE(p); }
    };
    std::unique_ptr<unsigned char, Freer> raw;
    if ((lit.len > 0 || filter) && !fi->file.in_stdin) {
        raw.reset(
            (unsigned char*)YEW_MALLOC((size_t)(RE_RAW_BLOCKS * fi->file.blk_size + 2 * SEARCH_STR_MAX)));
        raw_ = raw.get();
    }
    auto done = [&out](RegexpOutcome::Kind k) {
        out.kind = k;
        return out;
    };
    unsigned char* buf = (unsigned char*)fi->search.cRegBuf;
    std::int64_t* starts = fi->search.iRegBufLineStart;
    std::int64_t lLine = line;
    int iPos = start;
    LineIter it(fi, true);
    int rc = it.Seek(lLine);
    if (rc == VIEW_ABORT) return done(RegexpOutcome::VIEW_FAILED);
    if (rc != 0) return done(RegexpOutcome::NOT_FOUND);
    // The first candidate at or after the current chunk's start, read ahead in the file's bytes;
    // when that cannot be done, every chunk is gathered (and searched if it holds the literal).
    bool read_ahead = lit.len > 0 || filter;
    std::int64_t candidate = -1, key = -1;

    for (;;) {
        if (sink->Abort()) return done(RegexpOutcome::ABORTED);
        const std::int64_t chunk_start = it.Block() * fi->file.blk_size + it.Offset();
        if (read_ahead && candidate < chunk_start) {
            switch (NextCandidate(chunk_start, &candidate, &key)) {
                case RAW_ABORTED: return done(RegexpOutcome::ABORTED);
                case RAW_NONE: return done(RegexpOutcome::NOT_FOUND);   // no chunk holds it
                case RAW_UNREAD: read_ahead = false; break;
                case RAW_FOUND: break;
            }
        }
        if (read_ahead && short_ && key > chunk_start + fi->search.iRegBufMax) {
            // Far ahead: straight to the candidate's chunk.
            std::int64_t to = lLine;
            rc = PassTo(candidate, &to);
            if (rc == VIEW_STOPPED) return done(RegexpOutcome::ABORTED);
            if (rc != 0) return done(RegexpOutcome::VIEW_FAILED);
            short_ = false;
            if (to > lLine) {
                lLine = to;
                iPos = 0;
                rc = it.Seek(lLine);
                if (rc == VIEW_ABORT) return done(RegexpOutcome::VIEW_FAILED);
                if (rc != 0) return done(RegexpOutcome::NOT_FOUND);
                Progress(it.Block() * fi->file.blk_size + it.Offset());
                continue;
            }
        }
        if (read_ahead) {
            LineIter next = it;
            rc = next.Seek(lLine + fi->search.iRegBufLineMax);
            if (rc == VIEW_ABORT) return done(RegexpOutcome::VIEW_FAILED);
            // Gathering never makes a line longer, so the chunk has all its lines when their
            // bytes leave room for the longest line. Gathering turns line ends into LF and keeps
            // all other bytes, so the chunk holds no match when the next candidate in the
            // file's bytes (a literal without CR or LF, or a match of the filter) does not end
            // within it.
            const std::int64_t chunk_end = next.Block() * fi->file.blk_size + next.Offset();
            if (rc == 0 && chunk_end - chunk_start + LINE_BUF_SIZE < fi->search.iRegBufMax &&
                key > chunk_end) {
                lLine += fi->search.iRegBufLineMax;
                iPos = 0;
                it = next;
                Progress(it.Block() * fi->file.blk_size + it.Offset());
                continue;
            }
        }
        int n = 0, used = 0;
        bool end = false;   // the data ended within the chunk
        while (used + LINE_BUF_SIZE < fi->search.iRegBufMax && n < fi->search.iRegBufLineMax) {
            int len = 0;
            rc = it.Next(buf + used, &len, nullptr);
            if (rc == VIEW_ABORT) return done(RegexpOutcome::VIEW_FAILED);
            if (rc != 0) {
                end = true;
                break;
            }
            len = NormaliseLineEnd(buf + used, len);
            if (n == 0 && len < iPos) iPos = len;
            starts[n++] = used;
            used += len;
        }
        if (n == 0) return done(RegexpOutcome::NOT_FOUND);
        YASSERT(iPos >= 0 && iPos <= used);

        int m = -1, mlen = 0;
        int partial = 0;
        if (lit.len == 0 || ScanForward(lit, buf + iPos, used - iPos, &partial) >= 0)
            m = re->Find(buf, used, iPos, &mlen);
        if (m == -2) return done(RegexpOutcome::ENGINE_FAILED);
        if (m >= 0) {
            YASSERT(m <= used);
            if (mlen <= 0) mlen = 1;   // an empty match still marks one character
            int i = (int)(std::upper_bound(starts, starts + n, (std::int64_t)m) - starts) - 1;
            YASSERT(i >= 0);
            out.line = lLine + i;
            out.in_line = (int)(m - starts[i]);
            out.len = (int)mlen;
            out.col = out.in_line == 0 ? 0 : ColumnOf(fi, buf + starts[i], out.in_line);
            out.first = lLine;
            out.index = i;
            out.lines = n;
            out.at = m;
            return done(RegexpOutcome::FOUND);
        }

        lLine += n;
        iPos = 0;
        // Beyond the end the next pass gathers nothing.
        if (!end && (fi->file.l_n_lines == -1 || lLine < fi->file.l_n_lines))
            Progress(it.Block() * fi->file.blk_size + it.Offset());
    }
}

// ---- The chunk loop in a child process

constexpr int CHILD_POLL_MS = 50;   // longest wait between two looks at the keyboard

// What the child writes to the pipe: progress, or the outcome at the end.
struct ChildRecord {
    int final;
    int pct;
    RegexpOutcome out;
};

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = (const char*)data;
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= (size_t)put;
    }
    return true;
}

// In the child: progress goes to the parent, which reads the keys.
class PipeSink final : public RegexpSink {
public:
    explicit PipeSink(int fd) : fd_(fd) {}
    bool Abort() override { return false; }
    void Progress(int pct) override {
        ChildRecord r{};
        r.pct = pct;
        if (!WriteAll(fd_, &r, sizeof r)) _exit(1);
    }

private:
    int fd_;
};

// Runs the scan in a child process while the viewer shows its progress and watches for ESC,
// which kills the child. When no child can be made, or it dies without an outcome (its stack
// exhausted, killed), the outcome is CHILD_FAILED with the reason in `at`: a signal number, or
// minus the errno of a failed start; the scan never runs in the viewer's process.
void ScanInChild(VIEW_INFO* fi, RegexpScan* scan, RegexpOutcome* out) {
    *out = RegexpOutcome{};
    out->kind = RegexpOutcome::CHILD_FAILED;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out->at = -errno;
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        out->at = -errno;
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        SigDetachChild();
        // The child never touches the screen, the keyboard or the settings; it ends with the
        // viewer and on the signals that end the viewer.
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);   // the viewer ended before that took hold
        PipeSink sink(fds[1]);
        ChildRecord r{};
        r.final = 1;
        r.out = scan->Run(&sink);
        _exit(WriteAll(fds[1], &r, sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    ChildRecord r{};
    size_t have = 0;
    bool finished = false, aborted = false;
    while (!finished) {
        pollfd pfd{fds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, CHILD_POLL_MS);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            ssize_t got = read(fds[0], (char*)&r + have, sizeof r - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;   // the child ended without an outcome
            have += (size_t)got;
            if (have == sizeof r) {
                have = 0;
                if (r.final) finished = true;
                else ShowMessageF(fi, MSG_RE_SEARCHING_PCT, r.pct);
            }
        }
        if (!finished && AbortRequested()) {
            aborted = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (aborted) out->kind = RegexpOutcome::ABORTED;
    else if (finished) *out = r.out;
    else out->at = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// The search's child could not be started or died: says so; the view stays as it was.
int ChildFailed(VIEW_INFO* fi, const RegexpOutcome& out) {
    if (out.at < 0)
        ShowMessageF(fi, "Search stopped: cannot start the search process (%s)", std::strerror(-out.at));
    else if (out.at > 0) ShowMessageF(fi, "Search stopped: the search process died (%s)", strsignal(out.at));
    else ShowMessage(fi, "Search stopped: the search process died");
    beep();
    return 1;
}

}   // namespace

// ---- Scanners

std::int64_t ScanForward(const SearchPattern& p, const unsigned char* data, std::int64_t n, int* partial) {
    YASSERT(p.len > 0);
    *partial = 0;
    const std::int64_t last_start = n - p.len;
    std::int64_t i = 0;
#if defined(__x86_64__)
    const __m128i first = _mm_set1_epi8((char)p.bytes[0]), last = _mm_set1_epi8((char)p.bytes[p.len - 1]);
    for (; i + 15 <= last_start; i += 16) {
        unsigned bits = Candidates(p, data + i, first, last);
        while (bits) {
            std::int64_t at = i + __builtin_ctz(bits);
            if (Inner(p, data + at)) return at;
            bits &= bits - 1;
        }
    }
#endif
    for (; i <= last_start; i++)
        if (MatchAt(p, data + i)) return i;
    // No whole match: the first start whose bytes run into the end of the data all matching.
    for (i = std::max<std::int64_t>(last_start + 1, 0); i < n; i++) {
        if (Same(data + i, p.bytes, (int)(n - i), p.nocase)) {
            *partial = (int)(n - i);
            break;
        }
    }
    return -1;
}

std::int64_t ScanBackward(const SearchPattern& p, const unsigned char* data, std::int64_t n) {
    YASSERT(p.len > 0);
    std::int64_t top = n - p.len;   // the highest start still to try
#if defined(__x86_64__)
    const __m128i first = _mm_set1_epi8((char)p.bytes[0]), last = _mm_set1_epi8((char)p.bytes[p.len - 1]);
    for (; top >= 15; top -= 16) {
        std::int64_t base = top - 15;
        unsigned bits = Candidates(p, data + base, first, last);
        while (bits) {
            int j = 31 - __builtin_clz(bits);
            if (Inner(p, data + base + j)) return base + j;
            bits &= ~(1u << j);
        }
    }
#endif
    for (; top >= 0; top--)
        if (MatchAt(p, data + top)) return top;
    return -1;
}

// ---- Parsers

int ParseValue(const char* text, unsigned char* out, char* bad) {
    std::uint32_t value = 0;
    bool hex = false, wide16 = false;
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n; i++) {
        char c = text[i];
        char u = (char)std::toupper((unsigned char)c);
        if (u == 'X' && !hex && value == 0) {
            hex = true;
        } else if (u == 'S' && i == n - 1) {
            wide16 = true;
        } else if (u >= '0' && u <= '9') {
            value = value * (hex ? 16u : 10u) + (std::uint32_t)(u - '0');
        } else if (hex && u >= 'A' && u <= 'F') {
            value = value * 16u + (std::uint32_t)(u - 'A' + 10);
        } else {
            *bad = c;
            return 0;
        }
    }
    int len = wide16 ? 2 : 4;
    for (int k = 0; k < len; k++) out[k] = (unsigned char)(value >> (8 * k));
    return len;
}

int ParseHex(const char* text, unsigned char* out) {
    int digits = 0, count = 0;
    for (const char* s = text; *s && digits < HEX_DIGITS_MAX; s++) {
        if (!IsHex(*s)) continue;   // spaces (and anything else a history might hold)
        int v = HexValue(*s);
        if (digits % 2 == 0) out[count++] = (unsigned char)v;   // alone it is the byte's value
        else out[count - 1] = (unsigned char)(out[count - 1] << 4 | v);
        digits++;
    }
    return count;
}

// ---- Regular-expression glue

unsigned long SearchRegexpSyntax() {
    // Parentheses and | without backslash; + and ? operators; back references and the GNU word
    // and buffer operators (both on by default); newline ordinary; anchors and repetition
    // operators special only where an operator can stand (the context bits stay off).
    return RE_NO_BK_PARENS | RE_NO_BK_VBAR;
}

// What the last token written was, for telling a repetition operator from a literal.
enum class Prev { Start, Atom, Repeat };

int RegexpPrepare(const char* text, int len, char* out) {
    int o = 0;
    bool in_list = false;
    Prev prev = Prev::Start;
    for (int i = 0; i < len; i++) {
        char c = text[i];
        if (!in_list && (c == '*' || c == '+' || c == '?')) {
            if (prev == Prev::Repeat) {
                // The engine copies an operand once per stacked operator, so "a+++..." would
                // take memory exponential in their number; one operator means the same:
                // a run of + stays +, of ? stays ?, any mix is *.
                if (out[o - 1] != c) out[o - 1] = '*';
                continue;
            }
            // At the start of the pattern or of a group or alternative it is a literal.
            prev = prev == Prev::Start ? Prev::Atom : Prev::Repeat;
            out[o++] = c;
            continue;
        }
        if (!in_list)
            prev = (c == '(' || c == '|' || (c == '^' && prev == Prev::Start)) ? Prev::Start : Prev::Atom;
        if (c == '\\' && i + 1 < len) {
            char e = text[i + 1];
            int byte = EscapeByte(e);
            if (byte < 0 && (e == 'x' || e == 'X')) {
                if (i + 3 >= len || !IsHex(text[i + 2]) || !IsHex(text[i + 3])) return -1;
                byte = HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]);
                i += 2;
            }
            if (byte < 0 && in_list) {
                // In a list a backslash is an ordinary member; what follows it (a ] too) is
                // read as usual.
                out[o++] = c;
                continue;
            }
            if (byte < 0) {
                // Not ours: the engine's escape.
                out[o++] = c;
                out[o++] = e;
                i++;
                continue;
            }
            i++;
            // A byte from an escape always stands for itself.
            if (!in_list && IsSpecial((unsigned char)byte)) out[o++] = '\\';
            out[o++] = (char)byte;
            continue;
        }
        out[o++] = c;
        if (in_list) {
            if (c == ']') in_list = false;
        } else if (c == '[') {
            in_list = true;
            // A leading ^ and a ] right after the bracket belong to the list.
            if (i + 1 < len && text[i + 1] == '^') out[o++] = text[++i];
            if (i + 1 < len && text[i + 1] == ']') out[o++] = text[++i];
        }
    }
    return o;
}

void SetRegexpFilter(bool on) { RegexpFilterOn = on; }

const char* RegexpMessage(const char* engine_msg) {
    static const struct {
        const char* engine;
        const char* ours;
    } table[] = {
        {"Invalid back reference", "Bad match register number"},
        {"Unmatched ( or \\(", "Badly placed parenthesis"},
        {"Unmatched ) or \\)", "Badly placed parenthesis"},
        {"Memory exhausted", "Out of memory"},
        {"Trailing backslash", "Regular expression ends prematurely"},
        {"Premature end of regular expression", "Regular expression ends prematurely"},
        {"Unmatched [, [^, [:, [., or [=", "Regular expression ends prematurely"},
        {"Unmatched [ or [^", "Regular expression ends prematurely"},
        {"Unmatched \\{", "Regular expression ends prematurely"},
        {"Regular expression too big", "Regular expression too complex"},
    };
    if (engine_msg != nullptr) {
        for (const auto& row : table) {
            // The engine may hand out its messages translated.
            if (std::strcmp(engine_msg, row.engine) == 0 ||
                std::strcmp(engine_msg, dgettext("libc", row.engine)) == 0)
                return row.ours;
        }
    }
    return "Badly placed special character";
}

// ---- Engine

void search_show_found(VIEW_INFO* fi, int col) {
    const int rows = fi->port.Disp_Height;
    if (fi->port.mode == MODE_HEX) {
        std::uint64_t row =
            (std::uint64_t)(fi->search.l_search_pos - fi->port.l_hex_pos) / (std::uint64_t)fi->port.hex_num;
        if (row > (std::uint64_t)(2 * rows / 3)) {
            std::int64_t top = fi->search.l_search_pos / fi->port.hex_num * fi->port.hex_num -
                               (std::int64_t)(rows / 3) * fi->port.hex_num;
            fi->port.l_hex_pos = std::max<std::int64_t>(top, 0);
        }
    } else {
        if (fi->search.l_search_line < fi->port.l_top_start ||
            fi->search.l_search_line >= fi->port.l_top_start + (2 * rows) / 3) {
            fi->port.l_top_start = std::max<std::int64_t>(fi->search.l_search_line - rows / 3, 0);
            ClampTop(fi);
        }
        if (col < fi->port.left_start) {
            fi->port.left_start -=
                ((fi->port.left_start - col + SIDEWAYS_STEP - 1) / SIDEWAYS_STEP) * SIDEWAYS_STEP;
        } else {
            int margin = fi->opts.lineno_width > 0 ? fi->opts.lineno_width + 1 : 0;
            int limit = fi->port.left_start + fi->port.Disp_Width - margin - 1;
            if (col >= limit)
                fi->port.left_start += ((col - limit + SIDEWAYS_STEP - 1) / SIDEWAYS_STEP) * SIDEWAYS_STEP;
        }
    }
    ShowMessage(fi, "Pattern Found!");
}

int search_forward(VIEW_INFO* fi, std::int64_t p) {
    if (fi->pat.search_type == SEARCH_REGEXP) return search_regexp(fi, p);
    ShowMessage(fi, MSG_SEARCHING);
    if (p < 0 || p >= fi->file.l_len) return NotFound(fi);
    const SearchPattern pat = PatternOf(fi);
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, p / fi->file.blk_size, &bb)) return rc;
    std::int64_t off = p % fi->file.blk_size;
    const std::int64_t s = bb->blk_num;
    int last_shown = 0;
    unsigned char join[2 * SEARCH_STR_MAX];

    for (;;) {
        if (AbortRequested()) return Aborted(fi);
        int k = 0;
        std::int64_t q = ScanForward(pat, bb->data + off, bb->datalen - off, &k);
        if (q >= 0) return Found(fi, bb, off + q);
        const std::int64_t cur = bb->blk_num;
        if (cur == fi->file.n_file_blks - 1) return NotFound(fi);
        if (k > 0) {
            // The tail may go on in the next block: join the two ends and scan the seam.
            const std::int64_t prev_len = bb->datalen;
            std::memcpy(join, bb->data + prev_len - k, (size_t)k);
            if (int rc = Fetch(fi, cur + 1, &bb)) return rc;
            int add = (int)std::min<std::int64_t>(pat.len - 1, bb->datalen);
            std::memcpy(join + k, bb->data, (size_t)add);
            int ignored = 0;
            q = ScanForward(pat, join, k + add, &ignored);
            if (q >= 0) {
                YASSERT(q < k);
                return FoundIn(fi, cur, prev_len - k + q);
            }
        } else if (int rc = Fetch(fi, cur + 1, &bb)) {
            return rc;
        }
        int pct = (int)((bb->blk_num - s) * 100 / (fi->file.n_file_blks - s));
        Progress(fi, MSG_SEARCHING_PCT, pct, &last_shown);
        off = 0;
    }
}

int search_backward(VIEW_INFO* fi, std::int64_t p) {
    if (fi->pat.search_type == SEARCH_REGEXP) {
        ShowMessage(fi, "Reverse regular expression searches are not yet supported");
        return 1;
    }
    ShowMessage(fi, MSG_SEARCHING);
    if (p < 0 || fi->file.l_len <= 0) return NotFound(fi);
    p = std::min(p, fi->file.l_len - 1);
    const SearchPattern pat = PatternOf(fi);
    if (!fi->file.in_stdin && fi->file.n_file_blks > 1) {
        // Look for the match in the file's bytes first: fetching a block through the block
        // buffer indexes the lines of every block before it, which only the match needs.
        std::int64_t q = -1;
        switch (RawBackward(fi, pat, p, &q)) {
            case RAW_ABORTED: return Aborted(fi);
            case RAW_NONE: return NotFound(fi);
            case RAW_FOUND: p = q; break;   // the search below finds it at once
            default: break;                 // a read failed: the block buffer says how
        }
    }
    return BackwardInBlocks(fi, p, pat);
}

namespace {

int BackwardInBlocks(VIEW_INFO* fi, std::int64_t p, const SearchPattern& pat) {
    const int seam = pat.len - 1;   // bytes of one block a match across its edge can hold
    unsigned char join[2 * SEARCH_STR_MAX];
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, p / fi->file.blk_size, &bb)) return rc;
    std::int64_t e = p % fi->file.blk_size + pat.len;   // a match starting at p counts

    if (e > bb->datalen) {
        if (bb->blk_num < fi->file.n_file_blks - 1) {
            // A match at or before p may run on into the next block.
            const std::int64_t cur = bb->blk_num, len = bb->datalen;
            YASSERT(len >= seam);
            std::memcpy(join, bb->data + len - seam, (size_t)seam);
            if (int rc = Fetch(fi, cur + 1, &bb)) return rc;
            int add = (int)std::min<std::int64_t>(e - len, bb->datalen);
            std::memcpy(join + seam, bb->data, (size_t)add);
            std::int64_t q = ScanBackward(pat, join, seam + add);
            if (q >= 0) return FoundIn(fi, cur, len - seam + q);
            if (int rc = Fetch(fi, cur, &bb)) return rc;
        }
        e = bb->datalen;
    }

    const std::int64_t s = bb->blk_num;
    int last_shown = 0;
    for (;;) {
        if (AbortRequested()) return Aborted(fi);
        std::int64_t q = ScanBackward(pat, bb->data, e);
        if (q >= 0) return Found(fi, bb, q);
        const std::int64_t cur = bb->blk_num;
        if (cur == 0) return NotFound(fi);
        if (seam > 0) {
            int m = (int)std::min<std::int64_t>(e, seam);
            std::memcpy(join + seam, bb->data, (size_t)m);
            if (int rc = Fetch(fi, cur - 1, &bb)) return rc;
            std::memcpy(join, bb->data + bb->datalen - seam, (size_t)seam);
            q = ScanBackward(pat, join, seam + m);
            if (q >= 0) {
                YASSERT(q < seam);
                return Found(fi, bb, bb->datalen - seam + q);
            }
        } else if (int rc = Fetch(fi, cur - 1, &bb)) {
            return rc;
        }
        e = bb->datalen;
        int pct = (int)((s - bb->blk_num) * 100 / s);
        Progress(fi, MSG_SEARCHING_PCT, pct, &last_shown);
    }
}

RawResult RawBackward(VIEW_INFO* fi, const SearchPattern& pat, std::int64_t p, std::int64_t* found) {
    const std::int64_t end = std::min(p + pat.len, fi->file.l_len);   // a match starting at p counts
    const std::int64_t s = p / fi->file.blk_size;
    if (s == 0) return RAW_UNREAD;   // one block: the block buffer's search is as quick
    const std::int64_t chunk = RAW_BLOCKS * fi->file.blk_size;
    auto* buf = (unsigned char*)YEW_MALLOC((size_t)(chunk + SEARCH_STR_MAX));
    if (buf == nullptr) return RAW_UNREAD;
    RawResult result = RAW_NONE;
    int last_shown = 0;
    std::int64_t blk = s;    // the block the progress has reached
    std::int64_t hi = end;   // starts below hi are still to try (their bytes may run to end)
    while (hi > 0) {
        if (AbortRequested()) {
            result = RAW_ABORTED;
            break;
        }
        std::int64_t lo = (hi - 1) / chunk * chunk;
        std::int64_t top = std::min(hi + pat.len - 1, end);
        if (!ReadData(&fi->file, buf, top - lo, lo)) {
            result = RAW_UNREAD;
            break;
        }
        std::int64_t q = ScanBackward(pat, buf, top - lo);
        if (q >= 0) {
            *found = lo + q;
            result = RAW_FOUND;
            break;
        }
        // Progress as the block by block search shows it.
        while (blk > lo / fi->file.blk_size) {
            blk--;
            Progress(fi, MSG_SEARCHING_PCT, (int)((s - blk) * 100 / s), &last_shown);
        }
        hi = lo;
    }
    YEW_FREE(buf);
    return result;
}

}   // namespace

int search_regexp(VIEW_INFO* fi, std::int64_t p) {
    ShowMessage(fi, MSG_RE_SEARCHING);
    char prepared[2 * SEARCH_STR_MAX + 1];
    int plen = RegexpPrepare(fi->pat.search_str, std::clamp(fi->pat.regexp_len, 0, SEARCH_STR_MAX), prepared);
    RegexEngine re;
    const char* err = nullptr;
    if (plen < 0) {
        err = "Bad hexadecimal number";
    } else if (const char* msg = re.Compile(prepared, plen)) {
        err = RegexpMessage(msg);
    }
    if (err != nullptr) {
        ShowMessageF(fi, "Error compiling reg exp: %s", err);
        beep();
        return 0;
    }

    if (p < 0 || p >= fi->file.l_len) return NotFound(fi);
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, p / fi->file.blk_size, &bb)) return rc;
    std::int64_t lLine = 0;
    int iPos = 0;
    PosToLine(fi, bb, p % fi->file.blk_size, &lLine, nullptr, &iPos, nullptr);
    if (fi->file.l_n_lines != -1 && lLine >= fi->file.l_n_lines)
        report_fatal(__FILE__, __LINE__, "lLine is too large: %lld >= %lld\n", (long long)lLine,
                     (long long)fi->file.l_n_lines);

    if (fi->search.iRegBufLineStart == nullptr) {
        fi->search.iRegBufLineStart =
            (std::int64_t*)YEW_MALLOC(sizeof(std::int64_t) * (size_t)fi->search.iRegBufLineMax);
        YASSERT(fi->search.iRegBufLineStart != NULL);
    }
    if (fi->search.cRegBuf == nullptr) {
        fi->search.cRegBuf = (char*)YEW_MALLOC((size_t)fi->search.iRegBufMax);
        YASSERT(fi->search.cRegBuf != NULL);
    }

    std::int64_t blk = 0, off = 0;
    int rc = GetBlk(fi, lLine, &blk, &off);
    if (rc == VIEW_ABORT) return rc;
    if (rc != 0) return NotFound(fi);

    RegexpScan scan{fi, &re, lLine, iPos, blk * fi->file.blk_size + off};
    // A run of bytes every match holds, and the engine's filter: chunks where no match can
    // start need no engine.
    if (RegexpFilterOn && !fi->opts.strip_bit8) {
        scan.lit.len = RegexpLiteral(prepared, plen, scan.lit_bytes);
        scan.filter = re.HasFilter();
    }
    scan.lit.bytes = scan.lit_bytes;

    // Back references need glibc's engine, which may take longer than anyone waits on one
    // chunk and may exhaust its stack: it runs in a child process, which ESC ends.
    RegexpOutcome out{};
    if (re.NeedsGlibc()) {
        ScanInChild(fi, &scan, &out);
    } else {
        KeysAndScreen sink(fi);
        scan.jump = true;   // counting lines far ahead shows the reading notice
        out = scan.Run(&sink);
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
    rc = GetBlk(fi, fi->search.l_search_line, &blk, &off);
    if (rc == VIEW_ABORT) return rc;
    if (rc != 0)
        RegexpLocateFault(rc, blk, off, fi->search.l_search_line, out.first, out.index, out.lines, out.at,
                          out.len, fi->search.search_pos);
    fi->search.l_search_pos = blk * fi->file.blk_size + off + fi->search.search_pos;
    search_show_found(fi, out.col);
    return 0;
}

// ---- Commands

int search_text(VIEW_INFO* fi, int type, int dir) {
    YASSERT(type == SEARCH_CASE || type == SEARCH_NOCASE || type == SEARCH_REGEXP);
    const char* what = type == SEARCH_CASE     ? "Scan for case sensitive text "
                       : type == SEARCH_NOCASE ? "Find case insensitive text "
                                               : "Search for regular expression ";
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "%s%s", what, dir == SEARCH_BACKWARDS ? "reverse " : "");
    char text[SEARCH_STR_MAX + 1];
    if (!Ask(fi, prompt, text, SEARCH_STR_MAX, SEARCH_STR_MAX, fi->hists.search_hst_txt, nullptr)) return 1;
    int len = (int)std::strlen(text);
    std::memcpy(fi->pat.search_str, text, (size_t)len + 1);
    if (type == SEARCH_NOCASE)
        for (int i = 0; i < len; i++)
            fi->pat.search_str[i] = (char)Fold((unsigned char)fi->pat.search_str[i]);
    fi->pat.search_len = len;
    if (type == SEARCH_REGEXP) fi->pat.regexp_len = len;
    return SearchFromTop(fi, type, dir);
}

int search_hex(VIEW_INFO* fi, int dir) {
    char prompt[80];
    std::snprintf(prompt, sizeof prompt,
                  "Search%s for HEX string: ", dir == SEARCH_BACKWARDS ? " reverse" : "");
    char text[HEX_FIELD_MAX + 1];
    if (!Ask(fi, prompt, text, HEX_FIELD_MAX, HEX_FIELD_MAX, fi->hists.search_hst_hex,
             "0123456789abcdefABCDEF "))
        return 1;
    unsigned char bytes[SEARCH_STR_MAX];
    int n = ParseHex(text, bytes);
    if (n == 0) {
        WriteBanner(fi);
        return 1;
    }
    std::memcpy(fi->pat.search_str, bytes, (size_t)n);
    fi->pat.search_str[n] = '\0';
    fi->pat.search_len = n;
    return SearchFromTop(fi, SEARCH_CASE, dir);
}

int search_value(VIEW_INFO* fi, int dir) {
    char prompt[80];
    std::snprintf(prompt, sizeof prompt,
                  "Search%s for HEX (0xFF) or DEC 32 bit VALUE: ", dir == SEARCH_BACKWARDS ? " reverse" : "");
    char text[VALUE_FIELD + 1];
    if (!Ask(fi, prompt, text, VALUE_FIELD, VALUE_FIELD, fi->hists.search_hst_val,
             "0123456789abcdefABCDEFsSxX"))
        return 1;
    unsigned char bytes[4];
    char bad = 0;
    int n = ParseValue(text, bytes, &bad);
    if (n == 0) {
        ShowMessageF(fi, "Error: Invalid character '%c'", bad);
        return 1;
    }
    std::memcpy(fi->pat.search_str, bytes, (size_t)n);
    fi->pat.search_str[n] = '\0';
    fi->pat.search_len = n;
    return SearchFromTop(fi, SEARCH_CASE, dir);
}

int search_again(VIEW_INFO* fi) {
    if (fi->pat.search_type == SEARCH_NONE) {
        ShowMessage(fi, "No search pattern defined");
        return 0;
    }
    std::int64_t pos = 0;
    if (MatchOnScreen(fi)) {
        pos = fi->search.l_search_pos + (fi->pat.search_dir == SEARCH_BACKWARDS ? -1 : 1);
    } else if (int rc = FirstShownPos(fi, &pos)) {
        return rc;
    }
    int rc = SearchDir(fi, pos, fi->pat.search_dir);
    if (rc != 0) return rc;
    return Redraw(fi);
}

int search_again_reverse(VIEW_INFO* fi) {
    int dir = fi->pat.search_dir;
    fi->pat.search_dir = dir == SEARCH_BACKWARDS ? SEARCH_FORWARDS : SEARCH_BACKWARDS;
    int rc = search_again(fi);
    fi->pat.search_dir = dir;
    return rc;
}

// ---- Key commands

int CmdScan(VIEW_INFO* fi) { return search_text(fi, SEARCH_CASE, SEARCH_FORWARDS); }
int CmdScanReverse(VIEW_INFO* fi) { return search_text(fi, SEARCH_CASE, SEARCH_BACKWARDS); }
int CmdFind(VIEW_INFO* fi) { return search_text(fi, SEARCH_NOCASE, SEARCH_FORWARDS); }
int CmdFindReverse(VIEW_INFO* fi) { return search_text(fi, SEARCH_NOCASE, SEARCH_BACKWARDS); }
int CmdRegexp(VIEW_INFO* fi) { return search_text(fi, SEARCH_REGEXP, SEARCH_FORWARDS); }
int CmdHexSearch(VIEW_INFO* fi) { return search_hex(fi, SEARCH_FORWARDS); }
int CmdHexSearchReverse(VIEW_INFO* fi) { return search_hex(fi, SEARCH_BACKWARDS); }
int CmdValueSearch(VIEW_INFO* fi) { return search_value(fi, SEARCH_FORWARDS); }
int CmdValueSearchReverse(VIEW_INFO* fi) { return search_value(fi, SEARCH_BACKWARDS); }
