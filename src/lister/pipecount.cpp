// Piped input counted as it arrives: a tap on the store that counts whole blocks as the block
// buffer would, in place where a block and the first bytes of the next lie in one piece of the
// input, else gathered in a carry buffer; the view takes the entries when it scans on.
#include "lister/pipecount.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "common/yewalloc.h"
#include "lister/blockcount.h"
#include "lister/linescan.h"
#include "lister/manip.h"
#include "lister/pipespill.h"

namespace {

constexpr std::int64_t BLK = BLK_SIZE_DEFAULT;
constexpr std::int64_t NEED = BLK + SCAN_MORE_MAX;   // a block is counted once these bytes are there
static_assert(SCAN_SLACK <= PipeTap::ROOM_AFTER);

bool SameOptions(const ScanOpts& a, const ScanOpts& b) {
    return a.max_width == b.max_width && a.tab_size == b.tab_size && a.mask == b.mask && a.utf8 == b.utf8 &&
           a.byte_cap == b.byte_cap && a.sgr == b.sgr;
}

class ArrivalCount final : public PipeTap {
public:
    explicit ArrivalCount(const VIEW_INFO* fi)
        : o_(OptsOf(fi->opts)), carry_((unsigned char*)YEW_MALLOC((size_t)(NEED + SCAN_SLACK))) {
        if (carry_ != nullptr) std::memset(carry_, 0, (size_t)(NEED + SCAN_SLACK));
    }
    ~ArrivalCount() override { YEW_FREE(carry_); }
    ArrivalCount(const ArrivalCount&) = delete;
    ArrivalCount& operator=(const ArrivalCount&) = delete;

    void Arrived(const unsigned char* p, std::int64_t n) override;
    std::int64_t Take(VIEW_INFO* fi, std::int64_t k, std::int64_t end);
    void Adopt(const VIEW_INFO* fi);

private:
    // The next block: BLK bytes at data, SCAN_MORE_MAX of the next block's after them.
    void Count(const unsigned char* data) {
        const FILE_BLK e =
            CountBlockEntry(o_, data, BLK, SCAN_MORE_MAX, counted_.empty() ? nullptr : &counted_.back());
        counted_.push_back(e);
    }
    std::int64_t Next() const { return base_ + (std::int64_t)counted_.size(); }

    ScanOpts o_;             // the options counted with
    unsigned char* carry_;   // the bytes of the next block (and after it) not counted yet
    std::int64_t plen_ = 0;
    std::deque<FILE_BLK> counted_;   // entries of blocks [base_, Next())
    std::int64_t base_ = 0;
};

void ArrivalCount::Arrived(const unsigned char* p, std::int64_t n) {
    if (carry_ == nullptr) return;   // the view counts by reading back
    std::int64_t at = 0;
    while (at < n) {
        if (plen_ == 0 && n - at >= NEED) {   // in place
            Count(p + at);
            at += BLK;
            continue;
        }
        const std::int64_t k = std::min(n - at, NEED - plen_);
        std::memcpy(carry_ + plen_, p + at, (size_t)k);
        plen_ += k;
        at += k;
        if (plen_ < NEED) break;
        Count(carry_);
        // The next block starts with the bytes after the one counted: in place when they came
        // from p, else kept at the front of the carry.
        if (at >= SCAN_MORE_MAX) {
            at -= SCAN_MORE_MAX;
            plen_ = 0;
        } else {
            std::memmove(carry_, carry_ + BLK, SCAN_MORE_MAX);
            plen_ = SCAN_MORE_MAX;
        }
    }
}

// Counting goes on with the view's options when they differ from those counted with, once the
// view's valid entries reach the block before the next one counted here.
void ArrivalCount::Adopt(const VIEW_INFO* fi) {
    const VIEW_FILE& f = fi->file;
    if (f.l_len <= f.l_blk_limit || f.blk_size != BLK || SameOptions(o_, OptsOf(fi->opts))) return;
    const std::int64_t next = Next();
    // (Its entry is the view's whole count only where the next block's first bytes were there.)
    if (next > 0 && (next * BLK + SCAN_MORE_MAX > f.l_len || !f.file_blks[next - 1].valid)) return;
    o_ = OptsOf(fi->opts);
    counted_.clear();
    if (next > 0) counted_.push_back(fi->file.file_blks[next - 1]);
    base_ = std::max<std::int64_t>(next - 1, 0);
}

std::int64_t ArrivalCount::Take(VIEW_INFO* fi, std::int64_t k, std::int64_t end) {
    const VIEW_FILE& f = fi->file;
    if (f.l_len <= f.l_blk_limit || f.blk_size != BLK) return k;
    if (!SameOptions(o_, OptsOf(fi->opts))) return k;
    // Entries of blocks with the first bytes of the next one in the view, as counted here.
    const std::int64_t stop = std::min({end, Next(), (f.l_len - SCAN_MORE_MAX) / BLK});
    if (k >= stop || (k == 0 ? base_ > 0 : k - 1 < base_)) return k;
    if (k > 0 && !SameEntry(f.file_blks[k - 1], counted_[(size_t)(k - 1 - base_)])) return k;
    for (std::int64_t b = k; b < stop; b++) f.file_blks[b] = counted_[(size_t)(b - base_)];
    // The view keeps what it took: only the last entry stays, for the blocks after it.
    while (base_ < stop - 1) {
        counted_.pop_front();
        base_++;
    }
    return stop;
}

ArrivalCount* CountOf(const VIEW_INFO* fi) {
    PipeStore* store = fi->file.pipe;
    return store != nullptr ? dynamic_cast<ArrivalCount*>(store->Tap()) : nullptr;
}

}   // namespace

void CountAsItArrives(const VIEW_INFO* fi, PipeStore* store) {
    store->SetTap(std::make_unique<ArrivalCount>(fi));
}

std::int64_t TakeArrivedCounts(VIEW_INFO* fi, std::int64_t k, std::int64_t end) {
    ArrivalCount* count = CountOf(fi);
    return count != nullptr ? count->Take(fi, k, end) : k;
}

void ArrivedCountsTakeOptions(const VIEW_INFO* fi) {
    if (ArrivalCount* count = CountOf(fi)) count->Adopt(fi);
}
