// Compressed test data made with the libraries themselves: gzip members, xz streams and blocks,
// zstd frames (with and without their length), bzip2 streams of small blocks.
#pragma once
#include <bzlib.h>
#include <cstdint>
#include <cstdlib>
#include <lzma.h>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

namespace zfix {

// Lines of words of varied length, a few tabs and CR LF pairs: text that compresses into many
// deflate blocks and is not the same from one place to another.
inline std::string Text(std::size_t bytes, unsigned seed = 1) {
    static const char* words[] = {"alpha", "beta",  "gamma",  "delta", "epsilon", "zeta", "eta",     "theta",
                                  "iota",  "kappa", "lambda", "mu",    "\t",      "xi",   "omicron", "pi"};
    std::mt19937 rng(seed);
    std::string s;
    std::int64_t line = 0;
    while (s.size() < bytes) {
        s += std::to_string(line++) + ":";
        const int n = (int)(rng() % 12);
        for (int i = 0; i < n; i++) {
            s += ' ';
            s += words[rng() % 16];
            if (rng() % 7 == 0) s += std::to_string(rng());
        }
        s += rng() % 5 == 0 ? "\r\n" : "\n";
    }
    s.resize(bytes);
    return s;
}

inline std::string Gzip(const std::string& in, int level = 6) {
    z_stream s{};
    if (deflateInit2(&s, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip");
    std::string out(deflateBound(&s, in.size()) + 64, '\0');
    s.next_in = (Bytef*)in.data();
    s.avail_in = (uInt)in.size();
    s.next_out = (Bytef*)out.data();
    s.avail_out = (uInt)out.size();
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("gzip");
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// One stream; blocks of block_size bytes (0: one block).
inline std::string Xz(const std::string& in, std::uint64_t block_size = 0) {
    lzma_stream s = LZMA_STREAM_INIT;
    lzma_mt mt{};
    mt.threads = 1;
    mt.block_size = block_size;
    mt.preset = 1;
    mt.check = LZMA_CHECK_CRC64;
    lzma_ret r = block_size ? lzma_stream_encoder_mt(&s, &mt) : lzma_easy_encoder(&s, 1, LZMA_CHECK_CRC64);
    if (r != LZMA_OK) throw std::runtime_error("xz");
    std::string out(lzma_stream_buffer_bound(in.size()) + 1024, '\0');
    s.next_in = (const uint8_t*)in.data();
    s.avail_in = in.size();
    s.next_out = (uint8_t*)out.data();
    s.avail_out = out.size();
    while ((r = lzma_code(&s, LZMA_FINISH)) == LZMA_OK) {}
    if (r != LZMA_STREAM_END) throw std::runtime_error("xz");
    out.resize(s.total_out);
    lzma_end(&s);
    return out;
}

// One frame, its length in the header unless `unknown_size`.
inline std::string Zstd(const std::string& in, bool unknown_size = false) {
    std::string out(ZSTD_compressBound(in.size()), '\0');
    if (!unknown_size) {
        size_t n = ZSTD_compress(out.data(), out.size(), in.data(), in.size(), 3);
        if (ZSTD_isError(n)) throw std::runtime_error("zstd");
        out.resize(n);
        return out;
    }
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_inBuffer i = {in.data(), in.size(), 0};
    ZSTD_outBuffer o = {out.data(), out.size(), 0};
    size_t left;
    do { left = ZSTD_compressStream2(c, &o, &i, ZSTD_e_end); } while (left != 0 && !ZSTD_isError(left));
    ZSTD_freeCCtx(c);
    out.resize(o.pos);
    return out;
}

inline std::string ZstdSkippable(std::size_t n) {
    std::string s("\x50\x2A\x4D\x18", 4);
    for (int i = 0; i < 4; i++) s += (char)((n >> (8 * i)) & 0xFF);
    return s + std::string(n, 'S');
}

inline std::string Bzip2(const std::string& in, int level = 1) {
    unsigned n = (unsigned)(in.size() + in.size() / 50 + 1024);
    std::string out(n, '\0');
    if (BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char*>(in.data()), (unsigned)in.size(), level, 0,
                                 0) != BZ_OK)
        throw std::runtime_error("bzip2");
    out.resize(n);
    return out;
}

// A temporary file holding `bytes`, removed with the object.
struct TempFile {
    std::string path;
    int fd = -1;
    explicit TempFile(const std::string& bytes) {
        char tmpl[] = "/tmp/test_zsource_XXXXXX";
        fd = mkstemp(tmpl);
        if (fd < 0) throw std::runtime_error("mkstemp");
        path = tmpl;
        if (write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) throw std::runtime_error("write");
    }
    ~TempFile() {
        close(fd);
        unlink(path.c_str());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

}   // namespace zfix
