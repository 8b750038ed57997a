// Internals of the compressed source shared by its formats: restart points, the decoders that
// start at them, the first pass's output, and buffered reading of the compressed file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>

#include "lister/zsource.h"

// Where decoding can start again: the segment from `out` up to the next point's `out`.
struct ZPoint {
    std::int64_t out = 0;              // first decompressed byte of the segment
    std::int64_t in = 0;               // where its compressed data starts (a bit position for bzip2)
    std::int64_t in_end = 0;           // bzip2: the bit after the block; xz: the block's unpadded size
    std::int64_t spill = -1;           // the segment's offset in the temporary file, -1: decoded again
    std::uint32_t aux = 0;             // gzip: bits of the byte before `in`; bzip2: block CRC; xz: check
    int kind = 0;                      // bzip2: block size level; xz: 0 one block, 1 the whole stream
    unsigned char* window = nullptr;   // gzip: the bytes before `out`, compressed (freed with the index)
    std::uint32_t window_len = 0;      // its compressed bytes
    std::uint32_t window_raw = 0;      // its bytes once uncompressed
};

// Decodes one segment from its restart point.
class ZDecoder {
public:
    virtual ~ZDecoder() = default;
    // The next bytes of the segment, at most cap, into out: the bytes given, 0 at the end of the
    // compressed data, -1 on an error (*why set).
    virtual std::int64_t Get(unsigned char* out, std::int64_t cap, const char** why) = 0;
};

// The first pass's output: what the format's scan reports as it decodes the whole stream.
class ZScan {
public:
    virtual ~ZScan() = default;
    // A segment starts at the current output offset (p.out is set here). `expected` is its length
    // when the format knows it, else -1; `may_spill`: it may go to the temporary file when it is
    // long (or of unknown length). False: stop.
    virtual bool Point(ZPoint p, std::int64_t expected, bool may_spill) = 0;
    // Decompressed bytes in order. False: stop (the reader stopped or failed).
    virtual bool Data(const unsigned char* p, std::size_t n) = 0;
    // Compressed bytes read so far.
    virtual void InDone(std::int64_t in) = 0;
    // The data ends here: damage, truncation, data after the stream. The text says where and why.
    virtual void Damage(const char* why) = 0;
    // Decompressed bytes so far.
    virtual std::int64_t Out() const = 0;
    // Bytes between gzip restart points.
    virtual std::int64_t GzipSpan() const = 0;
};

// One format: the first pass and decoders at restart points. The compressed file is fd, of size bytes.
class ZFormatOps {
public:
    virtual ~ZFormatOps() = default;
    virtual void Scan(ZScan& z) = 0;
    // A decoder of the segment of p; null when it cannot start (*why set).
    virtual std::unique_ptr<ZDecoder> Open(const ZPoint& p, const char** why) = 0;
};

std::unique_ptr<ZFormatOps> MakeGzipOps(int fd, std::int64_t size);
std::unique_ptr<ZFormatOps> MakeXzOps(int fd, std::int64_t size);
std::unique_ptr<ZFormatOps> MakeZstdOps(int fd, std::int64_t size);
std::unique_ptr<ZFormatOps> MakeBzip2Ops(int fd, std::int64_t size);

// Sequential reading of the compressed file through a buffer, with pread (the file position is
// left alone).
class ZInput {
public:
    ZInput(int fd, std::int64_t size, std::int64_t pos);
    ~ZInput();
    ZInput(const ZInput&) = delete;
    ZInput& operator=(const ZInput&) = delete;
    // Makes bytes available when none are: false at the end of the file or on an error.
    bool Fill();
    const unsigned char* Data() const { return buf_ + at_; }
    std::size_t Avail() const { return len_ - at_; }
    void Skip(std::size_t n) { at_ += n; }
    std::int64_t Pos() const { return base_ + (std::int64_t)at_; }
    std::int64_t Size() const { return size_; }
    bool AtEnd() const { return Pos() >= size_; }
    void Seek(std::int64_t pos);
    // Copies n bytes: false when the file ends first.
    bool Take(void* dst, std::size_t n);
    // A read of the file failed (not its end).
    bool Failed() const { return failed_; }

private:
    int fd_;
    std::int64_t size_;
    std::int64_t base_;   // file offset of buf_[0]
    unsigned char* buf_;
    std::size_t len_ = 0, at_ = 0;
    bool failed_ = false;
};

// A message of the form "<what> at byte N" in a buffer of the caller's.
const char* ZWhere(char* buf, std::size_t size, const char* what, std::int64_t at);
inline constexpr std::size_t ZMSG_SIZE = 160;
