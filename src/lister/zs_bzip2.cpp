// bzip2 in the compressed source: a restart point at every block. Blocks start at any bit, found
// by their 48-bit magic number; a block is decoded alone by giving libbz2 a stream made of a
// header, the block's bits moved to a byte boundary, and an end marker whose CRC is the block's
// own (a stream of one block). A magic number that occurs by chance inside a block only makes
// that block's stream fail, and the next magic number is tried. The text of the blocks is kept
// in the temporary file: a jump would otherwise decode a whole block.
#include <algorithm>
#include <bzlib.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "lister/owned.h"
#include "lister/zsource_impl.h"

namespace {

constexpr std::uint64_t BLOCK_MAGIC = 0x314159265359ULL;
constexpr std::uint64_t END_MAGIC = 0x177245385090ULL;
constexpr std::uint64_t MAGIC_MASK = (1ULL << 48) - 1;
constexpr std::int64_t BLOCK_BITS_MAX = 8LL * (2 << 20);   // no block of a valid stream is longer
constexpr int FALSE_MAGIC_TRIES = 4;

// Bits [from, from + n) of the file (n <= 57) as a number, -1 when the file ends first.
std::int64_t BitsAt(int fd, std::int64_t size, std::int64_t from, int n) {
    unsigned char b[9] = {};
    const std::int64_t first = from / 8;
    const std::int64_t last = (from + n - 1) / 8;
    if (last >= size) return -1;
    const std::size_t want = (std::size_t)(last - first + 1);
    ssize_t got;
    do { got = pread(fd, b, want, (off_t)first); } while (got < 0 && errno == EINTR);
    if (got != (ssize_t)want) return -1;
    std::uint64_t v = 0;
    for (std::int64_t i = 0; i <= last - first; i++) v = (v << 8) | b[i];
    const int extra = (int)((last - first + 1) * 8 - (from % 8) - n);
    return (std::int64_t)((v >> extra) & ((1ULL << n) - 1));
}

// A bzip2 stream holding the one block of bits [from, to) of the file, with the block's CRC.
class BlockStream {
public:
    ~BlockStream() { YEW_FREE(data_); }
    bool Make(int fd, std::int64_t size, std::int64_t from, std::int64_t to, int level, std::uint32_t crc) {
        const std::int64_t first = from / 8, last = (to + 7) / 8;
        const std::int64_t nbytes = last - first;
        const std::int64_t out_bytes = 4 + (to - from + 80 + 7) / 8 + 1;
        unsigned char* raw = (unsigned char*)YEW_MALLOC((size_t)nbytes + 1);
        YEW_FREE(data_);
        data_ = (unsigned char*)YEW_MALLOC((size_t)out_bytes);
        if (raw == nullptr || data_ == nullptr) {
            YEW_FREE(raw);
            return false;
        }
        ZInput in(fd, size, first);
        if (!in.Take(raw, (std::size_t)nbytes)) {
            YEW_FREE(raw);
            return false;
        }
        raw[nbytes] = 0;
        std::memcpy(data_, "BZh", 3);
        data_[3] = (unsigned char)('0' + level);
        // The block's bits, shifted to start at a byte.
        const int shift = (int)(from % 8);
        const std::int64_t bits = to - from;
        const std::int64_t whole = bits / 8;
        unsigned char* o = data_ + 4;
        for (std::int64_t i = 0; i < whole; i++)
            o[i] = (unsigned char)((raw[i] << shift) | (shift ? raw[i + 1] >> (8 - shift) : 0));
        len_ = 4 + whole;
        acc_ = 0;
        nacc_ = 0;
        const int rest = (int)(bits % 8);
        if (rest)
            Put((std::uint64_t)(
                    (((raw[whole] << shift) | (shift ? raw[whole + 1] >> (8 - shift) : 0)) & 0xFF) >>
                    (8 - rest)),
                rest);
        YEW_FREE(raw);
        Put(END_MAGIC, 48);
        Put(crc, 32);
        if (nacc_ > 0) Put(0, 8 - nacc_);
        return true;
    }
    const unsigned char* Data() const { return data_; }
    std::int64_t Len() const { return len_; }

private:
    void Put(std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; i--) {
            acc_ = (acc_ << 1) | ((v >> i) & 1);
            if (++nacc_ == 8) {
                data_[len_++] = (unsigned char)acc_;
                acc_ = 0;
                nacc_ = 0;
            }
        }
    }
    unsigned char* data_ = nullptr;
    std::int64_t len_ = 0;
    unsigned acc_ = 0;
    int nacc_ = 0;
};

class Bzip2Decoder final : public ZDecoder {
public:
    ~Bzip2Decoder() override {
        if (ready_) BZ2_bzDecompressEnd(&s_);
    }
    bool Start(int fd, std::int64_t size, const ZPoint& p, const char** why) {
        if (!stream_.Make(fd, size, p.in, p.in_end, p.kind, p.aux)) {
            *why = "Not enough memory to decompress";
            return false;
        }
        std::memset(&s_, 0, sizeof s_);
        if (BZ2_bzDecompressInit(&s_, 0, 0) != BZ_OK) {
            *why = "Not enough memory to decompress";
            return false;
        }
        ready_ = true;
        s_.next_in = (char*)stream_.Data();
        s_.avail_in = (unsigned)stream_.Len();
        return true;
    }
    std::int64_t Get(unsigned char* out, std::int64_t cap, const char** why) override {
        if (ended_) return 0;
        s_.next_out = (char*)out;
        s_.avail_out = (unsigned)std::min<std::int64_t>(cap, 1 << 30);
        while (s_.avail_out > 0) {
            const unsigned before = s_.avail_out + s_.avail_in;
            int r = BZ2_bzDecompress(&s_);
            if (r == BZ_STREAM_END) {
                ended_ = true;
                break;
            }
            if (r != BZ_OK || s_.avail_out + s_.avail_in == before) {
                *why = r == BZ_DATA_ERROR_MAGIC || r == BZ_DATA_ERROR || r == BZ_OK
                           ? "Damaged bzip2 block"
                           : "Not enough memory to decompress";
                const std::int64_t made = (std::int64_t)((unsigned char*)s_.next_out - out);
                if (made > 0) return made;
                return -1;
            }
        }
        return (std::int64_t)((unsigned char*)s_.next_out - out);
    }

private:
    BlockStream stream_;
    bz_stream s_;
    bool ready_ = false, ended_ = false;
};

class Bzip2Ops final : public ZFormatOps {
public:
    Bzip2Ops(int fd, std::int64_t size) : fd_(fd), size_(size) {}

    void Scan(ZScan& z) override {
        char msg[ZMSG_SIZE];
        constexpr std::int64_t BUF = 256 << 10;
        YewPtr<unsigned char> owned((unsigned char*)YEW_MALLOC(BUF));
        unsigned char* buf = owned.get();
        if (buf == nullptr) {
            z.Damage("Not enough memory to decompress");
            return;
        }
        std::int64_t at = 0;   // byte of the next stream's header
        for (int stream = 0;; stream++) {
            unsigned char h[4];
            ZInput in(fd_, size_, at);
            if (at >= size_) return;
            if (!in.Take(h, 4) || std::memcmp(h, "BZh", 3) != 0 || h[3] < '1' || h[3] > '9') {
                // Padding of zeros after the last stream is no damage.
                bool zeros = true;
                in.Seek(at);
                while (zeros && in.Fill()) {
                    for (std::size_t i = 0; i < in.Avail() && zeros; i++) zeros = in.Data()[i] == 0;
                    in.Skip(in.Avail());
                }
                if (!zeros) z.Damage(ZWhere(msg, sizeof msg, "Data that is not bzip2 follows", at));
                return;
            }
            const int level = h[3] - '0';
            std::int64_t bit = (at + 4) * 8;
            std::uint32_t combined = 0;
            for (;;) {
                const std::int64_t magic = BitsAt(fd_, size_, bit, 48);
                if (magic < 0) {
                    z.Damage(ZWhere(msg, sizeof msg, "The compressed data ends early", bit / 8));
                    return;
                }
                if ((std::uint64_t)magic == END_MAGIC) {
                    const std::int64_t crc = BitsAt(fd_, size_, bit + 48, 32);
                    if (crc < 0) {
                        z.Damage(ZWhere(msg, sizeof msg, "The compressed data ends early", bit / 8));
                        return;
                    }
                    if ((std::uint32_t)crc != combined) {
                        z.Damage(ZWhere(msg, sizeof msg, "CRC error in the bzip2 stream ending", bit / 8));
                        return;
                    }
                    at = (bit + 80 + 7) / 8;
                    break;
                }
                if ((std::uint64_t)magic != BLOCK_MAGIC) {
                    z.Damage(ZWhere(msg, sizeof msg, "Damaged bzip2 block", bit / 8));
                    return;
                }
                const std::int64_t crc = BitsAt(fd_, size_, bit + 48, 32);
                if (crc < 0) {
                    z.Damage(ZWhere(msg, sizeof msg, "The compressed data ends early", bit / 8));
                    return;
                }
                std::int64_t end = bit + 80;
                if (!Block(z, buf, BUF, bit, level, (std::uint32_t)crc, &end)) return;
                combined = ((combined << 1) | (combined >> 31)) ^ (std::uint32_t)crc;
                bit = end;
            }
        }
    }

    std::unique_ptr<ZDecoder> Open(const ZPoint& p, const char** why) override {
        auto d = std::make_unique<Bzip2Decoder>();
        if (!d->Start(fd_, size_, p, why)) return nullptr;
        return d;
    }

private:
    // The first bit at or after `from` where a block's or the end's magic number starts, or the
    // file's end in bits when none does.
    std::int64_t NextMagic(std::int64_t from, unsigned char* buf, std::int64_t cap) {
        std::int64_t byte = from / 8;
        while (byte < size_) {
            const std::int64_t n = std::min(cap, size_ - byte);
            ZInput in(fd_, size_, byte);
            if (!in.Take(buf, (std::size_t)n)) return size_ * 8;
            std::uint64_t w = 0;
            // w holds the 64 bits from byte i (zeros past the end).
            for (std::int64_t k = 0; k < 8; k++) w = (w << 8) | (k < n ? buf[k] : 0);
            for (std::int64_t i = 0; i < n; i++) {
                for (int s = 0; s < 8; s++) {
                    const std::uint64_t v = (w >> (16 - s)) & MAGIC_MASK;
                    if ((v == BLOCK_MAGIC || v == END_MAGIC)) {
                        const std::int64_t pos = (byte + i) * 8 + s;
                        if (pos >= from && pos + 48 <= (byte + n) * 8) return pos;
                    }
                }
                w = (w << 8) | (i + 8 < n ? buf[i + 8] : 0);
            }
            // The last 7 bytes were looked at with zeros after them: look again from there.
            if (byte + n >= size_) break;
            byte += std::max<std::int64_t>(1, n - 7);
        }
        return size_ * 8;
    }

    // Decodes the block at bit `bit` into the scan; *end gets the bit after it. False when the
    // data ends here.
    bool Block(ZScan& z, unsigned char* buf, std::int64_t cap, std::int64_t bit, int level, std::uint32_t crc,
               std::int64_t* end) {
        char msg[ZMSG_SIZE];
        std::int64_t to = bit + 80;
        const char* why = nullptr;
        for (int tries = 0; tries < FALSE_MAGIC_TRIES; tries++) {
            to = NextMagic(to, buf, cap);
            if (to - bit > BLOCK_BITS_MAX) break;
            ZPoint p;
            p.in = bit;
            p.in_end = to;
            p.aux = crc;
            p.kind = level;
            Bzip2Decoder d;
            if (!d.Start(fd_, size_, p, &why)) break;
            std::int64_t n = d.Get(buf, cap, &why);
            if (n < 0) {
                // Cut at a magic number inside the block, or damaged: try the next magic number.
                if (to >= size_ * 8) break;
                to += 48;
                continue;
            }
            // The block decodes: it is a restart point. Decoding a block again takes tens of
            // milliseconds (the whole block before its first byte), so its text goes to the
            // temporary file, read back at once.
            if (!z.Point(p, -1, true)) return false;
            for (;;) {
                z.InDone(to / 8);
                if (n > 0 && !z.Data(buf, (std::size_t)n)) return false;
                if (n < 0 || why != nullptr) {
                    z.Damage(ZWhere(msg, sizeof msg, why ? why : "Damaged bzip2 block", bit / 8));
                    return false;
                }
                if (n == 0) break;
                n = d.Get(buf, cap, &why);
            }
            *end = to;
            return true;
        }
        z.Damage(ZWhere(msg, sizeof msg, why ? why : "Damaged bzip2 block", bit / 8));
        return false;
    }

    int fd_;
    std::int64_t size_;
};

}   // namespace

std::unique_ptr<ZFormatOps> MakeBzip2Ops(int fd, std::int64_t size) {
    return std::make_unique<Bzip2Ops>(fd, size);
}
