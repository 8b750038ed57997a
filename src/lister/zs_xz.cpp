// xz in the compressed source: a restart point at every block, found through the index at the
// end of each stream. A file whose index cannot be read (cut short, damaged) is decoded as one
// stream from its start, as one segment.
#include <algorithm>
#include <cstring>
#include <lzma.h>

#include "lister/owned.h"
#include "lister/zsource_impl.h"

namespace {

// ZPoint::kind: 0 for a block decoded alone, this for the whole file's streams from its start.
constexpr int KIND_STREAM = 1;

const char* LzmaWhy(lzma_ret r) {
    switch (r) {
        case LZMA_MEM_ERROR: return "Not enough memory to decompress";
        case LZMA_MEMLIMIT_ERROR: return "Not enough memory to decompress";
        case LZMA_FORMAT_ERROR: return "Not xz data";
        case LZMA_OPTIONS_ERROR: return "Unsupported xz options";
        case LZMA_DATA_ERROR: return "Damaged compressed data";
        case LZMA_BUF_ERROR: return "The compressed data ends early";
        default: return "Damaged compressed data";
    }
}

class XzDecoder final : public ZDecoder {
public:
    XzDecoder(int fd, std::int64_t size, std::int64_t at) : in_(fd, size, at) {}
    ~XzDecoder() override { lzma_end(&s_); }

    // A decoder of the block at p.in. False with *why on failure.
    bool StartBlock(const ZPoint& p, const char** why) {
        unsigned char hdr[LZMA_BLOCK_HEADER_SIZE_MAX];
        if (!in_.Take(hdr, 1) || hdr[0] == 0) {
            *why = "Damaged xz block header";
            return false;
        }
        lzma_filter filters[LZMA_FILTERS_MAX + 1];
        lzma_block& b = block_;
        std::memset(&b, 0, sizeof b);
        b.version = 1;
        b.check = (lzma_check)p.aux;
        b.filters = filters;
        b.header_size = lzma_block_header_size_decode(hdr[0]);
        if (!in_.Take(hdr + 1, b.header_size - 1) || lzma_block_header_decode(&b, nullptr, hdr) != LZMA_OK) {
            *why = "Damaged xz block header";
            return false;
        }
        lzma_ret r = lzma_block_compressed_size(&b, (lzma_vli)p.in_end);
        if (r == LZMA_OK) r = lzma_block_decoder(&s_, &b);
        lzma_filters_free(filters, nullptr);
        b.filters = nullptr;   // read only while the decoder starts
        if (r != LZMA_OK) {
            *why = LzmaWhy(r);
            return false;
        }
        return true;
    }
    bool StartStream(const char** why) {
        lzma_ret r = lzma_stream_decoder(&s_, UINT64_MAX, LZMA_CONCATENATED);
        if (r != LZMA_OK) *why = LzmaWhy(r);
        return r == LZMA_OK;
    }

    std::int64_t Get(unsigned char* out, std::int64_t cap, const char** why) override {
        if (ended_) return 0;
        s_.next_out = out;
        s_.avail_out = (size_t)cap;
        while (s_.avail_out > 0) {
            lzma_action act = LZMA_RUN;
            if (s_.avail_in == 0) {
                if (in_.Fill()) {
                    s_.next_in = in_.Data();
                    s_.avail_in = in_.Avail();
                    in_.Skip(in_.Avail());
                } else {
                    act = LZMA_FINISH;
                }
            }
            lzma_ret r = lzma_code(&s_, act);
            if (r == LZMA_STREAM_END) {
                ended_ = true;
                break;
            }
            if (r != LZMA_OK) {
                *why = LzmaWhy(r);
                if (s_.next_out != out) break;   // the bytes before the error first
                return -1;
            }
        }
        return (std::int64_t)(s_.next_out - out);
    }
    // Compressed bytes taken so far, from where the decoder started.
    std::int64_t Taken() const { return (std::int64_t)s_.total_in; }

private:
    ZInput in_;
    lzma_stream s_ = LZMA_STREAM_INIT;
    lzma_block block_;   // the block decoder keeps using it
    bool ended_ = false;
};

class XzOps final : public ZFormatOps {
public:
    XzOps(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    void Scan(ZScan& z) override {
        lzma_index* idx = ReadIndex();
        if (idx != nullptr) {
            ScanBlocks(z, idx);
            lzma_index_end(idx, nullptr);
            return;
        }
        // No index: the whole file as one stream, of unknown length.
        ZPoint p;
        p.kind = KIND_STREAM;
        if (!z.Point(p, -1, true)) return;
        XzDecoder d(fd_, size_, 0);
        const char* why = nullptr;
        if (!d.StartStream(&why)) {
            z.Damage(why);
            return;
        }
        Pump(z, d, 0);
    }

    std::unique_ptr<ZDecoder> Open(const ZPoint& p, const char** why) override {
        auto d = std::make_unique<XzDecoder>(fd_, size_, p.in);
        bool ok = p.kind == KIND_STREAM ? d->StartStream(why) : d->StartBlock(p, why);
        if (!ok) return nullptr;
        return d;
    }

private:
    // The index of every stream of the file, or null when it cannot be read.
    lzma_index* ReadIndex() {
        lzma_stream s = LZMA_STREAM_INIT;
        lzma_index* idx = nullptr;
        if (lzma_file_info_decoder(&s, &idx, UINT64_MAX, (uint64_t)size_) != LZMA_OK) return nullptr;
        ZInput in(fd_, size_, 0);
        lzma_ret r = LZMA_OK;
        for (;;) {
            lzma_action act = LZMA_RUN;
            if (s.avail_in == 0) {
                if (in.Fill()) {
                    s.next_in = in.Data();
                    s.avail_in = in.Avail();
                    in.Skip(in.Avail());
                } else {
                    act = LZMA_FINISH;
                }
            }
            r = lzma_code(&s, act);
            if (r == LZMA_SEEK_NEEDED) {
                in.Seek((std::int64_t)s.seek_pos);
                s.avail_in = 0;
                continue;
            }
            if (r != LZMA_OK) break;
        }
        lzma_end(&s);
        if (r != LZMA_STREAM_END) return nullptr;
        return idx;
    }

    // Decodes each block in turn, a restart point at each.
    void ScanBlocks(ZScan& z, lzma_index* idx) {
        char msg[ZMSG_SIZE];
        lzma_index_iter it;
        lzma_index_iter_init(&it, idx);
        while (!lzma_index_iter_next(&it, LZMA_INDEX_ITER_NONEMPTY_BLOCK)) {
            ZPoint p;
            p.in = (std::int64_t)it.block.compressed_file_offset;
            p.in_end = (std::int64_t)it.block.unpadded_size;
            p.aux = (std::uint32_t)it.stream.flags->check;
            const std::int64_t usize = (std::int64_t)it.block.uncompressed_size;
            if ((std::int64_t)it.block.uncompressed_file_offset != z.Out()) {
                z.Damage(ZWhere(msg, sizeof msg, "Damaged xz index", p.in));
                return;
            }
            if (!z.Point(p, usize, true)) return;
            XzDecoder d(fd_, size_, p.in);
            const char* why = nullptr;
            if (!d.StartBlock(p, &why)) {
                z.Damage(ZWhere(msg, sizeof msg, why, p.in));
                return;
            }
            const std::int64_t before = z.Out();
            if (!Pump(z, d, p.in)) return;
            if (z.Out() - before != usize) {
                z.Damage(ZWhere(msg, sizeof msg, "Damaged xz block", p.in));
                return;
            }
        }
    }

    // Decodes to the end of what d decodes; false when the data ended early or the reader stopped.
    bool Pump(ZScan& z, XzDecoder& d, std::int64_t from) {
        constexpr std::int64_t BUF = 64 << 10;
        YewPtr<unsigned char> owned((unsigned char*)YEW_MALLOC(BUF));
        unsigned char* buf = owned.get();
        char msg[ZMSG_SIZE];
        if (buf == nullptr) {
            z.Damage("Not enough memory to decompress");
            return false;
        }
        for (;;) {
            const char* why = nullptr;
            std::int64_t n = d.Get(buf, BUF, &why);
            z.InDone(from + d.Taken());
            if (n > 0 && !z.Data(buf, (std::size_t)n)) return false;
            if (why != nullptr || n < 0) {
                std::snprintf(msg, sizeof msg, "%s at byte %lld", why ? why : "Damaged compressed data",
                              (long long)(from + d.Taken()));
                z.Damage(msg);
                return false;
            }
            if (n == 0) return true;
        }
    }

    int fd_;
    std::int64_t size_;
};

}   // namespace

std::unique_ptr<ZFormatOps> MakeXzOps(int fd, std::int64_t size) { return std::make_unique<XzOps>(fd, size); }
