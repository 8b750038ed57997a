// Compressed source: detection, the first pass (decoding on a second thread, the sink on this
// one), the temporary file of long segments, and reads through a cache of decoded chunks.
#include "lister/zsource.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "common/yewalloc.h"
#include "cons32/signals.h"
#include "lister/zsource_impl.h"

namespace {

constexpr std::int64_t INPUT_BUF = 256 << 10;   // compressed bytes read at once
constexpr std::int64_t RING_ITEM = 256 << 10;   // decompressed bytes handed over at once
constexpr int RING_ITEMS = 4;                   // hand-over buffers between the two threads
constexpr std::int64_t CHUNK = 64 << 10;        // bytes of a cached chunk
constexpr int CACHE_CHUNKS = 48;                // chunks kept (a gzip segment and some)
constexpr std::int64_t GZIP_SPAN = 2 << 20;     // bytes between gzip restart points
constexpr std::int64_t SPILL_OVER = 4 << 20;    // longer segments go to the temporary file

// Test overrides set by SetLimitsForTest; zero or null means the constants above are used.
std::int64_t test_spill_over = 0, test_gzip_span = 0;
const char* test_tmpdir = nullptr;

}   // namespace

// ---- Detection

ZFormat ZDetect(const unsigned char* h, std::size_t n) {
    // The third gzip byte is the compression method, and only 8 is accepted.
    if (n >= 3 && h[0] == 0x1F && h[1] == 0x8B && h[2] == 8) return ZFormat::GZIP;
    if (n >= 6 && std::memcmp(h,
                              "\xFD"
                              "7zXZ\0",
                              6) == 0)
        return ZFormat::XZ;
    // Open reads 16 bytes, so every check here has enough bytes unless the file itself is shorter.
    if (n >= 4 && h[0] == 0x28 && h[1] == 0xB5 && h[2] == 0x2F && h[3] == 0xFD) return ZFormat::ZSTD;
    // "BZh", the block size level, then a block's or the end's magic number.
    if (n >= 10 && h[0] == 'B' && h[1] == 'Z' && h[2] == 'h' && h[3] >= '1' && h[3] <= '9' &&
        (std::memcmp(h + 4, "\x31\x41\x59\x26\x53\x59", 6) == 0 ||
         std::memcmp(h + 4, "\x17\x72\x45\x38\x50\x90", 6) == 0))
        return ZFormat::BZIP2;
    return ZFormat::NONE;
}

const char* ZFormatName(ZFormat f) {
    switch (f) {
        case ZFormat::GZIP: return "gzip";
        case ZFormat::XZ: return "xz";
        case ZFormat::ZSTD: return "zstd";
        case ZFormat::BZIP2: return "bzip2";
        default: return "none";
    }
}

// Writes into the caller's buffer and returns it, so the result can be passed straight to Damage.
const char* ZWhere(char* buf, std::size_t size, const char* what, std::int64_t at) {
    std::snprintf(buf, size, "%s at byte %lld", what, (long long)at);
    return buf;
}

// ---- Buffered input

ZInput::ZInput(int fd, std::int64_t size, std::int64_t pos)
    : fd_(fd), size_(size), base_(pos), buf_((unsigned char*)YEW_MALLOC(INPUT_BUF)) {}

ZInput::~ZInput() { YEW_FREE(buf_); }

// Returns true while unread bytes remain; otherwise it moves base_ past the used buffer and reads
// up to INPUT_BUF more. For example, base_ 0 with 262144 bytes used becomes base_ 262144.
bool ZInput::Fill() {
    if (at_ < len_) return true;
    base_ += (std::int64_t)len_;
    len_ = at_ = 0;
    if (buf_ == nullptr || base_ >= size_) return false;
    const std::int64_t want = std::min(INPUT_BUF, size_ - base_);
    for (;;) {
        ssize_t got = pread(fd_, buf_, (size_t)want, (off_t)base_);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            failed_ = got < 0;
            // Later calls then stop at base_ without trying to read again.
            size_ = base_;   // a file that shrank ends here
            return false;
        }
        len_ = (std::size_t)got;
        return true;
    }
}

// A position inside the current buffer, or at its end, only moves at_; any other position drops
// the buffer, and the next Fill reads from pos.
void ZInput::Seek(std::int64_t pos) {
    if (pos >= base_ && pos <= base_ + (std::int64_t)len_) {
        at_ = (std::size_t)(pos - base_);
        return;
    }
    base_ = pos;
    len_ = at_ = 0;
}

// Returns false if the file ends or a read fails before n bytes are copied; dst may then be partly
// written.
bool ZInput::Take(void* dst, std::size_t n) {
    auto* d = (unsigned char*)dst;
    while (n > 0) {
        if (!Fill()) return false;
        const std::size_t k = std::min(n, Avail());
        std::memcpy(d, Data(), k);
        Skip(k);
        d += k;
        n -= k;
    }
    return true;
}

// ---- The source

struct ZSourceImpl {
    int fd;
    std::int64_t in_size;
    ZFormat format;
    std::unique_ptr<ZFormatOps> ops;
    std::vector<ZPoint> points;
    // Stays -1 until Scan has finished; Read refuses every request until then.
    std::int64_t size = -1;
    char problem[ZMSG_SIZE] = "";
    // Opened at the first write to the temporary file, and closed by the destructor.
    int tmp_fd = -1;
    // End offset of the bytes written so far to the temporary file.
    std::int64_t spilled = 0;
    std::mutex m;   // reads

    // Cache of decoded chunks, least recently used given up first.
    struct Slot {
        // -1 marks a slot that holds no chunk or is being filled, so Find never returns a
        // half-filled slot.
        std::int64_t chunk = -1;
        std::int64_t len = 0;
        // The clock value at last use; the slot with the smallest value is reused first, and a
        // never-used slot (0) goes before any other.
        std::uint64_t used = 0;
        unsigned char* data = nullptr;
    };
    Slot slots[CACHE_CHUNKS];
    std::uint64_t clock = 0;
    unsigned char* scratch = nullptr;   // bytes decoded on the way that no chunk keeps

    // Where sequential decoding stands: the segment, its decoder and the next byte's offset.
    std::size_t cur_seg = 0;
    std::unique_ptr<ZDecoder> cur;
    std::int64_t cur_pos = -1;

    ~ZSourceImpl() {
        for (ZPoint& p : points) YEW_FREE(p.window);
        for (Slot& s : slots) YEW_FREE(s.data);
        YEW_FREE(scratch);
        if (tmp_fd >= 0) close(tmp_fd);
    }

    void SetProblem(const char* why) { std::snprintf(problem, sizeof problem, "%s", why); }

    // The last segment ends at size, so size must be set before this is used.
    std::int64_t SegEnd(std::size_t i) const { return i + 1 < points.size() ? points[i + 1].out : size; }
    // The segment holding offset off (0 <= off < size).
    std::size_t SegmentOf(std::int64_t off) const {
        // upper_bound finds the first point whose out is greater than off, and the one before it
        // holds off. For example, with outs 0, 100 and 250, off 100 gives segment 1. This needs
        // points[0].out <= off.
        auto it = std::upper_bound(points.begin(), points.end(), off,
                                   [](std::int64_t o, const ZPoint& p) { return o < p.out; });
        return (std::size_t)(it - points.begin()) - 1;
    }

    bool MakeTmp() {
        if (tmp_fd >= 0) return true;
        const char* dir = test_tmpdir ? test_tmpdir : getenv("TMPDIR");
        if (dir == nullptr || *dir == '\0') dir = "/tmp";
        // O_TMPFILE makes an unnamed file in dir that disappears when it is closed; on failure
        // errno is left for WriteTmp's message.
        tmp_fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        return tmp_fd >= 0;
    }

    ZSource::ScanResult Scan(ZScanSink* sink);
    bool PreadTmp(unsigned char* dst, std::int64_t n, std::int64_t at);
    std::int64_t Produce(unsigned char* dst, std::int64_t n);
    bool Fill(std::int64_t chunk);
    Slot* Find(std::int64_t chunk);
    Slot* Take(std::int64_t chunk);
    std::int64_t Read(std::int64_t off, unsigned char* buf, std::int64_t len);
};

namespace {

// The first pass's pipeline: the format's scan fills hand-over buffers on the helper thread, the
// reading thread writes long segments to the temporary file and gives the bytes to the sink.
class Pipeline final : public ZScan {
public:
    struct Item {
        unsigned char* raw = nullptr;   // the allocation, with the sink's room around data
        unsigned char* data = nullptr;
        std::int64_t len = 0;
        std::int64_t out = 0;    // offset of the first byte
        std::int64_t tmp = -1;   // offset in the temporary file, -1 when not written there
    };

    // Allocation may fail; Ready must be checked before the pipeline is used.
    Pipeline(ZSourceImpl* s) : src_(s) {
        for (Item& it : items_) {
            it.raw = (unsigned char*)YEW_MALLOC(ZScanSink::ROOM_BEFORE + RING_ITEM + ZScanSink::ROOM_AFTER);
            it.data = it.raw ? it.raw + ZScanSink::ROOM_BEFORE : nullptr;
        }
    }
    ~Pipeline() override {
        for (Item& it : items_) YEW_FREE(it.raw);
    }
    bool Ready() const {
        for (const Item& it : items_)
            if (it.data == nullptr) return false;
        return true;
    }

    // ZScan, on the helper thread.
    bool Point(ZPoint p, std::int64_t expected, bool may_spill) override {
        // Flushing first ends the current item at the point, so no item mixes two segments and
        // each item is either wholly spilled or not. When a point is refused, its window is freed
        // here because nothing else will own it.
        if (!Flush()) {
            YEW_FREE(p.window);
            return false;
        }
        p.out = out_;
        p.spill = -1;
        const std::int64_t over = test_spill_over > 0 ? test_spill_over : SPILL_OVER;
        // An unknown length or one above the limit sends the whole segment to the temporary file,
        // starting at tmp_end_. For example, 5 MiB expected against the 4 MiB default spills.
        if (may_spill && (expected < 0 || expected > over)) p.spill = tmp_end_;
        src_->points.push_back(p);
        spilling_ = p.spill >= 0;
        return true;
    }
    bool Data(const unsigned char* p, std::size_t n) override {
        while (n > 0) {
            if (fill_ == nullptr && !Acquire()) return false;
            const std::size_t k = std::min<std::size_t>(n, (std::size_t)(RING_ITEM - fill_->len));
            std::memcpy(fill_->data + fill_->len, p, k);
            fill_->len += (std::int64_t)k;
            out_ += (std::int64_t)k;
            // tmp_end_ grows only while spilling, so spilled segments lie back to back in the
            // temporary file.
            if (spilling_) tmp_end_ += (std::int64_t)k;
            p += k;
            n -= k;
            // A full item is handed to the reading thread at once; false means the reader has
            // stopped.
            if (fill_->len == RING_ITEM && !Flush()) return false;
        }
        return true;
    }
    // Relaxed ordering is enough because the value only feeds the progress figure.
    void InDone(std::int64_t in) override { in_done_.store(in, std::memory_order_relaxed); }
    void Damage(const char* why) override {
        std::lock_guard<std::mutex> lock(m_);
        // Only the first message is kept, and it is read by Consume under the same lock.
        if (damage_[0] == '\0') std::snprintf(damage_, sizeof damage_, "%s", why);
    }
    std::int64_t Out() const override { return out_; }
    std::int64_t GzipSpan() const override { return test_gzip_span > 0 ? test_gzip_span : GZIP_SPAN; }

    // The helper thread's whole work.
    void RunScan() {
        src_->ops->Scan(*this);
        // Hands over the last partly filled item; done_ is set afterwards so Consume sees every
        // item before it sees the end.
        Flush();
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        cv_.notify_all();
    }

    // The reading thread: takes items until the scan ends or the sink stops.
    ZSource::ScanResult Consume(ZScanSink* sink) {
        ZSource::ScanResult result = ZSource::SCAN_DONE;
        std::int64_t taken = 0;
        for (;;) {
            Item* it = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_);
                // Items come out in the order they were filled, so the sink gets the bytes in
                // order.
                cv_.wait(lock, [&] { return !full_.empty() || done_; });
                if (full_.empty()) break;
                it = full_.front();
                full_.erase(full_.begin());
            }
            bool ok = true;
            // The temporary file is written before the sink sees the bytes, so spilled data exists
            // before any Read can ask for it.
            if (it->tmp >= 0) ok = WriteTmp(*it);
            if (ok) {
                const bool go_on = sink->Data(it->data, (std::size_t)it->len);
                taken = it->out + it->len;
                if (!go_on) result = ZSource::SCAN_STOPPED;
                else if (!sink->Progress(in_done_.load(std::memory_order_relaxed), src_->in_size))
                    result = ZSource::SCAN_STOPPED;
            } else {
                // A failed write ends the text at the start of this item, since its bytes cannot
                // be read back.
                taken = it->out;
                result = ZSource::SCAN_CUT;
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                it->len = 0;
                free_.push_back(it);
                // stop_ makes the helper's next Acquire or Flush fail, so the format's scan
                // returns early.
                if (result != ZSource::SCAN_DONE) stop_ = true;
                cv_.notify_all();
            }
            if (result != ZSource::SCAN_DONE) break;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            if (result == ZSource::SCAN_DONE) {
                // When every item is taken, the size is all bytes decoded; recorded damage turns
                // the result into SCAN_CUT with that message.
                taken = out_;
                if (damage_[0] != '\0') {
                    src_->SetProblem(damage_);
                    result = ZSource::SCAN_CUT;
                }
            }
        }
        // Size is set last; Read returns -1 until this point.
        src_->size = taken;
        return result;
    }

    void Stop() {
        std::lock_guard<std::mutex> lock(m_);
        // Wakes a helper that is still waiting for a free item so that the join in Scan can
        // finish.
        stop_ = true;
        cv_.notify_all();
    }

    void Start() {
        // Must run before the helper thread starts, since Acquire waits on free_.
        for (Item& it : items_) free_.push_back(&it);
    }

private:
    bool Acquire() {
        std::unique_lock<std::mutex> lock(m_);
        // Blocks until the reader gives an item back; each new item records its decoded offset
        // and, while spilling, its temporary file offset.
        cv_.wait(lock, [&] { return !free_.empty() || stop_; });
        if (stop_) return false;
        fill_ = free_.back();
        free_.pop_back();
        fill_->len = 0;
        fill_->out = out_;
        fill_->tmp = spilling_ ? tmp_end_ : -1;
        return true;
    }
    bool Flush() {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return false;
        if (fill_ != nullptr) {
            // An empty item goes back to the free list rather than to the reader.
            if (fill_->len > 0) full_.push_back(fill_);
            else free_.push_back(fill_);
            fill_ = nullptr;
            cv_.notify_all();
        }
        return true;
    }
    bool WriteTmp(const Item& it) {
        if (!src_->MakeTmp()) {
            char msg[ZMSG_SIZE];
            std::snprintf(msg, sizeof msg, "No temporary file for the decompressed data (%s)",
                          std::strerror(errno));
            src_->SetProblem(msg);
            return false;
        }
        std::int64_t done = 0;
        while (done < it.len) {
            // Writes at the item's own temporary offset and loops over short writes; a write of 0
            // bytes is reported as ENOSPC.
            ssize_t w = pwrite(src_->tmp_fd, it.data + done, (size_t)(it.len - done), (off_t)(it.tmp + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                char msg[ZMSG_SIZE];
                std::snprintf(msg, sizeof msg, "Temporary file: %s; the text ends here",
                              std::strerror(w < 0 ? errno : ENOSPC));
                src_->SetProblem(msg);
                return false;
            }
            done += w;
        }
        src_->spilled = it.tmp + it.len;
        return true;
    }

    ZSourceImpl* src_;
    Item items_[RING_ITEMS];
    std::vector<Item*> free_, full_;
    Item* fill_ = nullptr;
    std::int64_t out_ = 0;       // bytes decoded (helper thread)
    std::int64_t tmp_end_ = 0;   // bytes meant for the temporary file (helper thread)
    bool spilling_ = false;
    std::atomic<std::int64_t> in_done_{0};
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, stop_ = false;
    char damage_[ZMSG_SIZE] = "";
};

}   // namespace

ZSource::ScanResult ZSourceImpl::Scan(ZScanSink* sink) {
    Pipeline pipe(this);
    if (!pipe.Ready()) {
        SetProblem("Not enough memory to decompress");
        // Size 0 rather than -1, so later reads return no bytes instead of failing.
        size = 0;
        return ZSource::SCAN_CUT;
    }
    pipe.Start();
    std::thread helper = SigFreeThread([&pipe] { pipe.RunScan(); });
    if (!helper.joinable()) {
        SetProblem("No thread to decompress");
        size = 0;
        return ZSource::SCAN_CUT;
    }
    ZSource::ScanResult r = pipe.Consume(sink);
    // Stop comes before the join, because a helper blocked in Acquire would otherwise never
    // return.
    pipe.Stop();
    helper.join();
    // Points at or beyond the end are of data nobody reads.
    while (!points.empty() && points.back().out >= size && points.size() > 1) {
        YEW_FREE(points.back().window);
        points.pop_back();
    }
    // At least one point keeps SegmentOf from giving index -1.
    if (points.empty()) points.push_back(ZPoint{});
    return r;
}

bool ZSourceImpl::PreadTmp(unsigned char* dst, std::int64_t n, std::int64_t at) {
    while (n > 0) {
        ssize_t got = pread(tmp_fd, dst, (size_t)n, (off_t)at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            SetProblem("The temporary file could not be read");
            return false;
        }
        dst += got;
        n -= got;
        at += got;
    }
    return true;
}

// The next n bytes from where sequential decoding stands (never beyond its segment's end nor the
// size), into dst: the bytes given, or -1.
std::int64_t ZSourceImpl::Produce(unsigned char* dst, std::int64_t n) {
    // Leaves the segment once it is used up, passing over empty segments whose end equals their
    // start; going past the last point gives -1 without setting a problem.
    while (cur_pos >= SegEnd(cur_seg)) {
        // On into the next segment (skipping empty ones).
        cur.reset();
        if (++cur_seg >= points.size()) return -1;
    }
    const ZPoint& p = points[cur_seg];
    n = std::min(n, SegEnd(cur_seg) - cur_pos);
    if (p.spill >= 0) {
        // A spilled segment is read back from the temporary file. For example, with spill 1000,
        // out 5000 and cur_pos 5100, the read is at temporary offset 1100.
        if (!PreadTmp(dst, n, p.spill + (cur_pos - p.out))) return -1;
        cur_pos += n;
        return n;
    }
    const char* why = nullptr;
    if (!cur) {
        // The decoder is opened lazily at the segment's restart point and kept for sequential
        // reads.
        cur = ops->Open(p, &why);
        if (!cur) {
            SetProblem(why ? why : "The compressed data could not be read again");
            return -1;
        }
    }
    std::int64_t got = cur->Get(dst, n, &why);
    if (got <= 0) {
        // A decoder that ends before the segment's recorded end means the input differs from the
        // first pass; cur_pos -1 makes the next Fill restart.
        SetProblem(got < 0 && why ? why : "The compressed file changed while it was viewed");
        cur.reset();
        cur_pos = -1;
        return -1;
    }
    cur_pos += got;
    return got;
}

ZSourceImpl::Slot* ZSourceImpl::Find(std::int64_t chunk) {
    for (Slot& s : slots)
        if (s.chunk == chunk) return &s;
    return nullptr;
}

// A slot for chunk: its own, else the least recently used.
ZSourceImpl::Slot* ZSourceImpl::Take(std::int64_t chunk) {
    Slot* best = nullptr;
    for (Slot& s : slots) {
        if (s.chunk == chunk) return &s;
        if (best == nullptr || s.used < best->used) best = &s;
    }
    if (best->data == nullptr) best->data = (unsigned char*)YEW_MALLOC(CHUNK);
    if (best->data == nullptr) return nullptr;
    // Left at -1 until Fill has decoded the whole chunk, so a failure part way leaves no
    // half-filled chunk that Find could return.
    best->chunk = -1;
    return best;
}

// Decodes up to the end of chunk k, keeping every whole chunk passed on the way.
bool ZSourceImpl::Fill(std::int64_t k) {
    // For example, with 64 KiB chunks, k 3 starts at byte 196608.
    const std::int64_t start = k * CHUNK;
    const std::size_t seg = SegmentOf(start);
    // Go on from where decoding stands when it is in that segment before the chunk; else start
    // at the segment's restart point.
    if (!(cur_pos >= 0 && cur_seg == seg && cur_pos <= start)) {
        cur.reset();
        cur_seg = seg;
        cur_pos = points[seg].out;
    }
    if (scratch == nullptr && (scratch = (unsigned char*)YEW_MALLOC(CHUNK)) == nullptr) {
        SetProblem("Not enough memory to decompress");
        return false;
    }
    // The last chunk may be shorter than CHUNK.
    const std::int64_t end = std::min(start + CHUNK, size);
    while (cur_pos < end) {
        const std::int64_t j = cur_pos / CHUNK;
        const std::int64_t j_start = j * CHUNK, j_end = std::min(j_start + CHUNK, size);
        // A chunk decoded from its first byte is kept; the part before a restart point is not.
        Slot* s = nullptr;
        // Only a chunk whose first byte is decoded here is kept; a chunk entered part way, after a
        // restart point, goes to scratch and is thrown away.
        if (cur_pos == j_start) {
            s = Take(j);
            if (s == nullptr) {
                SetProblem("Not enough memory to decompress");
                return false;
            }
            // Also clears an older copy of chunk j, which is decoded again and relabelled only
            // when complete.
            s->chunk = -1;
        }
        unsigned char* dst = s ? s->data : scratch;
        std::int64_t at = cur_pos - j_start;
        while (cur_pos < j_end) {
            std::int64_t got = Produce(dst + at, j_end - cur_pos);
            if (got < 0) return false;
            at += got;
        }
        if (s != nullptr) {
            s->chunk = j;
            s->len = j_end - j_start;
            s->used = ++clock;
        }
    }
    return true;
}

std::int64_t ZSourceImpl::Read(std::int64_t off, unsigned char* buf, std::int64_t len) {
    // One lock covers the cache, the clock and the sequential decoder, because all reads share
    // them.
    std::lock_guard<std::mutex> lock(m);
    if (size < 0 || off < 0 || len < 0) return -1;
    // Requests are clipped at size; an offset at or past the end gives 0.
    len = std::max<std::int64_t>(0, std::min(len, size - off));
    std::int64_t done = 0;
    while (done < len) {
        const std::int64_t at = off + done;
        const std::size_t seg = SegmentOf(at);
        const ZPoint& p = points[seg];
        // Spilled segments bypass the cache and are read directly from the temporary file.
        if (p.spill >= 0) {
            const std::int64_t n = std::min(len - done, SegEnd(seg) - at);
            if (!PreadTmp(buf + done, n, p.spill + (at - p.out))) return -1;
            done += n;
            continue;
        }
        // For example, with 64 KiB chunks, offset 70000 is chunk 1 at byte 4464 within it.
        const std::int64_t k = at / CHUNK;
        Slot* s = Find(k);
        if (s == nullptr) {
            if (!Fill(k)) return -1;
            s = Find(k);
            if (s == nullptr) return -1;
        }
        s->used = ++clock;
        const std::int64_t n = std::min(len - done, s->len - (at - k * CHUNK));
        std::memcpy(buf + done, s->data + (at - k * CHUNK), (size_t)n);
        done += n;
    }
    return done;
}

// ---- Public face

ZSource::ZSource(std::unique_ptr<ZSourceImpl> impl) : impl_(std::move(impl)) {}
ZSource::~ZSource() = default;

std::unique_ptr<ZSource> ZSource::Open(int fd, std::int64_t in_size) {
    unsigned char head[16] = {};
    // A failed or empty read gives NONE, so the file is not treated as compressed.
    ssize_t got = in_size > 0 ? pread(fd, head, sizeof head, 0) : 0;
    const ZFormat f = got > 0 ? ZDetect(head, (std::size_t)got) : ZFormat::NONE;
    if (f == ZFormat::NONE) return nullptr;
    auto impl = std::make_unique<ZSourceImpl>();
    impl->fd = fd;
    impl->in_size = in_size;
    impl->format = f;
    switch (f) {
        case ZFormat::GZIP: impl->ops = MakeGzipOps(fd, in_size); break;
        case ZFormat::XZ: impl->ops = MakeXzOps(fd, in_size); break;
        case ZFormat::ZSTD: impl->ops = MakeZstdOps(fd, in_size); break;
        case ZFormat::BZIP2: impl->ops = MakeBzip2Ops(fd, in_size); break;
        default: return nullptr;
    }
    return std::unique_ptr<ZSource>(new ZSource(std::move(impl)));
}

ZFormat ZSource::Format() const { return impl_->format; }
ZSource::ScanResult ZSource::Scan(ZScanSink* sink) { return impl_->Scan(sink); }
std::int64_t ZSource::Size() const { return impl_->size; }
const char* ZSource::Problem() const { return impl_->problem[0] ? impl_->problem : nullptr; }
std::int64_t ZSource::Read(std::int64_t off, void* buf, std::int64_t len) {
    return impl_->Read(off, (unsigned char*)buf, len);
}
std::int64_t ZSource::Points() const { return (std::int64_t)impl_->points.size(); }
std::int64_t ZSource::IndexBytes() const {
    // Counts the vector's reserved capacity as well as every window's bytes.
    std::int64_t n = (std::int64_t)(impl_->points.capacity() * sizeof(ZPoint));
    for (const ZPoint& p : impl_->points) n += p.window_len;
    return n;
}
std::int64_t ZSource::SpilledBytes() const { return impl_->spilled; }

void ZSource::SetLimitsForTest(std::int64_t spill_over, std::int64_t gzip_span, const char* tmpdir) {
    // These are globals, so they apply to scans started after this call.
    test_spill_over = spill_over;
    test_gzip_span = gzip_span;
    test_tmpdir = tmpdir;
}
