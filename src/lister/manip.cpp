// Block buffer and line index: the file in fixed-size blocks held in a few LRU buffers, the
// per-block table of line counts and the per-buffer cache of line starts.
// The lines themselves are found by the scanner (linescan.h). Table entries become valid strictly
// in file order, since each block's first line number and start state come from the entry of
// the block before it; the valid entries of the table are therefore always a prefix of it (a
// long run may be counted ahead from a guess, into entries left invalid until joined).
//
// A line is at most max_width + 2 bytes long, so with ordinary block sizes it spans at most two
// blocks; the code also carries a line through any number of blocks, which only very small
// block sizes (tests) produce.
#include "lister/manip.h"
#include "lister/blockcount.h"
#include "lister/pipecount.h"
#include "lister/zview.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/signals.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"

namespace {

constexpr std::int64_t ROUND_ONE_BLOCK = 1024;   // a file held whole is sized in these steps
constexpr std::int64_t PROGRESS_BLOCKS = 64;     // blocks scanned between reports of progress
constexpr std::int64_t SCAN_NEAR_BLOCKS = 8;     // the byte layouts index up to this far ahead

std::int64_t Tick(VIEW_INFO* fi) { return ++fi->file.usage_clock; }

// Bytes reserved for the block table.
size_t TableBytes(const VIEW_INFO* fi) { return sizeof(FILE_BLK) * (size_t)fi->file.n_file_blks; }

// Bytes of block n in the file.
std::int64_t BlockBytes(const VIEW_INFO* fi, std::int64_t n) {
    return std::min(fi->file.blk_size, fi->file.l_len - n * fi->file.blk_size);
}

BLK_BUFFER* BufferHolding(VIEW_INFO* fi, std::int64_t n) {
    FILE_BUFFER* fb = fi->file.file_buffer;
    for (int i = 0; i < fb->n_blk_buffers; i++)
        if (fb->blk_buffers[i].blk_num == n) return &fb->blk_buffers[i];
    return nullptr;
}

// The first free buffer, else the least recently used (the earliest on a tie).
BLK_BUFFER* ChooseBuffer(VIEW_INFO* fi) {
    FILE_BUFFER* fb = fi->file.file_buffer;
    BLK_BUFFER* bb = nullptr;
    for (int i = 0; i < fb->n_blk_buffers; i++) {
        BLK_BUFFER* b = &fb->blk_buffers[i];
        if (b->blk_num == -1) return b;
        if (bb == nullptr || b->last_use < bb->last_use) bb = b;
    }
    YASSERT(bb != NULL);
    return bb;
}

}   // namespace

std::int64_t HeadOf(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                    const FILE_BLK& prev, int* col, int* code) {
    *col = 0;
    *code = SCAN_LINE_DONE;
    if (!Continues(prev)) return 0;
    const std::int64_t skip = std::min<std::int64_t>(prev.spill, datalen);
    *col = prev.tail_col;
    *code = SCAN_UNFINISHED;
    if (skip == datalen) return skip;
    return skip + ScanLine(o, data + skip, datalen - skip, more, prev.tail_col, prev.tail_len + (int)skip,
                           LonelyOf(prev), nullptr, col, code);
}

// The table entry of a block from its data (with `more` bytes of the next block readable after
// it), given the entry of the block before (null for the first block). *head gets the bytes at
// its start that finish the previous block's last line.
FILE_BLK CountBlock(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                    const FILE_BLK* prev, std::int64_t* head) {
    int code = SCAN_LINE_DONE;
    int col = 0;
    std::int64_t carried = 0;   // bytes of the continued line in earlier blocks
    std::int64_t first_line = 0;
    std::int64_t end = 0;   // where the scan stopped
    if (prev != nullptr) {
        first_line = prev->l_last_line + 1;
        end = HeadOf(o, data, datalen, more, *prev, &col, &code);
        carried = prev->tail_len;
    }
    *head = std::min(end, datalen);
    // Lines starting in the block.
    LineStarts ls;
    if (end < datalen) end = IndexLines(o, data, end, datalen, more, &ls, &col, &code);
    FILE_BLK e{};
    if (code != SCAN_LINE_DONE || end > datalen) {
        // The last line runs on into the next block (when its last character crosses the block
        // end, the next block's scan decides whether the line goes on). When the whole block only
        // continued the previous block's line, the line's bytes so far include those of the
        // earlier blocks.
        e.tail_len = (std::int32_t)(ls.last >= 0 ? datalen - ls.last : carried + datalen);
        e.tail_col = (std::int16_t)col;
        if (end > datalen) {
            const std::int64_t lead = CharStart(o, data, 0, datalen - 1, datalen + more);
            e.spill = (std::uint8_t)(end - datalen);
            e.spill_cols = (std::uint8_t)CharCols(o, data + lead, end - lead);
        }
    }
    e.l_last_line = first_line + ls.count - 1;
    e.ends_cr = code == SCAN_ENDS_CR;
    e.ends_lf = code == SCAN_ENDS_LF;
    e.valid = 1;
    return e;
}

bool SameEntry(const FILE_BLK& a, const FILE_BLK& b) {
    return a.l_last_line == b.l_last_line && a.tail_len == b.tail_len && a.tail_col == b.tail_col &&
           a.ends_cr == b.ends_cr && a.ends_lf == b.ends_lf && a.spill == b.spill &&
           a.spill_cols == b.spill_cols;
}

namespace {

// Scans the buffer's data into lines and fills the table entry of its block; the cache of line
// starts is filled when first needed (a block only passed on the way to the end never needs it).
// False when the entry was valid and the data now says something else (the file changed).
bool ScanBlock(VIEW_INFO* fi, BLK_BUFFER* bb) {
    const std::int64_t n = bb->blk_num;
    const FILE_BLK* prev = nullptr;
    if (n > 0) {
        prev = &fi->file.file_blks[n - 1];
        YASSERT(fi->file.file_blks[n - 1].valid == 1);
    }
    std::int64_t head = 0;
    const FILE_BLK e = CountBlock(OptsOf(fi->opts), bb->data, bb->datalen, bb->ext, prev, &head);
    bb->cache_num = 0;
    bb->cache_ready = 0;
    bb->l_first_line = prev ? prev->l_last_line + 1 : 0;
    bb->head_len = head;
    bb->tail_len = e.tail_len;
    bb->tail_col = e.tail_col;
    bb->l_last_line = e.l_last_line;
    FILE_BLK& slot = fi->file.file_blks[n];
    if (slot.valid && !SameEntry(slot, e)) {
        bb->scanned = 0;   // the table keeps describing what the other buffers hold
        return false;
    }
    slot = e;
    bb->scanned = 1;
    if (n == fi->file.n_file_blks - 1) fi->file.l_n_lines = bb->l_last_line + 1;
    return true;
}

// The file is still as long as the view takes it to be: a read that ends early is then not a
// file that shrank but one whose size was only a hint.
bool SizeKept(const VIEW_INFO* fi) {
    struct stat st;
    return fstat(fi->file.fh, &st) == 0 && st.st_size >= fi->file.l_len;
}

// Makes block n's data present in a buffer, scanned or not. 0 or VIEW_ABORT.
int ReadBlk(VIEW_INFO* fi, std::int64_t n, ReadingNotice* rn, BLK_BUFFER** bbp) {
    std::int64_t now = Tick(fi);
    BLK_BUFFER* bb = BufferHolding(fi, n);
    if (bb == nullptr) {
        YASSERT(!HeldWhole(fi->file));
        bb = ChooseBuffer(fi);
        bb->blk_num = -1;   // whatever it held is gone, also when the read fails
        bb->scanned = 0;
        ShowReading(rn);
        std::int64_t want = BlockBytes(fi, n);
        const std::int64_t pos = n * fi->file.blk_size;
        // A UTF-8 character that crosses the block end is read whole, with the first bytes of
        // the next block (a read of its own: most blocks need none, and a read that reaches
        // into one more page of the file costs more).
        std::int64_t ext = 0;
        bool read = want > 0 && ReadData(&fi->file, bb->data, want, pos);
        if (!read && want > 0 && fi->file.zview == nullptr && fi->file.pipe == nullptr &&
            n == fi->file.n_file_blks - 1) {
            // The size may have been only a hint (sysfs): the data ends where the reads end.
            const std::int64_t got = ReadUpTo(fi->file.fh, bb->data, want, pos);
            if (got > 0 && SizeKept(fi)) {
                fi->file.l_len = pos + got;
                want = got;
                read = true;
            }
        }
        if (read && TextUtf8()) {
            ext = std::min(CharMissing(bb->data, want), fi->file.l_len - pos - want);
            if (ext > 0) read = ReadData(&fi->file, bb->data + want, ext, pos + want);
        }
        if (!read) {
            trace_printf("manip: short read of block %lld (%lld bytes) of %s\n", (long long)n,
                         (long long)want, fi->file.name ? fi->file.name : "?");
            return VIEW_ABORT;
        }
        fi->file.l_blk_reads++;
        bb->datalen = want;
        bb->ext = ext;
        bb->blk_num = n;
    }
    // A use refreshes the buffer too, so a block the caller just fetched and still holds is
    // never the one given up for the next block.
    bb->last_use = now;
    fi->file.l_reach = std::max(fi->file.l_reach, BlkPos(fi, bb, bb->datalen));
    *bbp = bb;
    return 0;
}

// LoadBlk with a notice shared by a run of loads (null: silent).
int LoadBlkNotice(VIEW_INFO* fi, std::int64_t n, ReadingNotice* rn) {
    BLK_BUFFER* bb = nullptr;
    if (int rc = ReadBlk(fi, n, rn, &bb)) return rc;
    if (bb->scanned && fi->file.file_blks[n].valid) return 0;
    YASSERT(bb->datalen > 0);
    if (!ScanBlock(fi, bb)) {
        // The file changed under the view: the index no longer describes it.
        trace_printf("manip: block %lld of %s changed while viewed\n", (long long)n,
                     fi->file.name ? fi->file.name : "?");
        bb->blk_num = -1;
        return VIEW_ABORT;
    }
    return 0;
}

// Fills the buffer's cache of line starts if it is not filled yet.
void EnsureCache(VIEW_INFO* fi, BLK_BUFFER* bb) {
    if (bb->cache_ready) return;
    LineStarts ls;
    ls.cache_line = bb->l_cache_line;
    ls.cache_pos = bb->cache_pos;
    ls.cache_max = bb->cache_max;
    ls.cache_step = bb->cache_step;
    ls.first_line = bb->l_first_line;
    int col, code;
    if (bb->head_len < bb->datalen)
        (void)IndexLines(OptsOf(fi->opts), bb->data, bb->head_len, bb->datalen, bb->ext, &ls, &col, &code);
    bb->cache_num = ls.cache_num;
    YASSERT(ls.count == bb->l_last_line - bb->l_first_line + 1);
    bb->cache_ready = 1;
}

// The nearest recorded line start at or before `line`: its offset, and its line in *start_line.
std::int64_t NearestStart(BLK_BUFFER* bb, std::int64_t line, std::int64_t* start_line) {
    // Largest cache entry with a line number <= line.
    std::int64_t* first = bb->l_cache_line;
    std::int64_t* last = bb->l_cache_line + bb->cache_num;
    std::int64_t* it = std::upper_bound(first, last, line);
    if (it == first) {
        *start_line = bb->l_first_line;
        return bb->head_len;
    }
    std::int64_t k = (it - first) - 1;
    *start_line = bb->l_cache_line[k];
    return bb->cache_pos[k];
}

// First table entry that is not valid (the valid entries are a prefix of the table).
std::int64_t FirstInvalid(const VIEW_INFO* fi) {
    std::int64_t lo = 0, hi = fi->file.n_file_blks;
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (fi->file.file_blks[mid].valid) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// First valid entry whose last line is at or after `line`, among entries [0, end).
std::int64_t FirstBlockReaching(const VIEW_INFO* fi, std::int64_t end, std::int64_t line) {
    std::int64_t lo = 0, hi = end;
    while (lo < hi) {
        std::int64_t mid = lo + (hi - lo) / 2;
        if (fi->file.file_blks[mid].l_last_line < line) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Scans the table on from its first invalid entry: until the block where line l_line starts
// (blk_num -1; the end of the data when it lies beyond), or up to block blk_num - 1. A run of
// many blocks reports its progress; with a notice that may stop, the user can end it.
// 0, VIEW_STOPPED (the table keeps what was scanned) or VIEW_ABORT.
int ScanOn(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num, ReadingNotice* rn) {
    std::int64_t k = FirstInvalid(fi);
    const std::int64_t end = blk_num >= 0 ? blk_num : fi->file.n_file_blks;
    const FILE_BLK* t = fi->file.file_blks;
    const auto reached = [&] { return k >= end || (blk_num < 0 && k > 0 && t[k - 1].l_last_line >= l_line); };
    if (reached()) return 0;
    k = TakeArrivedCounts(fi, k, end);   // (piped input is counted as it comes)
    if (reached()) return 0;
    const std::int64_t first = k;
    if (rn != nullptr) {
        rn->total = (end - first) * fi->file.blk_size;
        rn->done = 0;
    }
    // Long runs are counted on two cores; the file's last block (which may be short and is
    // wanted next) and what is left over block by block.
    const std::int64_t run_end = std::min(end, fi->file.n_file_blks - 1);
    // (Compressed text is read in order: two threads far apart would decompress twice.)
    if (!HeldWhole(fi->file) && fi->file.zview == nullptr && run_end - k >= CHUNK_BLOCKS) {
        if (int rc = CountLongRun(fi, k, run_end, blk_num < 0 ? l_line : -1, first, rn, CurrentCountOrder()))
            return rc;
        k = FirstInvalid(fi);
        if (reached()) return 0;
    }
    for (; k < end; k++) {
        if (rn != nullptr && k > first && (k - first) % PROGRESS_BLOCKS == 0) {
            rn->done = (k - first) * fi->file.blk_size;
            ShowReading(rn);
            if (rn->stopped) return VIEW_STOPPED;
        }
        if (int rc = LoadBlkNotice(fi, k, rn)) return rc;
        if (blk_num < 0 && fi->file.file_blks[k].l_last_line >= l_line) break;
    }
    ArrivedCountsTakeOptions(fi);   // (after a change of options, counted with them again)
    return 0;
}

}   // namespace

FILE_BLK CountBlockEntry(const ScanOpts& o, const unsigned char* data, std::int64_t datalen,
                         std::int64_t more, const FILE_BLK* prev) {
    std::int64_t head = 0;
    return CountBlock(o, data, datalen, more, prev, &head);
}

std::int64_t ReadUpTo(int fd, unsigned char* buf, std::int64_t n, std::int64_t pos) {
    std::int64_t total = 0;
    while (total < n) {
        ssize_t got = pread(fd, buf + total, (size_t)(n - total), (off_t)(pos + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool ReadAt(int fd, unsigned char* buf, std::int64_t n, std::int64_t pos) {
    return ReadUpTo(fd, buf, n, pos) == n;
}

int ScanForLine(const VIEW_INFO* fi, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                int start_col, int used, int lonely, unsigned char* dest, int* col, int* code) {
    if (datalen <= 0)
        report_fatal(__FILE__, __LINE__, "Datalen = %lld in ScanForLine\nl_top_start:%lld",
                     (long long)datalen, (long long)fi->port.l_top_start);
    return ScanLine(OptsOf(fi->opts), data, datalen, more, start_col, used, lonely, dest, col, code);
}

void ClampOptions(VIEW_INFO* fi) {
    fi->opts.max_width = std::clamp(fi->opts.max_width, MAX_WIDTH_MIN, MAX_WIDTH_MAX);
    fi->opts.tab_size = std::clamp(fi->opts.tab_size, 0, TAB_SIZE_MAX);
    fi->opts.strip_bit8 = fi->opts.strip_bit8 ? 1 : 0;
}

int AllocBlocks(VIEW_INFO* fi, int n_buffers, std::int64_t base_blk_size) {
    ClampOptions(fi);
    YASSERT(base_blk_size > 0 && n_buffers > 0);
    // A UTF-8 character (4 bytes at most) then crosses at most one block end.
    if (TextUtf8()) base_blk_size = std::max<std::int64_t>(base_blk_size, 4);
    if (fi->file.l_len > 0 && fi->file.l_len <= fi->file.l_blk_limit) {
        std::int64_t rounded = (fi->file.l_len + ROUND_ONE_BLOCK - 1) / ROUND_ONE_BLOCK * ROUND_ONE_BLOCK;
        fi->file.blk_size = std::max(rounded, BLK_SIZE_DEFAULT);
    } else {
        fi->file.blk_size = base_blk_size;
    }
    fi->file.n_file_blks =
        std::max<std::int64_t>(1, (fi->file.l_len + fi->file.blk_size - 1) / fi->file.blk_size);
    int n_bufs = fi->file.l_len > fi->file.l_blk_limit ? n_buffers : 1;

    // The table is reserved, not touched: its valid entries are always a prefix, so the memory it
    // takes follows how far the file has been scanned, not how large the file is.
    void* table = mmap(nullptr, TableBytes(fi), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (table == MAP_FAILED) {
        trace_printf("manip: no room for the block table of %lld blocks\n", (long long)fi->file.n_file_blks);
        fi->file.file_blks = nullptr;
        return VIEW_RC_NO_MEMORY;
    }
    fi->file.file_blks = (FILE_BLK*)table;

    fi->file.file_buffer = (FILE_BUFFER*)YEW_MALLOC(sizeof(FILE_BUFFER));
    YASSERT(fi->file.file_buffer != NULL);
    fi->file.file_buffer->n_blk_buffers = n_bufs;
    fi->file.file_buffer->blk_buffers = (BLK_BUFFER*)YEW_MALLOC(sizeof(BLK_BUFFER) * (size_t)n_bufs);
    YASSERT(fi->file.file_buffer->blk_buffers != NULL);
    for (int i = 0; i < n_bufs; i++) {
        BLK_BUFFER* bb = &fi->file.file_buffer->blk_buffers[i];
        std::memset((void*)bb, 0, sizeof *bb);
        bb->data = (unsigned char*)YEW_MALLOC((size_t)(fi->file.blk_size + BLK_SLACK));
        bb->scanned = 0;
        YASSERT(fi->file.file_buffer->blk_buffers[i].data != NULL);
        std::memset(bb->data, 0, (size_t)(fi->file.blk_size + BLK_SLACK));
        bb->blk_num = -1;
        bb->cache_max = (int)std::max<std::int64_t>(1, fi->file.blk_size / CACHE_STEP);
        bb->cache_step = (fi->file.blk_size + bb->cache_max - 1) / bb->cache_max;
        bb->l_cache_line = (std::int64_t*)YEW_MALLOC(sizeof(std::int64_t) * (size_t)bb->cache_max);
        bb->cache_pos = (std::int64_t*)YEW_MALLOC(sizeof(std::int64_t) * (size_t)bb->cache_max);
        YASSERT(fi->file.file_buffer->blk_buffers[i].l_cache_line != NULL);
        YASSERT(fi->file.file_buffer->blk_buffers[i].cache_pos != NULL);
    }

    YASSERT(fi->port.Disp_Height > 0);
    fi->port.dirty_col = (int*)YEW_MALLOC(sizeof(int) * (size_t)fi->port.Disp_Height);
    YASSERT(fi->port.dirty_col != NULL);
    for (int i = 0; i < fi->port.Disp_Height; i++) fi->port.dirty_col[i] = fi->port.Disp_Width;

    if (!fi->file.in_stdin && fi->file.n_file_blks > 1)
        posix_fadvise(fi->file.fh, 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

int GrowData(VIEW_INFO* fi, std::int64_t new_len, int n_buffers, std::int64_t base_blk_size) {
    VIEW_FILE& f = fi->file;
    if (new_len <= f.l_len) return 0;
    const std::int64_t last = f.n_file_blks - 1;
    if (f.l_len > f.l_blk_limit) {
        const std::int64_t n_new = (new_len + f.blk_size - 1) / f.blk_size;
        if (n_new > f.n_file_blks) {
            const size_t old_bytes = TableBytes(fi);
            void* table = mremap(f.file_blks, old_bytes, sizeof(FILE_BLK) * (size_t)n_new, MREMAP_MAYMOVE);
            if (table == MAP_FAILED) return VIEW_RC_NO_MEMORY;
            f.file_blks = (FILE_BLK*)table;   // the new entries are zero: not valid
        }
        // The old last block was short (or its last character may now go on): scanned again.
        for (std::int64_t k = last; k < FirstInvalid(fi); k++) f.file_blks[k].valid = 0;
        FILE_BUFFER* fb = f.file_buffer;
        for (int i = 0; i < fb->n_blk_buffers; i++)
            if (fb->blk_buffers[i].blk_num >= last) {
                fb->blk_buffers[i].blk_num = -1;
                fb->blk_buffers[i].scanned = 0;
            }
        f.n_file_blks = n_new;
        f.l_len = new_len;
        f.l_n_lines = -1;
        return 0;
    }
    // One block: made again for the new length. The block size may change, so nothing of the old
    // index is kept (it covers at most l_blk_limit bytes).
    FreeBlocks(fi);
    f.l_len = new_len;
    f.l_n_lines = -1;
    return AllocBlocks(fi, n_buffers, base_blk_size);
}

void FreeBlocks(VIEW_INFO* fi) {
    if (fi->search.iRegBufLineStart != nullptr) {
        YEW_FREE(fi->search.iRegBufLineStart);
        fi->search.iRegBufLineStart = nullptr;
    }
    if (fi->search.cRegBuf != nullptr) {
        YEW_FREE(fi->search.cRegBuf);
        fi->search.cRegBuf = nullptr;
    }
    YASSERT(fi->port.dirty_col != NULL);
    YEW_FREE(fi->port.dirty_col);
    fi->port.dirty_col = nullptr;
    YASSERT(fi->file.file_buffer != NULL);
    YASSERT(fi->file.file_buffer->blk_buffers != NULL);
    for (int i = fi->file.file_buffer->n_blk_buffers - 1; i >= 0; i--) {
        BLK_BUFFER* bb = &fi->file.file_buffer->blk_buffers[i];
        YASSERT(fi->file.file_buffer->blk_buffers[i].l_cache_line != NULL);
        YASSERT(fi->file.file_buffer->blk_buffers[i].cache_pos != NULL);
        YASSERT(fi->file.file_buffer->blk_buffers[i].data != NULL);
        YEW_FREE(bb->cache_pos);
        YEW_FREE(bb->l_cache_line);
        if (bb->mapped) munmap(bb->data, (size_t)bb->mapped);
        else YEW_FREE(bb->data);
    }
    YEW_FREE(fi->file.file_buffer->blk_buffers);
    YEW_FREE(fi->file.file_buffer);
    fi->file.file_buffer = nullptr;
    YASSERT(fi->file.file_blks != NULL);
    munmap(fi->file.file_blks, TableBytes(fi));
    fi->file.file_blks = nullptr;
}

int LoadBlk(VIEW_INFO* fi, std::int64_t blk_num, int silent) {
    ReadingNotice rn{fi->file.reader};
    int rc = LoadBlkNotice(fi, blk_num, silent ? nullptr : &rn);
    if (rc == 0) HideReading(&rn);
    return rc;
}

int FindBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num, int silent, BLK_BUFFER** bbp) {
    YASSERT_TEXT(((blk_num == -1) && (l_line >= 0)) || ((l_line == -1) && (blk_num >= 0)),
                 "((blk_num==-1) && (l_line >=0)) || ((l_line == -1) && (blk_num >=0))");
    *bbp = nullptr;
    if (fi->file.l_len <= 0) return 1;   // no data: no block holds any line
    ReadingNotice rn{fi->file.reader};
    ReadingNotice* notice = silent ? nullptr : &rn;
    int rc = 0;
    int result = 0;

    if (blk_num == -1) {
        std::int64_t valid_end = FirstInvalid(fi);
        std::int64_t k = FirstBlockReaching(fi, valid_end, l_line);
        if (k == valid_end) {
            // Not in the scanned part: scan on.
            rc = ScanOn(fi, l_line, -1, notice);
            if (rc != 0) return rc;
            valid_end = FirstInvalid(fi);
            k = FirstBlockReaching(fi, valid_end, l_line);
        }
        if (k == fi->file.n_file_blks) {
            YASSERT(fi->file.l_n_lines != -1);
            k = FirstBlockReaching(fi, valid_end, fi->file.l_n_lines - 1);
            YASSERT(k != fi->file.n_file_blks);
            result = 1;
        }
        blk_num = k;
    } else {
        if (blk_num < 0) {
            report_fatal(__FILE__, __LINE__, "Was searching for line:%lld blk_num:%lld\n", (long long)l_line,
                         (long long)blk_num);
        }
        YASSERT(blk_num < fi->file.n_file_blks);
        rc = ScanOn(fi, -1, blk_num, notice);
        if (rc != 0) return rc;
    }

    rc = LoadBlkNotice(fi, blk_num, notice);
    if (rc != 0) return rc;
    HideReading(notice);
    BLK_BUFFER* bb = BufferHolding(fi, blk_num);
    if (bb == nullptr)
        report_fatal(__FILE__, __LINE__, "Unable to locate block %lld. It should be loaded!  Line:%lld",
                     (long long)blk_num, (long long)l_line);
    *bbp = bb;
    return result;
}

int ScanAhead(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num) {
    if (fi->file.l_len <= 0 || HeldWhole(fi->file)) return 0;
    ReadingNotice rn{fi->file.reader};
    rn.may_stop = true;
    int rc = ScanOn(fi, l_line, blk_num, &rn);
    if (rc != VIEW_ABORT) HideReading(&rn);
    return rc;
}

int ScanToLineOf(VIEW_INFO* fi, std::int64_t pos, std::int64_t* line) {
    const std::int64_t b = pos / fi->file.blk_size;
    if (int rc = ScanAhead(fi, -1, b)) return rc;
    BLK_BUFFER* bb = nullptr;
    int rc = FindBlk(fi, -1, b, 0, &bb);
    if (rc == VIEW_ABORT) return rc;
    YASSERT(rc == 0);
    PosToLine(fi, bb, pos % fi->file.blk_size, line, nullptr, nullptr, nullptr);
    return 0;
}

int FindDataBlk(VIEW_INFO* fi, std::int64_t blk_num, BLK_BUFFER** bbp) {
    YASSERT(blk_num >= 0 && blk_num < fi->file.n_file_blks);
    *bbp = nullptr;
    if (blk_num - FirstInvalid(fi) <= SCAN_NEAR_BLOCKS) {
        int rc = FindBlk(fi, -1, blk_num, 0, bbp);
        YASSERT(rc != 1);
        return rc;
    }
    ReadingNotice rn{fi->file.reader};
    int rc = ReadBlk(fi, blk_num, &rn, bbp);
    if (rc == 0) HideReading(&rn);
    return rc;
}

bool BlkIndexed(const VIEW_INFO* fi, const BLK_BUFFER* bb) {
    return bb->scanned && bb->blk_num >= 0 && fi->file.file_blks[bb->blk_num].valid;
}

int GetBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t* blk_num, std::int64_t* offset) {
    BLK_BUFFER* bb = nullptr;
    int rc = FindBlk(fi, l_line, -1, 0, &bb);
    if (rc == 1) {
        if (fi->file.l_n_lines <= 0)
            report_fatal(__FILE__, __LINE__, "Unable to locate line:%lld", (long long)l_line);
        std::int64_t last = fi->file.l_n_lines - 1;
        int rc2 = FindBlk(fi, last, -1, 0, &bb);
        if (rc2 == 1) report_fatal(__FILE__, __LINE__, "Unable to locate line:%lld", (long long)l_line);
        if (rc2 != 0) return rc2;
        l_line = last;
    } else if (rc != 0) {
        return rc;
    }
    bb->last_use = Tick(fi);
    *blk_num = bb->blk_num;
    *offset = LineToPos(fi, bb, l_line);
    return rc;
}

std::int64_t LineToPos(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t l_line) {
    if (l_line < bb->l_first_line)
        report_fatal(__FILE__, __LINE__, "line == %lld and bb->first_line=%lld", (long long)l_line,
                     (long long)bb->l_first_line);
    if (l_line > bb->l_last_line)
        report_fatal(__FILE__, __LINE__, "blk_num:%lld line == %lld and bb->last_line=%lld",
                     (long long)bb->blk_num, (long long)l_line, (long long)bb->l_last_line);
    const ScanOpts o = OptsOf(fi->opts);
    EnsureCache(fi, bb);
    std::int64_t c_line;
    std::int64_t off = NearestStart(bb, l_line, &c_line);
    while (c_line < l_line) {
        YASSERT((bb->datalen - off) > 0);
        int col, code;
        off += ScanCore(o, bb->data + off, bb->datalen - off, bb->ext, 0, 0, &col, &code);
        YASSERT(code == 0);
        c_line++;
    }
    YASSERT(c_line == l_line);
    return off;
}

void PosToLine(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t pos, std::int64_t* l_new_line, int* printcol,
               int* line_off, std::int64_t* abs_pos) {
    YASSERT(pos >= 0);
    YASSERT(pos < bb->datalen);
    std::int64_t line;
    int col = 0;
    std::int64_t offset = 0;
    const ScanOpts o = OptsOf(fi->opts);

    const std::int64_t avail = bb->datalen + bb->ext;
    if (pos < bb->head_len) {
        // The end of the previous block's last line: first the bytes of a character that
        // crossed the block end (it stands where it started, before the block).
        const FILE_BLK& prev = fi->file.file_blks[bb->blk_num - 1];
        const std::int64_t skip = std::min<std::int64_t>(prev.spill, bb->datalen);
        line = prev.l_last_line;
        offset = pos + prev.tail_len;
        col = pos < skip ? prev.tail_col - prev.spill_cols : prev.tail_col;
        const std::int64_t at = pos < skip ? skip : CharStart(o, bb->data, skip, pos, avail);
        if (at > skip) {
            int code;
            ScanForLine(fi, bb->data + skip, at - skip, 0, prev.tail_col, prev.tail_len + (int)skip,
                        LonelyOf(prev), nullptr, &col, &code);
        }
    } else {
        // Nearest cached start at or before pos, else the block's first line.
        EnsureCache(fi, bb);
        std::int64_t start = bb->head_len;
        line = bb->l_first_line;
        std::int64_t* first = bb->cache_pos;
        std::int64_t* it = std::upper_bound(first, first + bb->cache_num, pos);
        if (it != first) {
            start = it[-1];
            line = bb->l_cache_line[(it - first) - 1];
        }
        for (;;) {
            int c, code;
            int taken = ScanCore(o, bb->data + start, bb->datalen - start, bb->ext, 0, 0, &c, &code);
            if (start + taken > pos) break;
            start += taken;
            line++;
        }
        // The column where the character holding pos starts.
        const std::int64_t at = CharStart(o, bb->data, start, pos, avail);
        if (at > start) {
            int code;
            int taken = ScanCore(o, bb->data + start, at - start, 0, 0, 0, &col, &code);
            YASSERT_TEXT(taken == at - start, "linewidth == pos - last_used");
        }
        offset = pos - start;
    }
    YASSERT(line >= 0);
    YASSERT(col >= 0);
    YASSERT(col < fi->opts.max_width);
    if (l_new_line) *l_new_line = line;
    if (printcol) *printcol = col;
    if (line_off) *line_off = (int)offset;
    if (abs_pos) *abs_pos = BlkPos(fi, bb, pos);
}

int LineIter::Seek(std::int64_t line) {
    BLK_BUFFER* bb = nullptr;
    int rc = FindBlk(fi_, line, -1, silent_ ? 1 : 0, &bb);
    if (rc != 0) return rc;
    line_ = line;
    blk_ = bb->blk_num;
    off_ = LineToPos(fi_, bb, line);
    return 0;
}

int LineIter::Next(unsigned char* dest, int* len, std::int64_t* pos, int* col_out) {
    VIEW_INFO* fi = fi_;
    const int silent = silent_ ? 1 : 0;
    if (fi->file.l_n_lines != -1 && line_ >= fi->file.l_n_lines) return 1;
    if (blk_ >= fi->file.n_file_blks) return 1;
    BLK_BUFFER* bb = nullptr;
    int rc = FindBlk(fi, -1, blk_, silent, &bb);
    if (rc != 0) return rc;
    if (off_ >= bb->datalen) return 1;   // the data ended although the count said otherwise
    if (pos) *pos = BlkPos(fi, bb, off_);
    int col = 0, code = 0;
    int total =
        ScanForLine(fi, bb->data + off_, bb->datalen - off_, bb->ext, 0, 0, LONELY_NONE, dest, &col, &code);
    off_ += total;
    // The line runs on into the following blocks while each ends inside it. The bytes of a
    // character that crossed a block end were taken with it.
    while (off_ >= bb->datalen || code != SCAN_LINE_DONE) {
        const FILE_BLK prev = fi->file.file_blks[blk_];
        blk_++;
        off_ = 0;
        if (blk_ >= fi->file.n_file_blks || !Continues(prev)) break;
        rc = FindBlk(fi, -1, blk_, silent, &bb);
        if (rc != 0) return rc;
        const int lonely = LonelyOf(prev);
        const std::int64_t skip = std::min<std::int64_t>(prev.spill, bb->datalen);
        int c_next = col;
        int taken = 0;
        if (skip < bb->datalen)
            taken = ScanForLine(fi, bb->data + skip, bb->datalen - skip, bb->ext, col, total, lonely,
                                dest ? dest + total : nullptr, &c_next, &code);
        total += taken;
        off_ = skip + taken;
        if (lonely != LONELY_NONE) break;   // the partner of the line end only
        col = c_next;
    }
    YASSERT(total < LINE_BUF_SIZE || dest == nullptr);
    line_++;
    if (len) *len = total;
    if (col_out) *col_out = col;
    return 0;
}

int GetLine(VIEW_INFO* fi, unsigned char* dest, std::int64_t l_line, int* len, int* col,
            std::int64_t* abs_pos) {
    LineIter it(fi, true);
    if (int rc = it.Seek(l_line)) return rc;
    int n = 0;
    if (int rc = it.Next(dest, &n, abs_pos, col)) return rc;
    if (len) *len = n;
    return 0;
}

int FirstShownPos(VIEW_INFO* fi, std::int64_t* pos) {
    *pos = 0;
    if (fi->file.l_len <= 0) return 0;
    if (fi->port.mode == MODE_HEX) {
        *pos = fi->port.l_hex_pos;
        return 0;
    }
    std::int64_t blk = 0, off = 0;
    int rc = GetBlk(fi, fi->port.l_top_start, &blk, &off);
    if (rc == VIEW_ABORT) return rc;
    *pos = blk * fi->file.blk_size + off;
    return 0;
}

int Reindex(VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset) {
    ClampOptions(fi);
    for (std::int64_t i = FirstInvalid(fi) - 1; i >= 0; i--) fi->file.file_blks[i].valid = 0;
    for (int i = 0; i < fi->file.file_buffer->n_blk_buffers; i++)
        fi->file.file_buffer->blk_buffers[i].scanned = 0;
    fi->file.l_n_lines = -1;
    fi->port.left_start = 0;
    if (fi->file.l_len <= 0) {
        fi->file.l_n_lines = 0;
        return 0;
    }
    if (fi->port.mode != MODE_TEXT) {
        // The byte layouts need no lines: the index is built again when lines are wanted.
        fi->port.l_hex_pos = blk_num * fi->file.blk_size + offset;
        fi->port.l_top_start = -1;
        return 0;
    }
    // Index up to the top again, with the reading notice and its progress. Stopped, the view
    // goes as far as the lines were counted (the old top has no line number yet).
    const std::int64_t pos = blk_num * fi->file.blk_size + std::min(offset, BlockBytes(fi, blk_num) - 1);
    int rc = ScanToLineOf(fi, pos, &fi->port.l_top_start);
    if (rc == VIEW_STOPPED) {
        const std::int64_t k = FirstInvalid(fi);
        fi->port.l_top_start = k > 0 ? fi->file.file_blks[k - 1].l_last_line : 0;
    }
    return rc;
}
