// Long runs of blocks counted on two cores: a scheduler that takes the next segment, joins what
// is ready and waits for its helper thread.
//
// A long run of blocks is read with pread, a chunk at a time, into a buffer of each thread's own
// (a copy from the page cache costs less than mapping and unmapping the pages, and a file that
// shrinks meanwhile gives a short read where a mapping would fault), and cut into
// segments that this thread and a helper take in turn. A segment whose entry before it is known
// is counted from that entry into valid entries; one taken ahead of that is counted from a guess
// (GuessEntry) into entries marked invalid whose line numbers count from the guess. Segments are
// joined in order by this thread: each block's true entry is counted until one carries the same
// state into the next block as the guessed entry does; from there on the guessed entries only
// shift by a line count. The valid entries stay a prefix of the table throughout.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/signals.h"
#include "cons32/yassert.h"
#include "lister/blockcount.h"
#include "lister/zview.h"

namespace {

constexpr std::int64_t READ_BEFORE = 8;              // bytes read before a segment for its guess
constexpr std::int64_t READ_AFTER = SCAN_MORE_MAX;   // bytes read after a chunk: the next block's first
constexpr auto HELPER_WAIT = std::chrono::milliseconds(20);   // longest wait between looks for ESC

CountOrder count_order;            // CountInSegmentsForTest
BlockWatcher* watcher = nullptr;   // WatchLongRuns

// A guess of the entry of the block that ends with the bytes a, b (a before b): a line end
// there ended a line, alone unless it completes a pair; anything else leaves a line running
// on, from column 0. Its line numbers count from 0.
FILE_BLK GuessEntry(unsigned char a, unsigned char b, unsigned char mask) {
    FILE_BLK g{};
    g.l_last_line = -1;
    g.valid = 1;
    a &= mask;
    b &= mask;
    if (b == '\n' || b == '\r') {
        const unsigned char partner = b == '\r' ? '\n' : '\r';
        if (a != partner) {
            g.ends_cr = b == '\r';
            g.ends_lf = b == '\n';
        }
    } else {
        g.tail_len = 1;
    }
    return g;
}

// True when the guessed entry g carries into the next block what the true entry t does, so that
// the entries after it differ from the true ones only in their line numbers.
bool JoinsWith(const FILE_BLK& t, FILE_BLK g) {
    g.l_last_line = t.l_last_line;
    return SameEntry(t, g);
}

// What became of a segment.
enum SegmentState : unsigned char { SEG_PENDING, SEG_GUESSED, SEG_FAILED };

// The run counted on two cores: blocks [first, end), all whole, in segments of segment_chunks
// chunks; what both threads share.
struct CountRun {
    VIEW_INFO view;   // the viewer's options as the scan began; the helper never reads *fi
    ScanOpts o;
    FILE_BLK* table;
    std::int64_t first, end, segment, n_segments;
    std::atomic<std::int64_t> next{0};   // next segment to take
    std::atomic<bool> stop{false};
    std::atomic<bool> helper_done{false};
    std::atomic<std::int64_t> helper_blocks{0};            // blocks the helper has counted (progress)
    std::unique_ptr<std::atomic<unsigned char>[]> state;   // a SegmentState per segment
    std::mutex m;
    std::condition_variable cv;

    CountRun(const VIEW_INFO* fi, std::int64_t from, std::int64_t to, std::int64_t segment_chunks)
        : view(*fi), o(OptsOf(fi->opts)), table(fi->file.file_blks), first(from), end(to),
          segment(CHUNK_BLOCKS * segment_chunks), n_segments((to - from + segment - 1) / segment),
          state(new std::atomic<unsigned char>[(size_t)n_segments]) {
        for (std::int64_t s = 0; s < n_segments; s++) state[s].store(SEG_PENDING, std::memory_order_relaxed);
    }
    std::int64_t Start(std::int64_t s) const { return first + s * segment; }
    std::int64_t End(std::int64_t s) const { return std::min(end, Start(s + 1)); }
    // Tells the waiting thread that a segment's state or the helper's end changed.
    void Wake() {
        { std::lock_guard<std::mutex> lock(m); }
        cv.notify_one();
    }
};

// One thread's buffer of a chunk, with room before it for the bytes of a guess and after it for
// the next block's first bytes and the scanner's slack.
class ChunkBuffer {
public:
    ChunkBuffer() = default;
    ~ChunkBuffer() { YEW_FREE(raw_); }
    // Makes room for a chunk of blocks of blk_size bytes, cleared (the scanner looks at a few
    // bytes past the data); false without memory.
    bool Alloc(std::int64_t blk_size) {
        YASSERT(raw_ == nullptr);
        const std::int64_t bytes = READ_BEFORE + CHUNK_BLOCKS * blk_size + READ_AFTER + BLK_SLACK;
        raw_ = (unsigned char*)YEW_MALLOC((size_t)bytes);
        if (raw_ == nullptr) return false;
        std::memset(raw_, 0, (size_t)bytes);
        return true;
    }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    const unsigned char* Data() const { return raw_ + READ_BEFORE; }
    std::int64_t Before() const { return before_; }
    // Bytes readable after the j-th block read that are the file's (a character may cross).
    std::int64_t MoreAfter(std::int64_t j) const { return std::min(READ_AFTER, After(j)); }
    // Bytes readable after the j-th block read that are the file's: the later blocks and more.
    std::int64_t After(std::int64_t j) const { return (blocks_ - 1 - j) * blk_size_ + after_; }

    // Reads blocks [from, from + n) of the file (n at most CHUNK_BLOCKS), up to READ_AFTER bytes
    // after them that the file holds, and with `guess` up to READ_BEFORE bytes before them.
    // False on an error or a short read (the file shrank).
    bool Read(const VIEW_INFO* fi, std::int64_t from, std::int64_t n, bool guess) {
        YASSERT(n > 0 && n <= CHUNK_BLOCKS);
        const std::int64_t pos = from * fi->file.blk_size;
        const std::int64_t bytes = n * fi->file.blk_size;
        before_ = guess ? std::min(READ_BEFORE, pos) : 0;
        after_ = std::clamp(fi->file.l_len - (pos + bytes), std::int64_t{0}, READ_AFTER);
        blocks_ = n;
        blk_size_ = fi->file.blk_size;
        return ReadData(&fi->file, raw_ + READ_BEFORE - before_, before_ + bytes + after_, pos - before_);
    }

private:
    unsigned char* raw_ = nullptr;
    std::int64_t before_ = 0, after_ = 0, blocks_ = 0, blk_size_ = 0;
};

// Counts blocks [from, from + n) into the table, each from the entry before it: the first from a
// guess made of the bytes before it when `guess`, else from the table. Entries are marked
// invalid when `relative` (their line numbers then count from a guess). False when the blocks
// could not be read.
bool CountChunk(CountRun& r, ChunkBuffer& buf, std::int64_t from, std::int64_t n, bool guess, bool relative) {
    if (!buf.Read(&r.view, from, n, guess)) return false;
    const std::int64_t bs = r.view.file.blk_size;
    const unsigned char* d = buf.Data();
    FILE_BLK g;
    const FILE_BLK* prev = from > 0 ? &r.table[from - 1] : nullptr;
    if (guess) {
        YASSERT(buf.Before() >= 2);
        g = GuessEntry(d[-2], d[-1], r.o.mask);
        prev = &g;
    }
    for (std::int64_t j = 0; j < n; j++) {
        std::int64_t head = 0;
        FILE_BLK e = CountBlock(r.o, d + j * bs, bs, buf.MoreAfter(j), prev, &head);
        if (watcher != nullptr) watcher->Counted(r.o, from + j, d + j * bs, bs, buf.After(j), prev, e, head);
        if (relative) e.valid = 0;
        r.table[from + j] = e;
        prev = &r.table[from + j];
    }
    return true;
}

// Makes the entries of segment s valid, the entry before it being valid: the counted entries of
// a segment counted from a guess (`guessed`) are shifted from the first block whose true entry
// joins them; the blocks before that, or the whole segment without a guess, are counted again.
// False when blocks could not be read.
bool JoinSegment(CountRun& r, ChunkBuffer& buf, std::int64_t s, bool guessed) {
    const std::int64_t bs = r.view.file.blk_size;
    const std::int64_t e = r.End(s);
    for (std::int64_t i = r.Start(s); i < e;) {
        // The first block nearly always joins: read it alone.
        const std::int64_t n = i == r.Start(s) && guessed ? 1 : std::min(CHUNK_BLOCKS, e - i);
        if (!buf.Read(&r.view, i, n, false)) return false;
        for (std::int64_t j = 0; j < n; j++) {
            const std::int64_t b = i + j;
            std::int64_t head = 0;
            const FILE_BLK t =
                CountBlock(r.o, buf.Data() + j * bs, bs, buf.MoreAfter(j), &r.table[b - 1], &head);
            if (watcher != nullptr)
                watcher->Counted(r.o, b, buf.Data() + j * bs, bs, buf.After(j), &r.table[b - 1], t, head);
            if (guessed && JoinsWith(t, r.table[b])) {
                const std::int64_t shift = t.l_last_line - r.table[b].l_last_line;
                for (std::int64_t q = b; q < e; q++) {
                    r.table[q].l_last_line += shift;
                    r.table[q].valid = 1;
                }
                return true;
            }
            r.table[b] = t;
        }
        i += n;
    }
    return true;
}

// The helper's work: segments from guesses until none is left or the run stops.
void HelperLoop(CountRun* r, ChunkBuffer* buf) {
    while (!r->stop.load(std::memory_order_relaxed)) {
        const std::int64_t s = r->next.fetch_add(1);
        if (s >= r->n_segments) break;
        unsigned char st = SEG_GUESSED;
        for (std::int64_t b = r->Start(s), n = 0; b < r->End(s) && st == SEG_GUESSED; b += n) {
            if (r->stop.load(std::memory_order_relaxed)) return;   // its segment stays pending
            n = std::min(CHUNK_BLOCKS, r->End(s) - b);
            if (!CountChunk(*r, *buf, b, n, b == r->Start(s), true)) st = SEG_FAILED;
            else r->helper_blocks.fetch_add(n, std::memory_order_relaxed);
        }
        r->state[s].store(st, std::memory_order_release);
        r->Wake();
        if (st == SEG_FAILED) break;
    }
    r->helper_done.store(true, std::memory_order_release);
    r->Wake();
}

// One long run: this thread takes segments in turn with the helper and joins them in order.
class CountScheduler {
public:
    CountScheduler(VIEW_INFO* fi, std::int64_t k, std::int64_t end, const CountOrder& order)
        : fi_(fi), k_(k), end_(end), order_(order), r_(fi, k, end, order.segment_chunks), valid_end_(k) {}
    ~CountScheduler() { StopHelper(); }
    CountScheduler(const CountScheduler&) = delete;
    CountScheduler& operator=(const CountScheduler&) = delete;

    // This thread's buffer; false without memory.
    bool Ready() { return mine_.Alloc(fi_->file.blk_size); }
    int Run(std::int64_t l_line, std::int64_t progress_first, ReadingNotice* rn);
    // Stops the helper and waits for it (not from the helper itself).
    void StopHelper();

private:
    int JoinNext(bool* joined);
    bool Reached(std::int64_t l_line) const;
    bool Progress(std::int64_t progress_first, ReadingNotice* rn);
    void StartHelper();
    bool TakeSegment();
    void WaitForHelper();
    int CountNext();
    int ShortRead(std::int64_t from, std::int64_t to) const;

    VIEW_INFO* fi_;
    std::int64_t k_, end_;
    CountOrder order_;
    CountRun r_;
    ChunkBuffer mine_, theirs_;   // the helper's is made when it starts
    std::thread helper_;
    std::int64_t valid_end_;        // blocks before it have valid entries
    std::int64_t joined_ = 0;       // segments before it have valid entries
    std::int64_t cur_ = -1;         // segment this thread counts, -1 for none
    std::int64_t pos_ = 0;          // its next block
    bool cur_true_ = false;         // it is counted from the true entry before it
    std::int64_t own_blocks_ = 0;   // blocks this thread has counted
};

// The run whose helper runs, for the exit hook: the process never exits under a counting helper.
std::atomic<CountScheduler*> running{nullptr};

void StopRunningHelper() {
    if (CountScheduler* s = running.load()) s->StopHelper();
}

void CountScheduler::StopHelper() {
    r_.stop.store(true);
    if (helper_.joinable() && helper_.get_id() != std::this_thread::get_id()) helper_.join();
    CountScheduler* self = this;
    running.compare_exchange_strong(self, nullptr);
}

int CountScheduler::ShortRead(std::int64_t from, std::int64_t to) const {
    trace_printf("manip: short read in blocks %lld..%lld of %s\n", (long long)from, (long long)to,
                 fi_->file.name ? fi_->file.name : "?");
    return VIEW_ABORT;
}

// Joins the next segment if it is ready: one at a time, with a look for ESC after each (a segment
// whose guess never joins is counted again whole). 0 or VIEW_ABORT; *joined tells whether it did.
int CountScheduler::JoinNext(bool* joined) {
    *joined = false;
    if (order_.ahead && r_.next.load() < r_.n_segments) return 0;
    if (joined_ >= r_.n_segments || joined_ == cur_) return 0;
    const unsigned char st = r_.state[joined_].load(std::memory_order_acquire);
    if (st == SEG_PENDING) return 0;
    if (!JoinSegment(r_, mine_, joined_, st == SEG_GUESSED))
        return ShortRead(r_.Start(joined_), r_.End(joined_));
    valid_end_ = r_.End(joined_++);
    *joined = true;
    return 0;
}

bool CountScheduler::Reached(std::int64_t l_line) const {
    if (valid_end_ == end_) return true;
    return l_line >= 0 && valid_end_ > k_ && fi_->file.file_blks[valid_end_ - 1].l_last_line >= l_line;
}

// Shows how far both threads came; true when the user asked to stop.
bool CountScheduler::Progress(std::int64_t progress_first, ReadingNotice* rn) {
    const std::int64_t done =
        k_ - progress_first + own_blocks_ + r_.helper_blocks.load(std::memory_order_relaxed);
    rn->done = std::min(rn->total, done * fi_->file.blk_size);
    ShowReading(rn);
    return rn->stopped;
}

// The helper starts once a first chunk has not reached the line sought.
void CountScheduler::StartHelper() {
    if (!order_.helper || own_blocks_ == 0 || helper_.joinable() || r_.helper_done.load() ||
        r_.n_segments <= 1)
        return;
    if (!theirs_.Alloc(fi_->file.blk_size)) return;
    static const bool hooked = std::atexit(StopRunningHelper) == 0;
    (void)hooked;
    helper_ = SigFreeThread([this] { HelperLoop(&r_, &theirs_); });
    if (helper_.joinable()) running.store(this);
    else r_.helper_done.store(true);   // no second thread: this one counts everything
}

// Takes the next segment; false when none is left.
bool CountScheduler::TakeSegment() {
    const std::int64_t s = r_.next.fetch_add(1);
    if (s >= r_.n_segments) return false;
    cur_ = s;
    pos_ = r_.Start(s);
    cur_true_ = pos_ == valid_end_ && (!order_.ahead || s == 0);
    return true;
}

// Nothing left to take: waits a little for the helper's segment that is joined next.
void CountScheduler::WaitForHelper() {
    std::unique_lock<std::mutex> lock(r_.m);
    const bool ready = r_.cv.wait_for(lock, HELPER_WAIT, [&] {
        return r_.helper_done.load(std::memory_order_acquire) ||
               r_.state[joined_].load(std::memory_order_acquire) != SEG_PENDING;
    });
    // A helper that ended left no segment it took pending.
    YASSERT(!ready || r_.state[joined_].load(std::memory_order_acquire) != SEG_PENDING);
}

// Counts the next chunk of the segment taken. 0 or VIEW_ABORT.
int CountScheduler::CountNext() {
    const std::int64_t n = std::min(CHUNK_BLOCKS, r_.End(cur_) - pos_);
    if (!CountChunk(r_, mine_, pos_, n, !cur_true_ && pos_ == r_.Start(cur_), !cur_true_)) {
        if (cur_true_) return ShortRead(pos_, pos_ + n);
        r_.state[cur_].store(SEG_FAILED, std::memory_order_release);   // its join reads it again
        cur_ = -1;
        return 0;
    }
    pos_ += n;
    own_blocks_ += n;
    if (cur_true_) valid_end_ = pos_;
    if (pos_ == r_.End(cur_)) {
        if (cur_true_) joined_ = cur_ + 1;
        else r_.state[cur_].store(SEG_GUESSED, std::memory_order_release);
        cur_ = -1;
    }
    return 0;
}

int CountScheduler::Run(std::int64_t l_line, std::int64_t progress_first, ReadingNotice* rn) {
    for (;;) {
        bool joined = false;
        if (int rc = JoinNext(&joined)) return rc;
        if (Reached(l_line)) return 0;
        if (rn != nullptr && Progress(progress_first, rn)) return VIEW_STOPPED;
        if (joined) continue;   // joins come first
        StartHelper();
        if (cur_ < 0 && !TakeSegment()) {
            WaitForHelper();
            continue;
        }
        if (int rc = CountNext()) return rc;
    }
}

}   // namespace

const CountOrder& CurrentCountOrder() { return count_order; }

void WatchLongRuns(BlockWatcher* w) { watcher = w; }

void CountInSegmentsForTest(int chunks) {
    count_order = chunks > 0 ? CountOrder{chunks, false, true} : CountOrder{};
}

int CountLongRun(VIEW_INFO* fi, std::int64_t k, std::int64_t end, std::int64_t l_line,
                 std::int64_t progress_first, ReadingNotice* rn, const CountOrder& order) {
    CountScheduler run(fi, k, end, order);
    if (!run.Ready()) return 0;   // the block by block scan needs no more memory
    return run.Run(l_line, progress_first, rn);
}
