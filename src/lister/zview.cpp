// Compressed files in the viewer: the text read through the compressed source, its first pass
// counting lines into the block table, piped compressed input, and the raw-bytes toggle.
#include "lister/zview.h"
#include "lister/pipespill.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

#include "common/lineinput.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "lister/linescan.h"
#include "lister/manip.h"
#include "lister/viewcmds.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "lister/zsource.h"

// What a view of compressed data keeps: the source, both lengths, which one is shown, and the
// block table of the first pass (for blocks of BLK_SIZE_DEFAULT, with the options it was
// counted with), so that coming back from the compressed bytes needs no new count.
struct ZView {
    std::unique_ptr<ZSource> src;
    std::int64_t raw_len = 0;
    std::int64_t text_len = -1;   // -1 until the first pass
    bool raw = false;             // the compressed bytes are shown
    FILE_BLK* table = nullptr;
    std::int64_t n_table = 0;
    ScanOpts opts{};
};

namespace {

constexpr std::int64_t QUICK_HEAD = 256 << 10;   // text decompressed for the quick view
constexpr std::int64_t TABLE_FIRST = 4096;       // entries of the first pass's table at first
constexpr std::int64_t KEYS_AFTER = 8 << 20;     // text read before the first pass looks for ESC

ZView* NewZView() {
    void* p = YEW_MALLOC(sizeof(ZView));
    return p ? new (p) ZView() : nullptr;
}

void FreeZView(ZView* z) {
    if (z == nullptr) return;
    YEW_FREE(z->table);
    z->~ZView();
    YEW_FREE(z);
}

bool SameOpts(const ScanOpts& a, const ScanOpts& b) {
    return a.max_width == b.max_width && a.tab_size == b.tab_size && a.mask == b.mask && a.utf8 == b.utf8 &&
           a.byte_cap == b.byte_cap && a.sgr == b.sgr;
}

// The first pass's sink: counts the text's lines block by block as it arrives (as the block
// buffer would count blocks of BLK_SIZE_DEFAULT), shows the reading notice, stops on ESC.
class LineCounter final : public ZScanSink {
public:
    LineCounter(VIEW_INFO* fi, bool count, std::int64_t stop_at)
        : fi_(fi), o_(OptsOf(fi->opts)), count_(count), stop_at_(stop_at) {
        if (count_) {
            carry_ = (unsigned char*)YEW_MALLOC(CARRY + SCAN_SLACK);
            count_ = carry_ != nullptr;
            if (carry_) std::memset(carry_, 0, CARRY + SCAN_SLACK);
        }
    }
    ~LineCounter() {
        YEW_FREE(carry_);
        YEW_FREE(table_);
    }
    LineCounter(const LineCounter&) = delete;
    LineCounter& operator=(const LineCounter&) = delete;

    bool Data(unsigned char* p, std::size_t n) override {
        got_ += (std::int64_t)n;
        if (count_) {
            // The bytes not counted yet go in front of the new ones: blocks are counted in place.
            unsigned char* start = p - plen_;
            std::memcpy(start, carry_, (size_t)plen_);
            const std::int64_t len = plen_ + (std::int64_t)n;
            std::int64_t at = 0;
            // A block is counted once the first bytes of the next one are there (a character may cross).
            while (count_ && len - at >= BLK + SCAN_MORE_MAX) {
                Count(start + at, BLK, SCAN_MORE_MAX);
                at += BLK;
            }
            plen_ = len - at;
            std::memcpy(carry_, start + at, (size_t)plen_);
        }
        return stop_at_ <= 0 || got_ < stop_at_;
    }
    bool Progress(std::int64_t done, std::int64_t total) override {
        ReadObserver* r = fi_->file.reader;
        if (r == nullptr || fi_->port.quick_mode) return true;
        // Keys typed while a short text is read are left for the view; a long one looks for ESC.
        const bool may_stop = got_ >= KEYS_AFTER;
        return !(r->Reading(done, total, may_stop) && may_stop);
    }
    // The last block, once the text has ended.
    void Finish() {
        if (count_ && plen_ > 0) {
            std::memset(carry_ + plen_, 0, (size_t)SCAN_SLACK);
            Count(carry_, plen_, 0);
        }
        plen_ = 0;
    }
    // The table counted (null when counting was not possible), handed over.
    FILE_BLK* Release(std::int64_t* n) {
        FILE_BLK* t = count_ ? table_ : nullptr;
        if (t == nullptr) YEW_FREE(table_);
        *n = count_ ? n_ : 0;
        table_ = nullptr;
        return t;
    }

private:
    static constexpr std::int64_t BLK = BLK_SIZE_DEFAULT;
    static constexpr std::int64_t CARRY = BLK + SCAN_MORE_MAX;   // bytes not counted yet, at most
    static_assert(CARRY <= (std::int64_t)ZScanSink::ROOM_BEFORE &&
                  SCAN_SLACK <= (std::int64_t)ZScanSink::ROOM_AFTER);

    // Counts the block of len bytes at data (`more` of the next block's after it).
    void Count(const unsigned char* data, std::int64_t len, std::int64_t more) {
        if (n_ == cap_) {
            const std::int64_t cap = cap_ ? cap_ * 2 : TABLE_FIRST;
            void* t = table_ ? YEW_REALLOC(table_, sizeof(FILE_BLK) * (size_t)cap)
                             : YEW_MALLOC(sizeof(FILE_BLK) * (size_t)cap);
            if (t == nullptr) {   // the lines are counted later, as for any file
                count_ = false;
                return;
            }
            table_ = (FILE_BLK*)t;
            cap_ = cap;
        }
        table_[n_] = CountBlockEntry(o_, data, len, more, n_ > 0 ? &table_[n_ - 1] : nullptr);
        n_++;
    }

    VIEW_INFO* fi_;
    ScanOpts o_;
    bool count_;
    std::int64_t stop_at_;
    std::int64_t got_ = 0;
    unsigned char* carry_ = nullptr;   // bytes not counted yet
    std::int64_t plen_ = 0;
    FILE_BLK* table_ = nullptr;
    std::int64_t n_ = 0, cap_ = 0;
};

// Puts the first pass's line count into the block table when it describes these blocks.
void ApplyTable(VIEW_INFO* fi) {
    VIEW_FILE* f = &fi->file;
    const ZView* z = f->zview;
    if (z->table == nullptr || f->l_len <= f->l_blk_limit || f->blk_size != BLK_SIZE_DEFAULT ||
        z->n_table != f->n_file_blks || !SameOpts(z->opts, OptsOf(fi->opts)))
        return;
    std::memcpy((void*)f->file_blks, z->table, sizeof(FILE_BLK) * (size_t)z->n_table);
    f->l_n_lines = z->table[z->n_table - 1].l_last_line + 1;
}

// Makes the blocks again for the length now viewed. 0 or VIEW_ABORT.
int Remake(VIEW_INFO* fi) {
    VIEW_FILE* f = &fi->file;
    if (f->file_blks != nullptr) {
        FreeBlocks(fi);
        if (AllocBlocks(fi, fi->port.quick_mode ? BLK_BUFFERS_QUICK : BLK_BUFFERS_VIEW) != 0)
            return VIEW_ABORT;
    }
    f->l_n_lines = f->l_len == 0 ? 0 : -1;
    if (!f->zview->raw) ApplyTable(fi);
    return 0;
}

// Piped input (read whole) that is compressed goes to an unnamed temporary file, read from there
// as a compressed file is.
void AdoptPipedInput(VIEW_INFO* fi) {
    VIEW_FILE* f = &fi->file;
    if (f->file_buffer == nullptr || f->file_buffer->n_blk_buffers != 1 || f->l_len <= 0) return;
    const unsigned char* data = f->file_buffer->blk_buffers[0].data;
    if (ZDetect(data, (std::size_t)std::min<std::int64_t>(f->l_len, 16)) == ZFormat::NONE) return;
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    int fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (std::int64_t done = 0; ok && done < f->l_len;) {
        ssize_t w = write(fd, data + done, (size_t)(f->l_len - done));
        if (w < 0 && errno == EINTR) continue;
        ok = w > 0;
        done += ok ? w : 0;
    }
    ZView* z = ok ? NewZView() : nullptr;
    if (z != nullptr) z->src = ZSource::Open(fd, f->l_len);
    if (z == nullptr || !z->src) {
        FreeZView(z);
        if (fd >= 0) close(fd);
        ShowMessage(fi, "No temporary file: the compressed input is shown as it is");
        return;
    }
    z->raw_len = f->l_len;
    if (f->fh != STDIN_FILENO) close(f->fh);
    f->fh = fd;
    f->in_stdin = 0;
    f->zview = z;
}

}   // namespace

bool ReadData(const VIEW_FILE* f, unsigned char* buf, std::int64_t n, std::int64_t pos) {
    const ZView* z = f->zview;
    if (z != nullptr && !z->raw) return z->src->Read(pos, buf, n) == n;
    if (f->pipe != nullptr) return f->pipe->Read(pos, buf, n);
    return ReadAt(f->fh, buf, n, pos);
}

void ZViewOpen(VIEW_FILE* f) {
    if (f->zview != nullptr || f->in_stdin || f->l_len <= 0) return;
    auto src = ZSource::Open(f->fh, f->l_len);
    if (!src) return;
    ZView* z = NewZView();
    if (z == nullptr) return;   // shown as it is
    z->src = std::move(src);
    z->raw_len = f->l_len;
    f->zview = z;
}

void ZViewClose(VIEW_FILE* f) {
    FreeZView(f->zview);
    f->zview = nullptr;
}

int ZViewFirstPass(VIEW_INFO* fi) {
    VIEW_FILE* f = &fi->file;
    if (HeldWhole(*f) && f->zview == nullptr) AdoptPipedInput(fi);
    ZView* z = f->zview;
    if (z == nullptr || z->text_len >= 0) return 0;
    const bool quick = fi->port.quick_mode != 0;
    LineCounter sink(fi, !quick, quick ? QUICK_HEAD : 0);
    const ZSource::ScanResult r = z->src->Scan(&sink);
    if (f->reader != nullptr) f->reader->Finish();
    sink.Finish();
    z->text_len = z->src->Size();
    z->table = sink.Release(&z->n_table);
    z->opts = OptsOf(fi->opts);
    f->l_len = z->text_len;
    if (int rc = Remake(fi)) return rc;
    if (quick || f->reader == nullptr) return 0;   // nothing to say without a screen
    if (r == ZSource::SCAN_STOPPED)
        ShowMessageF(fi, "Reading stopped: %lld characters of text", (long long)z->text_len);
    else if (r == ZSource::SCAN_CUT && z->src->Problem() != nullptr)
        ShowMessageF(fi, "%s", z->src->Problem());
    return 0;
}

std::int64_t ZViewIndexBytes(const VIEW_FILE* f) {
    const ZView* z = f->zview;
    if (z == nullptr) return 0;
    return z->src->IndexBytes() + (z->n_table + f->n_file_blks) * (std::int64_t)sizeof(FILE_BLK);
}

int ToggleCompressed(VIEW_INFO* fi) {
    VIEW_FILE* f = &fi->file;
    ZView* z = f->zview;
    if (z == nullptr || z->text_len < 0) {
        ShowMessage(fi, "Not a compressed file");
        beep();
        return 0;
    }
    z->raw = !z->raw;
    f->l_len = z->raw ? z->raw_len : z->text_len;
    // Positions in the other data mean nothing here: the view starts at the top.
    ForgetPlaces(fi);
    if (int rc = Remake(fi)) return rc;
    WriteTopLine(fi);
    if (int rc = Redraw(fi)) return rc;
    ShowMessage(fi,
                z->raw ? "Compressed bytes (z: the text)" : "Decompressed text (z: the compressed bytes)");
    return 0;
}
