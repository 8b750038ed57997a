// The filter's pass over a long run of blocks for a plain text: a watcher of the line index's
// count that matches each block's lines while its bytes are at hand, on the thread that counted it.
#include "lister/filterrun.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "cons32/signals.h"
#include "lister/blockcount.h"
#include "lister/bytescan.h"
#include "lister/filter.h"
#include "lister/manip.h"
#include "lister/zview.h"

namespace {

// Matches the lines of each block counted; a block's slot is written only by the thread that
// counts it, and read once the run has ended.
class MatchWatcher final : public BlockWatcher {
public:
    MatchWatcher(const ViewFilter* f, std::vector<SeenBlock>* seen)
        : p_{(const unsigned char*)f->literal.data(), (int)f->literal.size(), false}, invert_(f->invert),
          seen_(seen) {}
    void Counted(const ScanOpts& o, std::int64_t b, const unsigned char* data, std::int64_t datalen,
                 std::int64_t after, const FILE_BLK* prev, const FILE_BLK& e, std::int64_t head) override;

private:
    bool Has(const unsigned char* data, std::int64_t n, int* partial = nullptr) const {
        int part = 0;
        const bool has = n > 0 && ScanForwardWide(p_, data, n, &part) >= 0;
        if (partial) *partial = part;
        return has;
    }
    bool MatchLines(const ScanOpts& o, const unsigned char* data, std::int64_t pos, std::int64_t limit,
                    std::int64_t datalen, std::int64_t more, std::uint32_t* matched) const;
    int RunsOn(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t after,
               const FILE_BLK& e, std::int64_t start) const;

    SearchPattern p_;
    bool invert_;
    std::vector<SeenBlock>* seen_;
};

// Counts the lines from pos up to limit (where lines start, as the index splits them) that hold
// the text, going from one place of the text to the next. False when the lines do not meet
// limit as the index said.
bool MatchWatcher::MatchLines(const ScanOpts& o, const unsigned char* data, std::int64_t pos,
                              std::int64_t limit, std::int64_t datalen, std::int64_t more,
                              std::uint32_t* matched) const {
    *matched = 0;
    while (pos < limit) {
        int partial = 0;
        const std::int64_t at = ScanForwardWide(p_, data + pos, limit - pos, &partial);
        if (at < 0) return true;
        const std::int64_t m = pos + at;
        std::int64_t next = pos;
        do {   // the lines before the one that holds m
            pos = next;
            next = NextLineStart(o, data, pos, datalen, more);
            if (next < 0 || next > limit) return false;
        } while (next <= m);
        if (m + p_.len <= next) ++*matched;   // a place that runs over the line's end is no match
        pos = next;
    }
    return pos == limit;
}

// The shown count of the line that starts at `start` and runs on into the next block (0 or 1),
// when the next block lies in the data read and the line ends in it; -1 otherwise.
int MatchWatcher::RunsOn(const ScanOpts& o, const unsigned char* data, std::int64_t datalen,
                         std::int64_t after, const FILE_BLK& e, std::int64_t start) const {
    if (after < datalen) return -1;   // the blocks of a run are whole: the next is as long
    // As the index goes on with the line in the next block.
    int col = 0, code = 0;
    const std::int64_t end = HeadOf(o, data + datalen, datalen,
                                    std::min<std::int64_t>(after - datalen, SCAN_MORE_MAX), e, &col, &code);
    if (code != SCAN_LINE_DONE || end >= datalen) return -1;
    return Has(data + start, datalen - start + end) != invert_ ? 1 : 0;
}

void MatchWatcher::Counted(const ScanOpts& o, std::int64_t b, const unsigned char* data, std::int64_t datalen,
                           std::int64_t after, const FILE_BLK* prev, const FILE_BLK& e, std::int64_t head) {
    SeenBlock s;
    s.head = (std::uint32_t)head;
    if (Has(data, std::min(head, datalen))) s.flags |= SEEN_HEAD_HAS;
    const std::int64_t lines = e.l_last_line - (prev ? prev->l_last_line : -1);
    const bool runs_on = lines > 0 && Continues(e);
    const std::int64_t limit = runs_on ? datalen - e.tail_len : datalen;
    std::uint32_t matched = 0;
    if (head < limit &&
        !MatchLines(o, data, head, limit, datalen, std::min<std::int64_t>(after, SCAN_MORE_MAX), &matched)) {
        (*seen_)[(std::size_t)b] = s;   // not seen: matched line by line
        return;
    }
    const std::int64_t whole = lines - (runs_on ? 1 : 0);   // lines that end in the block
    s.shown = invert_ ? (std::uint32_t)whole - matched : matched;
    s.state = SEEN_DONE;
    if (runs_on) {   // the last line: its part here holds the text, or may begin it
        int partial = 0;
        if (Has(data + limit, datalen - limit, &partial)) {
            s.shown += invert_ ? 0 : 1;
        } else if (partial == 0) {
            s.state = SEEN_OPEN;   // decided by the next block's bytes before its first line
        } else if (const int last = RunsOn(o, data, datalen, after, e, limit); last >= 0) {
            s.shown += (std::uint32_t)last;
        } else {
            s.flags |= SEEN_TAIL_PART;
            s.state = SEEN_OPEN;
        }
    }
    (*seen_)[(std::size_t)b] = s;
}

// The line that starts in block b and runs on, read again: whether the filter shows it.
// 0, 1 (no line there) or VIEW_ABORT.
int LastLineShown(VIEW_INFO* fi, const ViewFilter* f, std::int64_t b, bool* shown) {
    const FILE_BLK& e = fi->file.file_blks[b];
    LineIter it(fi, true);
    it.SeekAt(e.l_last_line, b, fi->file.blk_size - e.tail_len);
    unsigned char line[LINE_BUF_SIZE];
    int n = 0;
    if (int rc = it.Next(line, &n, nullptr)) return rc;
    *shown = FilterShows(f, line, n);
    return 0;
}

// Reads whole blocks [from, to), whose entries are valid, a chunk at a time and matches them.
void MatchBlocks(const VIEW_INFO* fi, const ScanOpts& o, MatchWatcher* w, std::int64_t from,
                 std::int64_t to) {
    const std::int64_t bs = fi->file.blk_size;
    std::vector<unsigned char> buf((std::size_t)(CHUNK_BLOCKS * bs + SCAN_MORE_MAX + BLK_SLACK));
    for (std::int64_t c = from; c < to; c += CHUNK_BLOCKS) {
        const std::int64_t n = std::min(CHUNK_BLOCKS, to - c);
        const std::int64_t pos = c * bs;
        const std::int64_t more = std::clamp<std::int64_t>(fi->file.l_len - (pos + n * bs), 0, SCAN_MORE_MAX);
        if (!ReadData(&fi->file, buf.data(), n * bs + more, pos)) return;   // line by line, which says why
        for (std::int64_t j = 0; j < n; j++) {
            const std::int64_t b = c + j;
            const FILE_BLK* prev = b > 0 ? &fi->file.file_blks[b - 1] : nullptr;
            const unsigned char* d = buf.data() + j * bs;
            const std::int64_t after = (n - 1 - j) * bs + more;
            int col = 0, code = 0;
            const std::int64_t head =
                prev ? HeadOf(o, d, bs, std::min<std::int64_t>(after, SCAN_MORE_MAX), *prev, &col, &code) : 0;
            w->Counted(o, b, d, bs, after, prev, fi->file.file_blks[b], std::min(head, bs));
        }
    }
}

}   // namespace

bool CanCountAndMatch(const VIEW_INFO* fi, const ViewFilter* f) {
    return !f->literal.empty() && f->literal.find_first_of("\r\n") == std::string::npos &&
           !fi->opts.strip_bit8 && !HeldWhole(fi->file) && fi->file.zview == nullptr;
}

std::int64_t IndexedEnd(const VIEW_INFO* fi) {
    std::int64_t lo = 0, hi = fi->file.n_file_blks;   // the valid entries are a prefix
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (fi->file.file_blks[mid].valid) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

void MatchIndexed(VIEW_INFO* fi, const ViewFilter* f, std::int64_t from, std::int64_t to,
                  std::vector<SeenBlock>* seen) {
    MatchWatcher w(f, seen);
    const ScanOpts o = OptsOf(fi->opts);
    const std::int64_t mid = from + (to - from) / 2;
    std::thread helper = SigFreeThread([&] { MatchBlocks(fi, o, &w, mid, to); });
    // Without a second thread this one matches everything.
    MatchBlocks(fi, o, &w, from, helper.joinable() ? mid : to);
    if (helper.joinable()) helper.join();
}

int CountAndMatch(VIEW_INFO* fi, const ViewFilter* f, std::vector<SeenBlock>* seen) {
    MatchWatcher w(f, seen);
    WatchLongRuns(&w);
    const int rc = ScanAhead(fi, LINE_PAST_END, -1);
    WatchLongRuns(nullptr);
    return rc;
}

bool SeenShown(VIEW_INFO* fi, const ViewFilter* f, const std::vector<SeenBlock>& seen, std::int64_t b,
               std::uint32_t* shown, int* rc) {
    *rc = 0;
    if (b >= (std::int64_t)seen.size() || !fi->file.file_blks[b].valid) return false;
    const SeenBlock& s = seen[(std::size_t)b];
    if (s.state == SEEN_NOT) return false;
    *shown = s.shown;
    if (s.state == SEEN_DONE) return true;
    // The last line: this block's tail and the next block's bytes before its first line.
    const SeenBlock* t = b + 1 < (std::int64_t)seen.size() ? &seen[(std::size_t)b + 1] : nullptr;
    const bool ends_next = t != nullptr && t->state != SEEN_NOT && fi->file.file_blks[b + 1].valid &&
                           t->head < (std::uint32_t)fi->file.blk_size;
    bool has = false;
    if (ends_next && (t->flags & SEEN_HEAD_HAS)) {
        has = true;
    } else if (!ends_next || (s.flags & SEEN_TAIL_PART)) {   // it may stand across the block end
        *rc = LastLineShown(fi, f, b, &has);
        if (*rc != 0) {
            if (*rc == 1) *rc = 0;   // no such line after all: line by line
            return false;
        }
        *shown += has ? 1 : 0;
        return true;
    }
    *shown += has != f->invert ? 1 : 0;
    return true;
}
