// The filtered text layout: the scan that counts shown lines per block, finding shown lines again,
// drawing them, moving over them and the `&` prompt.
#include "lister/filter.h"

#include <algorithm>
#include <cstring>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "lister/blockcount.h"
#include "lister/filterrun.h"
#include "lister/liveview.h"
#include "lister/manip.h"
#include "lister/regex_engine.h"
#include "lister/search.h"
#include "lister/search_internal.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"

ViewFilter::~ViewFilter() = default;

namespace {

// The plain-text pattern occurs in data[0, n) (the search's byte scanner).
bool HasLiteral(const ViewFilter* f, const unsigned char* data, std::int64_t n) {
    const SearchPattern p{(const unsigned char*)f->literal.data(), (int)f->literal.size(), false};
    int partial = 0;
    return ScanForward(p, data, n, &partial) >= 0;
}

constexpr char kHistory[] = "viewer.filter";
constexpr char kProgress[] = "Filtering...  Press <ESC> To Abort  (%2d%%)";

// The first line that starts in block b (every block before it has been scanned).
std::int64_t FirstLineOf(const VIEW_INFO* fi, std::int64_t b) {
    return b == 0 ? 0 : fi->file.file_blks[b - 1].l_last_line + 1;
}

// Where the lines after those starting in block b begin: *line, *blk and *off, from the table
// and, for a line that runs on, from where the pass saw the next block's first line start. 0, 1
// (none follow) or VIEW_ABORT; the iterator is set there.
int GoPast(VIEW_INFO* fi, const std::vector<SeenBlock>& seen, std::int64_t b, LineIter* it) {
    const FILE_BLK& e = fi->file.file_blks[b];
    const std::int64_t next = b + 1;
    if (!Continues(e)) {
        if (next >= fi->file.n_file_blks) return 1;
        it->SeekAt(e.l_last_line + 1, next, 0);
        return 0;
    }
    if (next < (std::int64_t)seen.size() && seen[(std::size_t)next].state != SEEN_NOT &&
        fi->file.file_blks[next].valid && seen[(std::size_t)next].head < (std::uint32_t)fi->file.blk_size) {
        it->SeekAt(e.l_last_line + 1, next, seen[(std::size_t)next].head);
        return 0;
    }
    return it->Seek(e.l_last_line + 1);
}

// Where the scan can go on past the lines of block b without matching them: the pattern needs a
// candidate that the block's bytes lack, so no line that ends in the block passes. Gives the next
// line to match (the block's last line when it runs on into the next block, else the first line
// of the next block) in *line, *blk, *off; false when the lines must be matched one by one.
bool PassBlock(VIEW_INFO* fi, const ViewFilter* f, std::int64_t b, std::int64_t* line, std::int64_t* blk,
               std::int64_t* off, int* rc) {
    *rc = 0;
    const bool literal = !f->literal.empty();
    // Lines are matched with the eighth bit stripped, the block's bytes are not.
    if (f->invert || fi->opts.strip_bit8 || (!literal && (!f->re->HasFilter() || !f->re->LineLocal())))
        return false;
    BLK_BUFFER* bb = nullptr;
    if ((*rc = FindBlk(fi, -1, b, 1, &bb)) != 0) return false;
    if (literal ? HasLiteral(f, bb->data, bb->datalen) : f->re->FilterFirst(bb->data, bb->datalen) >= 0)
        return false;
    const FILE_BLK& e = fi->file.file_blks[b];
    if (!Continues(e)) {
        *line = e.l_last_line + 1;
        *blk = b + 1;
        *off = 0;
        return true;
    }
    if (e.tail_len <= 0 || e.tail_len >= bb->datalen) return false;   // no line start known
    *line = e.l_last_line;
    *blk = b;
    *off = bb->datalen - e.tail_len;
    return true;
}

// What a scan keeps between blocks.
struct ScanState {
    VIEW_INFO* fi;
    ViewFilter* f;
    bool may_stop;
    std::int64_t first_blk;
    int last_pct = 0;
    std::vector<SeenBlock> seen;            // what the pass over long runs found, a slot per block
    bool run_stopped = false;               // ESC ended that pass
    std::int64_t stop_at = LINE_PAST_END;   // ... at this block, or where the index ends
};

// Begins the block after those counted (its count is added): taken whole from what the pass saw,
// or passed over when it cannot match; the iterator is then set after its lines. 0, 1 (no lines
// follow), 2 (stopped by ESC) or VIEW_ABORT.
int BeginBlock(ScanState& st, LineIter& it) {
    VIEW_INFO* fi = st.fi;
    ViewFilter* f = st.f;
    const std::int64_t nb = (std::int64_t)f->counts.size();
    // Keys are read only where the view has a screen (not in the quick view).
    if (st.may_stop && nb > st.first_blk &&
        ((st.run_stopped && (nb >= st.stop_at || !fi->file.file_blks[nb].valid)) ||
         (!fi->port.quick_mode && searchimpl::AbortRequested())))
        return 2;
    const std::int64_t span = std::max<std::int64_t>(fi->file.n_file_blks - st.first_blk, 1);
    if (st.may_stop)
        searchimpl::Progress(fi, kProgress, (int)((nb - st.first_blk) * 100 / span), &st.last_pct);
    f->counts.push_back(0);
    if (nb < it.Block()) return 0;   // no line starts in it
    std::uint32_t got = 0;
    int rc = 0;
    if (SeenShown(fi, f, st.seen, nb, &got, &rc)) {
        f->counts.back() = got;
        f->shown += got;
        return GoPast(fi, st.seen, nb, &it);
    }
    if (rc != 0) return rc;
    std::int64_t to_line = 0, to_blk = 0, to_off = 0;
    if (PassBlock(fi, f, nb, &to_line, &to_blk, &to_off, &rc)) {
        if (to_blk >= fi->file.n_file_blks) return 1;
        it.SeekAt(to_line, to_blk, to_off);
    }
    return rc;
}

// Blocks already in the line index (but the data's last) are matched from their bytes on two
// threads, a round at a time with a look for ESC between rounds. True when ESC stopped it.
bool MatchIndexedRounds(ScanState& st) {
    constexpr std::int64_t kRound = 64 * CHUNK_BLOCKS;
    const std::int64_t from = (std::int64_t)st.f->counts.size();
    const std::int64_t to = std::min(IndexedEnd(st.fi), st.fi->file.n_file_blks - 1);
    if (to - from < CHUNK_BLOCKS) return false;   // a few blocks go line by line
    for (std::int64_t a = from; a < to; a += kRound) {
        if (a > from && !st.fi->port.quick_mode && searchimpl::AbortRequested()) {
            st.run_stopped = true;
            st.stop_at = a;
            return true;
        }
        searchimpl::Progress(st.fi, kProgress, (int)((a - from) * 100 / (st.fi->file.n_file_blks - from)),
                             &st.last_pct);
        MatchIndexed(st.fi, st.f, a, std::min(to, a + kRound), &st.seen);
    }
    return false;
}

// Scans from the first block not counted yet to the end of the data, or until ESC when may_stop
// (with the progress line). A plain text is matched in the pass that counts the lines.
int Scan(VIEW_INFO* fi, ViewFilter* f, bool may_stop) {
    if (f->open_end && !f->counts.empty()) {   // the last block may have grown: count it again
        f->shown -= f->counts.back();
        f->counts.pop_back();
        f->open_end = false;
    }
    f->stopped = false;
    const std::int64_t b = (std::int64_t)f->counts.size();
    if (b >= fi->file.n_file_blks) return 0;

    ScanState st{fi, f, may_stop, b, 0, {}, false, LINE_PAST_END};
    int rc = 0;
    if (may_stop && CanCountAndMatch(fi, f)) {
        st.seen.assign((std::size_t)fi->file.n_file_blks, SeenBlock{});
        if (!MatchIndexedRounds(st)) {
            if ((rc = CountAndMatch(fi, f, &st.seen)) == VIEW_ABORT) return rc;
            st.run_stopped = rc == VIEW_STOPPED;
        }
    }
    LineIter it(fi, true);
    rc = it.Seek(FirstLineOf(fi, b));
    unsigned char line[LINE_BUF_SIZE];
    while (rc == 0) {
        // Each block begun: the ones before it are complete, so ESC may stop here.
        while (rc == 0 && (std::int64_t)f->counts.size() <= std::min(it.Block(), fi->file.n_file_blks - 1))
            rc = BeginBlock(st, it);
        if (rc == 2) {
            f->stopped = true;
            return 0;
        }
        if (rc != 0) break;
        const std::int64_t blk = it.Block();
        int n = 0;
        if ((rc = it.Next(line, &n, nullptr)) != 0) break;
        if (FilterShows(f, line, n)) {
            f->counts[(std::size_t)blk]++;
            f->shown++;
        }
    }
    if (rc != 1) return rc;
    f->counts.resize((std::size_t)fi->file.n_file_blks);
    f->open_end = true;
    return 0;
}

// Walks the shown lines forward from a line.
class ShownIter {
public:
    ShownIter(VIEW_INFO* fi) : fi_(fi), f_(fi->filter), it_(fi, true) {}
    int Seek(std::int64_t line) {
        int rc = it_.Seek(std::max<std::int64_t>(line, 0));
        return rc;
    }
    // The next shown line: bytes (may be null: a scratch buffer), length, position and number.
    int Next(unsigned char* dest, int* len, std::int64_t* pos, std::int64_t* line) {
        unsigned char scratch[LINE_BUF_SIZE];
        if (dest == nullptr) dest = scratch;
        for (;;) {
            std::int64_t b = it_.Block();
            const std::int64_t nb = (std::int64_t)f_->counts.size();
            if (b >= nb) return 1;
            if (f_->counts[(std::size_t)b] == 0) {
                while (b < nb && f_->counts[(std::size_t)b] == 0) b++;
                if (b >= nb) return 1;
                if (int rc = it_.Seek(FirstLineOf(fi_, b))) return rc;
                continue;
            }
            const std::int64_t k = it_.Line();
            int n = 0;
            if (int rc = it_.Next(dest, &n, pos)) return rc;
            if (FilterShows(f_, dest, n)) {
                if (len) *len = n;
                if (line) *line = k;
                return 0;
            }
        }
    }

private:
    VIEW_INFO* fi_;
    const ViewFilter* f_;
    LineIter it_;
};

}   // namespace

bool FilterShows(const ViewFilter* f, const unsigned char* b, int n) {
    while (n > 0 && (b[n - 1] == '\n' || b[n - 1] == '\r')) n--;
    if (!f->literal.empty()) return HasLiteral(f, b, n) != f->invert;
    int len = 0;
    return (f->re->Find(b, n, 0, &len) >= 0) != f->invert;
}

void ClearFilter(VIEW_INFO* fi) {
    delete fi->filter;
    fi->filter = nullptr;
}

namespace {

// The live view took in new data: lines from `first` on may be new or longer, so the blocks from
// the one where it starts are counted again (all of them when the data was read again from its
// start). Quietly: no progress line, no keys read.
void OnNewLines(VIEW_INFO* fi, std::int64_t first, std::int64_t, bool restarted) {
    ViewFilter* f = fi->filter;
    if (f == nullptr) return;
    std::size_t keep = 0;
    if (!restarted && first > 0) {
        std::int64_t b = 0, off = 0;
        if (GetBlk(fi, first, &b, &off) == VIEW_ABORT) return;
        keep = (std::size_t)std::clamp<std::int64_t>(b, 0, (std::int64_t)f->counts.size());
    }
    for (std::size_t i = keep; i < f->counts.size(); i++) f->shown -= f->counts[i];
    f->counts.resize(keep);
    f->open_end = false;
    if (fi->file.l_len > 0) (void)Scan(fi, f, false);
}

}   // namespace

const char* SetFilter(VIEW_INFO* fi, const std::string& text, int* rc) {
    *rc = 0;
    if (text.empty()) {
        ClearFilter(fi);
        return nullptr;
    }
    auto f = std::make_unique<ViewFilter>();
    f->text = text;
    f->invert = text[0] == '!';
    const std::string pattern = f->invert ? text.substr(1) : text;
    char prepared[2 * SEARCH_STR_MAX + 2];
    int len = RegexpPrepare(pattern.data(), std::min<int>((int)pattern.size(), SEARCH_STR_MAX), prepared);
    if (len < 0) return "Bad hexadecimal number";
    f->re = std::make_unique<RegexEngine>();
    if (const char* msg = f->re->Compile(prepared, len)) return RegexpMessage(msg);
    // Back references are matched only by the backtracking engine, in time without bound.
    if (f->re->NeedsGlibc()) return "Back references are not taken by the filter";
    // A plain text (no operator, no escape) is matched as bytes.
    if (len > 0 && std::strpbrk(pattern.c_str(), "\\.[]()*+?{}|^$") == nullptr)
        f->literal.assign(prepared, (size_t)len);
    ClearFilter(fi);
    fi->filter = f.release();
    LiveSetNewLinesHook(OnNewLines);
    *rc = ExtendFilter(fi);
    return nullptr;
}

int RescanFilter(VIEW_INFO* fi) {
    if (fi->filter == nullptr) return 0;
    fi->filter->counts.clear();
    fi->filter->shown = 0;
    fi->filter->open_end = false;
    return ExtendFilter(fi);
}

int ExtendFilter(VIEW_INFO* fi) {
    if (fi->filter == nullptr || fi->file.l_len == 0) return 0;
    return Scan(fi, fi->filter, true);
}

int NextShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out) {
    ShownIter it(fi);
    if (int rc = it.Seek(line)) return rc;
    return it.Next(nullptr, nullptr, nullptr, out);
}

int PrevShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out) {
    if (line < 0) return 1;
    const ViewFilter* f = fi->filter;
    std::int64_t b = 0, off = 0;
    int rc = GetBlk(fi, line, &b, &off);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 1) line = LINE_PAST_END;   // beyond the end: from the last line
    b = std::min<std::int64_t>(b, (std::int64_t)f->counts.size() - 1);
    unsigned char buf[LINE_BUF_SIZE];
    for (; b >= 0; b--) {
        if (f->counts[(std::size_t)b] == 0) continue;
        LineIter it(fi, true);
        if ((rc = it.Seek(FirstLineOf(fi, b))) != 0) return rc;
        std::int64_t best = -1;
        while (it.Block() == b && it.Line() <= line) {
            const std::int64_t k = it.Line();
            int n = 0;
            rc = it.Next(buf, &n, nullptr);
            if (rc == 1) break;
            if (rc != 0) return rc;
            if (FilterShows(f, buf, n)) best = k;
        }
        if (best >= 0) {
            *out = best;
            return 0;
        }
    }
    return 1;
}

int StepShown(VIEW_INFO* fi, std::int64_t line, std::int64_t steps, std::int64_t* out, std::int64_t* moved) {
    *out = line;
    *moved = 0;
    while (*moved < (steps < 0 ? -steps : steps)) {
        std::int64_t next = 0;
        int rc = steps < 0 ? PrevShown(fi, *out - 1, &next) : NextShown(fi, *out + 1, &next);
        if (rc == 1) break;
        if (rc != 0) return rc;
        *out = next;
        ++*moved;
    }
    return 0;
}

int NearestShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out) {
    std::int64_t after = -1, before = -1;
    int rc = NextShown(fi, line, &after);
    if (rc == VIEW_ABORT) return rc;
    int rc2 = PrevShown(fi, line, &before);
    if (rc2 == VIEW_ABORT) return rc2;
    if (rc != 0 && rc2 != 0) return 1;
    if (rc != 0) *out = before;
    else if (rc2 != 0) *out = after;
    else *out = line - before <= after - line ? before : after;
    return 0;
}

int WriteFilteredScreen(VIEW_INFO* fi) {
    ViewFilter* f = fi->filter;
    std::int64_t top = 0;
    int rc = NextShown(fi, fi->port.l_top_start, &top);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 1) {   // past the last shown line: the last screenful
        std::int64_t last = 0, moved = 0;
        rc = PrevShown(fi, LINE_PAST_END, &last);
        if (rc == VIEW_ABORT) return rc;
        if (rc == 0 && (rc = StepShown(fi, last, -(fi->port.Disp_Height - 1), &top, &moved)) != 0) return rc;
        if (rc == 1) top = 0;
    }
    fi->port.l_top_start = top;

    // The rows' lines first: the gutter widens to the largest number among them.
    struct Row {
        std::int64_t line, pos;
        int len;
    };
    static std::vector<unsigned char> text;   // the rows' bytes, on the viewer's thread
    static std::vector<Row> row;
    const int rows = fi->port.Disp_Height;
    text.resize((std::size_t)rows * LINE_BUF_SIZE);
    row.resize((std::size_t)rows);
    unsigned char* lines = text.data();
    int j = 0;
    ShownIter it(fi);
    if (f->shown > 0 && (rc = it.Seek(top)) == VIEW_ABORT) return rc;
    while (f->shown > 0 && rc == 0 && j < rows) {
        rc = it.Next(lines + (std::size_t)j * LINE_BUF_SIZE, &row[j].len, &row[j].pos, &row[j].line);
        if (rc == VIEW_ABORT) return rc;
        if (rc == 0) j++;
    }
    if (fi->opts.lineno_width > 0 && j > 0)
        fi->opts.lineno_width = std::max(fi->opts.lineno_width, DecimalDigits(row[j - 1].line));
    std::int64_t blk = 0, off = 0;
    if (j > 0) {
        blk = row[0].pos / fi->file.blk_size;
        off = row[0].pos % fi->file.blk_size;
    }
    WritePosition(fi, blk, off);
    for (int r = 0; r < j; r++)
        WriteTextLine(fi, lines + (std::size_t)r * LINE_BUF_SIZE, row[r].len, row[r].line, row[r].pos,
                      fi->port.Disp_Start_Row + r);
    for (int r = j; r < fi->port.Disp_Height; r++) {
        if (fi->port.dirty_col[r] > 0)
            VIDCLEAREOL(fi->port.Disp_Start_Row + r, 0, fi->port.dirty_col[r] - 1, COLOR_DEFAULT);
        fi->port.dirty_col[r] = 0;
    }
    f->drawn_first = j > 0 ? row[0].line : -1;
    f->drawn_last = j > 0 ? row[j - 1].line : -1;
    return 0;
}

// ---- Movement over the shown lines

int FilterHome(VIEW_INFO* fi) {
    std::int64_t first = 0;
    int rc = NextShown(fi, 0, &first);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 1 || fi->port.l_top_start <= first) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start = first;
    return Redraw(fi);
}

// Moves the top by `steps` shown lines; `at_end` is said when it cannot move at all.
int FilterStep(VIEW_INFO* fi, std::int64_t steps, const char* at_end) {
    std::int64_t top = 0, moved = 0;
    if (int rc = StepShown(fi, fi->port.l_top_start, steps, &top, &moved)) return rc;
    if (moved == 0) {
        ShowMessage(fi, at_end);
        return 0;
    }
    fi->port.l_top_start = top;
    return Redraw(fi);
}

int FilterUp(VIEW_INFO* fi) { return FilterStep(fi, -1, "Start of File"); }
int FilterDown(VIEW_INFO* fi) { return FilterStep(fi, 1, "End of File"); }
int FilterPageUp(VIEW_INFO* fi) { return FilterStep(fi, -(fi->port.Disp_Height - 1), "Start of File"); }

// The top of the last screenful of shown lines.
int LastScreenTop(VIEW_INFO* fi, std::int64_t* top) {
    std::int64_t last = 0, moved = 0;
    int rc = PrevShown(fi, LINE_PAST_END, &last);
    if (rc != 0) return rc;
    return StepShown(fi, last, -(fi->port.Disp_Height - 1), top, &moved);
}

int FilterPageDown(VIEW_INFO* fi) {
    std::int64_t below = 0, moved = 0;
    if (int rc = StepShown(fi, fi->port.l_top_start, fi->port.Disp_Height, &below, &moved)) return rc;
    if (moved < fi->port.Disp_Height) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    std::int64_t top = 0, last_top = 0;
    if (int rc = StepShown(fi, fi->port.l_top_start, fi->port.Disp_Height - 1, &top, &moved)) return rc;
    if (int rc = LastScreenTop(fi, &last_top); rc == VIEW_ABORT) return rc;
    fi->port.l_top_start = std::min(top, last_top);
    return Redraw(fi);
}

int FilterEnd(VIEW_INFO* fi) {
    std::int64_t top = 0;
    int rc = LastScreenTop(fi, &top);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 0) fi->port.l_top_start = top;
    if ((rc = Redraw(fi)) != 0) return rc;   // lines may have come since the last drawing
    ShowMessage(fi, "End of File");
    return 0;
}

std::string FilterBanner(const VIEW_INFO* fi) {
    const ViewFilter* f = fi->filter;
    std::int64_t total = fi->file.l_n_lines;
    if (total < 0 || f->stopped) {   // lines scanned so far
        total = 0;
        if (!f->counts.empty()) total = FirstLineOf(fi, (std::int64_t)f->counts.size());
    }
    char tail[96];
    std::snprintf(tail, sizeof tail, " (%lld of %lld lines%s)", (long long)f->shown, (long long)total,
                  f->stopped ? ", stopped" : "");
    return "Filter: " + f->text + tail;
}

int ForEachShown(VIEW_INFO* fi, std::int64_t from, std::int64_t to,
                 int (*put)(void* ctx, const unsigned char* b, int n), void* ctx) {
    std::int64_t line = 0;
    if (from > 0) {
        int rc = ScanToLineOf(fi, std::min(from, fi->file.l_len - 1), &line);
        if (rc == VIEW_STOPPED) return 1;
        if (rc != 0) return rc;
    }
    ShownIter it(fi);
    if (int rc = it.Seek(line)) return rc == 1 ? 0 : rc;
    unsigned char buf[LINE_BUF_SIZE];
    for (;;) {
        int n = 0;
        std::int64_t pos = 0, k = 0;
        int rc = it.Next(buf, &n, &pos, &k);
        if (rc == 1) return 0;
        if (rc != 0) return rc;
        if (pos >= to) return 0;
        if (pos < from) continue;
        if ((rc = put(ctx, buf, n)) != 0) return rc;
    }
}

int CmdFilter(VIEW_INFO* fi) {
    char text[SEARCH_STR_MAX + 1] = "";
    if (!AskPattern(fi, "Filter lines: ", kHistory, text)) return 0;
    // The top line stays in view when it is shown; otherwise the nearest shown line comes up.
    const std::int64_t top = fi->port.l_top_start;
    int rc = 0;
    if (const char* err = SetFilter(fi, text, &rc)) {
        ShowMessageF(fi, "Error compiling reg exp: %s", err);
        beep();
        return 0;
    }
    if (rc != 0) return rc;
    if (Filtered(fi)) {
        std::int64_t near = 0;
        rc = NearestShown(fi, std::max<std::int64_t>(top, 0), &near);
        if (rc == VIEW_ABORT) return rc;
        if (rc == 0) fi->port.l_top_start = near;
    }
    if ((rc = Redraw(fi)) != 0) return rc;
    WriteBanner(fi);
    if (fi->filter && fi->filter->stopped)
        ShowMessage(fi, "Filter stopped: the lines found so far are shown");
    return 0;
}
