// Compressed files (gzip, xz, zstd, bzip2) read as their decompressed bytes, at any offset.
//
// A first pass (Scan) decompresses the whole stream once, hands the bytes on in order, and keeps
// restart points: gzip every few MiB (the 32 KiB window before the point, compressed, and the
// bit offset), xz blocks, zstd frames, bzip2 blocks (found at their bit offsets). A later Read
// decompresses from the nearest restart point, through a small cache of decoded chunks. A
// segment between restart points that is too long to decode again quickly (a single large xz
// block or zstd frame) is written to an unnamed temporary file during the first pass and read
// back from there. Damage ends the readable data where it was found, with a message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

enum class ZFormat { NONE, GZIP, XZ, ZSTD, BZIP2 };

// The format of data starting with these bytes (its magic number), NONE for anything else.
ZFormat ZDetect(const unsigned char* head, std::size_t n);
const char* ZFormatName(ZFormat f);

// Told about the first pass as it goes; called on the thread that runs Scan.
struct ZScanSink {
    // Room around the bytes given to Data: ROOM_BEFORE bytes before them may be written, and
    // ROOM_AFTER bytes after them read (and written), so that a sink can put its own bytes in
    // front instead of copying them all.
    static constexpr std::size_t ROOM_BEFORE = 16384;
    static constexpr std::size_t ROOM_AFTER = 64;
    // The next decompressed bytes, in order (the sink may change them). False stops the pass
    // (what came is kept).
    virtual bool Data(unsigned char* p, std::size_t n) = 0;
    // `done` of the `total` compressed bytes have been read. False stops the pass.
    virtual bool Progress(std::int64_t done, std::int64_t total) = 0;

protected:
    ~ZScanSink() = default;
};

struct ZSourceImpl;

class ZSource {
public:
    // A source over the compressed data in fd (not owned; kept open by the caller while the source
    // lives), of in_size bytes. Null when the data does not start with a known magic number.
    static std::unique_ptr<ZSource> Open(int fd, std::int64_t in_size);
    ~ZSource();
    ZSource(const ZSource&) = delete;
    ZSource& operator=(const ZSource&) = delete;

    ZFormat Format() const;

    enum ScanResult {
        SCAN_DONE,      // the whole stream was read
        SCAN_STOPPED,   // the sink stopped it: the bytes given so far are readable
        SCAN_CUT,       // damage, a full file system or no memory ended it: see Problem()
    };
    // The first pass. Decoding runs on a second thread, the sink is called on this one. Scan
    // once; afterwards Size() bytes are readable.
    ScanResult Scan(ZScanSink* sink);

    // Decompressed bytes readable: known after Scan, -1 before.
    std::int64_t Size() const;
    // Why the readable data ends before the end of the stream, or why a read failed; null when
    // it does not.
    const char* Problem() const;

    // Copies up to len bytes at offset off into buf: the bytes copied (fewer only at Size()), or
    // -1 when the data could not be read again (the file changed; Problem() says why). Safe to
    // call from several threads.
    std::int64_t Read(std::int64_t off, void* buf, std::int64_t len);

    // Restart points and the bytes they take (windows included); the bytes in the temporary file.
    std::int64_t Points() const;
    std::int64_t IndexBytes() const;
    std::int64_t SpilledBytes() const;

    // Tests: segments longer than this many bytes go to the temporary file (default per format),
    // gzip restart points this far apart, and the folder of the temporary file.
    static void SetLimitsForTest(std::int64_t spill_over, std::int64_t gzip_span, const char* tmpdir);

private:
    explicit ZSource(std::unique_ptr<ZSourceImpl> impl);
    std::unique_ptr<ZSourceImpl> impl_;
};
