// zstd in the compressed source: a restart point at every frame (skippable frames are passed
// over); a frame's length, when its header gives it, decides at once whether it goes to the
// temporary file.
#include <algorithm>
#include <cstring>
#include <zstd.h>

#include "lister/owned.h"
#include "lister/zsource_impl.h"

namespace {

// Reads four bytes as a little-endian 32-bit value; the top byte is cast to unsigned before its
// shift by 24 so its high bit never lands in a signed int. For example, bytes 01 02 03 04 give
// 0x04030201.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((std::uint32_t)p[3] << 24);
}

class ZstdDecoder final : public ZDecoder {
public:
    ZstdDecoder(int fd, std::int64_t size, std::int64_t at) : in_(fd, size, at) {}
    ~ZstdDecoder() override { ZSTD_freeDCtx(d_); }
    // Must succeed before Get is called, since Get uses d_ without checking it; on failure why
    // gets the message.
    bool Start(const char** why) {
        d_ = ZSTD_createDCtx();
        if (d_ == nullptr) *why = "Not enough memory to decompress";
        return d_ != nullptr;
    }
    // Decodes up to the end of the frame: it stops there, so the next frame's start is known.
    std::int64_t Get(unsigned char* out, std::int64_t cap, const char** why) override {
        // Once the frame has ended, each further call gives 0, which the caller reads as the end
        // of this frame.
        if (ended_) return 0;
        ZSTD_outBuffer o = {out, (size_t)cap, 0};
        while (o.pos < o.size) {
            if (!in_.Fill()) {
                // Input ran out after some output: those bytes are returned now, and the next
                // call, with nothing left to fill, reports the error.
                if (o.pos > 0) break;
                *why = in_.Failed() ? "Read error" : "The compressed data ends early";
                return -1;
            }
            ZSTD_inBuffer i = {in_.Data(), in_.Avail(), 0};
            size_t r = ZSTD_decompressStream(d_, &o, &i);
            // Only the consumed input is skipped, so Pos() is the byte after what zstd has taken;
            // at the end of a frame that is the next frame's first byte.
            in_.Skip(i.pos);
            if (ZSTD_isError(r)) {
                *why = ZSTD_getErrorName(r);
                // The count is returned with why still set; Scan treats a non-null why as damage
                // even when bytes came back.
                if (o.pos > 0) break;   // the bytes before the error first
                return -1;
            }
            // A return of 0 means the frame is fully decoded and flushed; stopping here keeps the
            // input position exactly at the frame's end.
            if (r == 0) {
                ended_ = true;
                break;
            }
        }
        return (std::int64_t)o.pos;
    }
    bool Ended() const { return ended_; }
    std::int64_t Pos() const { return in_.Pos(); }

private:
    ZInput in_;
    ZSTD_DCtx* d_ = nullptr;
    bool ended_ = false;
};

class ZstdOps final : public ZFormatOps {
public:
    ZstdOps(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    void Scan(ZScan& z) override {
        char msg[ZMSG_SIZE];
        constexpr std::int64_t BUF = 128 << 10;
        YewPtr<unsigned char> owned((unsigned char*)YEW_MALLOC(BUF));
        unsigned char* buf = owned.get();
        if (buf == nullptr) {
            z.Damage("Not enough memory to decompress");
            return;
        }
        std::int64_t at = 0;
        while (at < size_) {
            // Zeroed because near the end of the file fewer than 18 bytes may be read, and only
            // got of them are valid.
            unsigned char h[18] = {};   // the longest frame header
            ZInput in(fd_, size_, at);
            const std::size_t got = std::min<std::int64_t>(sizeof h, size_ - at);
            if (!in.Take(h, got)) {
                z.Damage(ZWhere(msg, sizeof msg, "Read error", at));
                return;
            }
            const std::uint32_t magic = got >= 4 ? Le32(h) : 0;
            // A skippable frame is 4 magic bytes, a 4-byte little-endian length, then that many
            // bytes. For example, a length of 16 moves at forward by 24.
            if ((magic & ZSTD_MAGIC_SKIPPABLE_MASK) == ZSTD_MAGIC_SKIPPABLE_START) {
                if (got < 8 || at + 8 + (std::int64_t)Le32(h + 4) > size_) {
                    z.Damage(ZWhere(msg, sizeof msg, "The compressed data ends early", at));
                    return;
                }
                at += 8 + (std::int64_t)Le32(h + 4);
                continue;
            }
            if (magic != ZSTD_MAGICNUMBER) {
                z.Damage(ZWhere(msg, sizeof msg, "Data that is not zstd follows", at));
                return;
            }
            // Sizes above 2^62, unknown sizes and header errors all become -1, so the cast to
            // int64 never overflows and the pipeline treats the frame as of unknown length.
            const unsigned long long cs = ZSTD_getFrameContentSize(h, got);
            const std::int64_t expected =
                cs == ZSTD_CONTENTSIZE_UNKNOWN || cs == ZSTD_CONTENTSIZE_ERROR || cs > (1ULL << 62)
                    ? -1
                    : (std::int64_t)cs;
            ZPoint p;
            p.in = at;
            // Each frame is a restart point at its compressed offset; a false return means the
            // reading side has stopped.
            if (!z.Point(p, expected, true)) return;
            ZstdDecoder d(fd_, size_, at);
            const char* why = nullptr;
            if (!d.Start(&why)) {
                z.Damage(why);
                return;
            }
            for (;;) {
                std::int64_t n = d.Get(buf, BUF, &why);
                // Input progress is reported before the bytes are handed over, so the sink's
                // progress figure covers them.
                z.InDone(d.Pos());
                if (n > 0 && !z.Data(buf, (std::size_t)n)) return;
                // Checking why as well catches an error that came after some bytes were returned.
                if (n < 0 || why != nullptr) {
                    std::snprintf(msg, sizeof msg, "%s at byte %lld", why ? why : "Damaged compressed data",
                                  (long long)d.Pos());
                    z.Damage(msg);
                    return;
                }
                if (d.Ended()) break;
            }
            // The next frame, skippable or not, starts where this frame's decoder stopped
            // consuming input.
            at = d.Pos();
        }
    }

    // Decoding restarts at the frame start p.in, so no window or other state from earlier frames
    // is needed.
    std::unique_ptr<ZDecoder> Open(const ZPoint& p, const char** why) override {
        auto d = std::make_unique<ZstdDecoder>(fd_, size_, p.in);
        if (!d->Start(why)) return nullptr;
        return d;
    }

private:
    int fd_;
    std::int64_t size_;
};

}   // namespace

std::unique_ptr<ZFormatOps> MakeZstdOps(int fd, std::int64_t size) {
    return std::make_unique<ZstdOps>(fd, size);
}
