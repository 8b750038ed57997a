// gzip in the compressed source: members one after another, each a raw deflate stream; restart
// points at deflate block boundaries every few MiB with the 32 KiB window before them (stored
// compressed) and the bits of the last byte still to read, and at every member's start.
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "common/yewalloc.h"
#include "lister/zsource_impl.h"

namespace {

constexpr unsigned WINDOW = 32768;   // deflate's largest distance

enum HeaderResult { HDR_OK, HDR_NONE, HDR_BAD };

// Reads a member's header at the input's position, leaving it after the header. HDR_NONE when the
// file ends there or another format follows (in->Pos() unchanged), HDR_BAD when the header is
// cut or malformed.
HeaderResult ReadHeader(ZInput* in) {
    const std::int64_t at = in->Pos();
    unsigned char h[10];
    if (!in->Take(h, 2)) {
        in->Seek(at);
        return HDR_NONE;
    }
    if (h[0] != 0x1F || h[1] != 0x8B) {
        in->Seek(at);
        return HDR_NONE;
    }
    if (!in->Take(h + 2, 8) || h[2] != 8 || (h[3] & 0xE0) != 0) return HDR_BAD;
    const int flags = h[3];
    if (flags & 4) {   // extra field
        unsigned char x[2];
        if (!in->Take(x, 2)) return HDR_BAD;
        std::size_t n = x[0] | (x[1] << 8);
        while (n > 0) {
            if (!in->Fill()) return HDR_BAD;
            const std::size_t k = std::min(n, in->Avail());
            in->Skip(k);
            n -= k;
        }
    }
    for (int bit : {8, 16}) {   // name, comment: zero-terminated
        if (!(flags & bit)) continue;
        for (;;) {
            if (!in->Fill()) return HDR_BAD;
            const void* z = std::memchr(in->Data(), 0, in->Avail());
            if (z != nullptr) {
                in->Skip((std::size_t)((const unsigned char*)z - in->Data()) + 1);
                break;
            }
            in->Skip(in->Avail());
        }
    }
    if (flags & 2) {   // header CRC
        unsigned char c[2];
        if (!in->Take(c, 2)) return HDR_BAD;
    }
    return HDR_OK;
}

// True when only zero bytes remain (padding some tools add after the last member).
bool OnlyZeros(ZInput* in) {
    while (in->Fill()) {
        for (std::size_t i = 0; i < in->Avail(); i++)
            if (in->Data()[i] != 0) return false;
        in->Skip(in->Avail());
    }
    return true;
}

class GzipDecoder final : public ZDecoder {
public:
    GzipDecoder(int fd, std::int64_t size, const ZPoint& p) : in_(fd, size, p.in) {}
    ~GzipDecoder() override {
        if (ready_) inflateEnd(&s_);
    }
    bool Start(const ZPoint& p, int fd, const char** why) {
        std::memset(&s_, 0, sizeof s_);
        if (inflateInit2(&s_, -15) != Z_OK) {
            *why = "Not enough memory to decompress";
            return false;
        }
        ready_ = true;
        if (p.aux != 0) {
            unsigned char b;
            ZInput one(fd, in_.Size(), p.in - 1);
            if (!one.Take(&b, 1)) {
                *why = "The compressed file changed while it was viewed";
                return false;
            }
            inflatePrime(&s_, (int)p.aux, b >> (8 - p.aux));
        }
        if (p.window_raw > 0) {
            unsigned char* w = (unsigned char*)YEW_MALLOC(WINDOW);
            uLongf n = WINDOW;
            bool ok = w != nullptr && uncompress(w, &n, p.window, p.window_len) == Z_OK &&
                      n == p.window_raw && inflateSetDictionary(&s_, w, (uInt)n) == Z_OK;
            YEW_FREE(w);
            if (!ok) {
                *why = "A restart point of the compressed file is damaged";
                return false;
            }
        }
        return true;
    }
    std::int64_t Get(unsigned char* out, std::int64_t cap, const char** why) override {
        if (ended_) return 0;
        s_.next_out = out;
        s_.avail_out = (uInt)std::min<std::int64_t>(cap, 1 << 30);
        while (s_.avail_out > 0) {
            if (!in_.Fill()) break;
            s_.next_in = (Bytef*)in_.Data();
            s_.avail_in = (uInt)in_.Avail();
            int ret = inflate(&s_, Z_NO_FLUSH);
            in_.Skip(in_.Avail() - s_.avail_in);
            if (ret == Z_STREAM_END) {
                ended_ = true;
                break;
            }
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                *why = s_.msg ? s_.msg : "Damaged compressed data";
                if (s_.next_out != out) break;   // the bytes before the error first
                return -1;
            }
        }
        return (std::int64_t)(s_.next_out - out);
    }

private:
    ZInput in_;
    z_stream s_;
    bool ready_ = false, ended_ = false;
};

class GzipOps final : public ZFormatOps {
public:
    GzipOps(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    void Scan(ZScan& z) override {
        ZInput in(fd_, size_, 0);
        unsigned char* win = (unsigned char*)YEW_MALLOC(WINDOW);
        unsigned char* packed = (unsigned char*)YEW_MALLOC(compressBound(WINDOW));
        z_stream s;
        std::memset(&s, 0, sizeof s);
        if (win == nullptr || packed == nullptr || inflateInit2(&s, -15) != Z_OK) {
            YEW_FREE(win);
            YEW_FREE(packed);
            z.Damage("Not enough memory to decompress");
            return;
        }
        char msg[ZMSG_SIZE];
        for (int member = 0;; member++) {
            const std::int64_t hdr_at = in.Pos();
            HeaderResult h = ReadHeader(&in);
            if (h == HDR_NONE) {
                if (!in.AtEnd() && !OnlyZeros(&in))
                    z.Damage(ZWhere(msg, sizeof msg, "Data that is not gzip follows", hdr_at));
                break;
            }
            if (h == HDR_BAD) {
                z.Damage(ZWhere(msg, sizeof msg, "Damaged gzip header", hdr_at));
                break;
            }
            inflateReset(&s);
            if (!z.Point(ZPoint{.in = in.Pos()}, -1, false)) break;
            if (!Member(z, in, s, win, packed)) break;
        }
        inflateEnd(&s);
        YEW_FREE(win);
        YEW_FREE(packed);
    }

    std::unique_ptr<ZDecoder> Open(const ZPoint& p, const char** why) override {
        auto d = std::make_unique<GzipDecoder>(fd_, size_, p);
        if (!d->Start(p, fd_, why)) return nullptr;
        return d;
    }

private:
    // Decodes one member after its header, the window buffer used as a ring; false when the
    // data ends here (damage, or the reader stopped).
    bool Member(ZScan& z, ZInput& in, z_stream& s, unsigned char* win, unsigned char* packed) {
        char msg[ZMSG_SIZE];
        std::uint32_t crc = crc32(0, nullptr, 0);
        std::uint64_t total = 0;   // bytes of the member
        unsigned have = 0;         // bytes in the ring
        std::int64_t last = z.Out();
        for (;;) {
            if (!in.Fill()) {
                z.Damage(ZWhere(msg, sizeof msg,
                                in.Failed() ? "Read error" : "The compressed data ends early", in.Pos()));
                return false;
            }
            s.next_in = (Bytef*)in.Data();
            s.avail_in = (uInt)in.Avail();
            s.next_out = win + have;
            s.avail_out = WINDOW - have;
            int ret = inflate(&s, Z_BLOCK);
            const unsigned made = WINDOW - have - s.avail_out;
            in.Skip(in.Avail() - s.avail_in);
            z.InDone(in.Pos());
            if (made > 0) {
                crc = crc32(crc, win + have, made);
                if (!z.Data(win + have, made)) return false;
                have = (have + made) % WINDOW;
                total += made;
            }
            if (ret == Z_STREAM_END) break;
            if (ret != Z_OK && ret != Z_BUF_ERROR) {
                std::snprintf(msg, sizeof msg, "Damaged compressed data at byte %lld (%s)",
                              (long long)in.Pos(), s.msg ? s.msg : "inflate failed");
                z.Damage(msg);
                return false;
            }
            // At a block boundary that is not the last block, a long way after the last point.
            if ((s.data_type & 128) && !(s.data_type & 64) && z.Out() - last >= z.GzipSpan()) {
                ZPoint p;
                p.in = in.Pos();
                p.aux = (std::uint32_t)(s.data_type & 7);
                const unsigned n = total >= WINDOW ? WINDOW : (unsigned)total;
                // The ring in order: the oldest bytes start at `have` once it is full.
                unsigned char* flat = (unsigned char*)YEW_MALLOC(WINDOW);
                if (flat != nullptr) {
                    if (total >= WINDOW) {
                        std::memcpy(flat, win + have, WINDOW - have);
                        std::memcpy(flat + (WINDOW - have), win, have);
                    } else {
                        std::memcpy(flat, win, n);
                    }
                    uLongf plen = compressBound(WINDOW);
                    if (compress2(packed, &plen, flat, n, 1) == Z_OK) {
                        p.window = (unsigned char*)YEW_MALLOC(plen);
                        if (p.window != nullptr) {
                            std::memcpy(p.window, packed, plen);
                            p.window_len = (std::uint32_t)plen;
                            p.window_raw = n;
                        }
                    }
                    YEW_FREE(flat);
                }
                // Without memory for the window there is no point here: a later one will do.
                if (p.window != nullptr) {
                    if (!z.Point(p, -1, false)) return false;
                    last = z.Out();
                }
            }
        }
        unsigned char t[8];
        if (!in.Take(t, 8)) {
            z.Damage(ZWhere(msg, sizeof msg, "The compressed data ends early", in.Pos()));
            return false;
        }
        const std::uint32_t want_crc = t[0] | (t[1] << 8) | (t[2] << 16) | ((std::uint32_t)t[3] << 24);
        const std::uint32_t want_len = t[4] | (t[5] << 8) | (t[6] << 16) | ((std::uint32_t)t[7] << 24);
        if (want_crc != crc || want_len != (std::uint32_t)total) {
            z.Damage(ZWhere(msg, sizeof msg, "CRC error in the gzip data ending", in.Pos()));
            return false;
        }
        return true;
    }

    int fd_;
    std::int64_t size_;
};

}   // namespace

std::unique_ptr<ZFormatOps> MakeGzipOps(int fd, std::int64_t size) {
    return std::make_unique<GzipOps>(fd, size);
}
