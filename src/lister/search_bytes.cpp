// Byte searches of the viewer: the forward and backward search through the block buffer (with a
// backward look through the file's bytes read directly), on the scanners of bytescan.cpp.
#include <algorithm>
#include <cstring>

#include "common/yewalloc.h"
#include "cons32/yassert.h"
#include "lister/manip.h"
#include "lister/zview.h"
#include "lister/search.h"
#include "lister/search_internal.h"
#include "lister/viewstatus.h"

using namespace searchimpl;

namespace {

// ---- The file's bytes read directly

constexpr std::int64_t RAW_BLOCKS = 8;   // blocks read at a time

// The last start at or before p of a match in the file (read directly, several blocks at a
// time), with ESC and progress as the search through the block buffer has them. RAW_UNREAD
// when the bytes could not be read (or p is in the first block): the block buffer's search
// then runs.
RawResult RawBackward(VIEW_INFO* fi, const SearchPattern& pat, std::int64_t p, std::int64_t* found);

// The backward search through the block buffer, from p.
int BackwardInBlocks(VIEW_INFO* fi, std::int64_t p, const SearchPattern& pat);

SearchPattern PatternOf(const VIEW_INFO* fi) {
    YASSERT(fi->pat.search_len > 0 && fi->pat.search_len <= SEARCH_STR_MAX);
    return SearchPattern{(const unsigned char*)fi->pat.search_str, fi->pat.search_len,
                         fi->pat.search_type == SEARCH_NOCASE};
}

}   // namespace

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
    if (fi->pat.search_type == SEARCH_REGEXP) return search_regexp_backward(fi, p);
    ShowMessage(fi, MSG_SEARCHING);
    if (p < 0 || fi->file.l_len <= 0) return NotFound(fi);
    p = std::min(p, fi->file.l_len - 1);
    const SearchPattern pat = PatternOf(fi);
    if (!HeldWhole(fi->file) && fi->file.n_file_blks > 1) {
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
