// Piped input as it arrives: the first bytes in memory, the rest in an unnamed temporary file.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

// Fewer, larger reads from a pipe (a hint; an unprivileged user gets at most pipe-max-size).
void WidenPipe(int fd);

// Bytes held in memory before the input spills into the temporary file.
inline constexpr std::int64_t PIPE_MEM_LIMIT = std::int64_t(64) << 20;

// Sees each byte of the input once, in order, while it is in memory on its way into the store
// (the line index counts lines there, so the temporary file is not read back to count them).
class PipeTap {
public:
    // Bytes readable after the data handed over.
    static constexpr std::int64_t ROOM_AFTER = 64;
    virtual ~PipeTap() = default;
    // The next n bytes of the input (n > 0), kept in the store; p[n, n + ROOM_AFTER) is readable.
    virtual void Arrived(const unsigned char* p, std::int64_t n) = 0;
};

// The bytes of piped input: [0, mem_limit) in one fixed mapping (it never moves, so a helper
// thread may read what is held while more is appended), the rest in an O_TMPFILE made in
// $TMPDIR (/tmp) when first needed, removed by the kernel whatever happens. Bytes bound for the
// file are read into a buffer of the store and written from there, one write per read. Appending
// belongs to one thread; Read may run on any thread for bytes below a Size() it has seen.
class PipeStore {
public:
    explicit PipeStore(std::int64_t mem_limit = PIPE_MEM_LIMIT);
    ~PipeStore();
    PipeStore(const PipeStore&) = delete;
    PipeStore& operator=(const PipeStore&) = delete;

    // The mapping could be reserved.
    bool Valid() const { return mem_ != nullptr; }

    // The tap that sees the bytes from now on (set before the first byte to see them all).
    void SetTap(std::unique_ptr<PipeTap> tap) { tap_ = std::move(tap); }
    PipeTap* Tap() const { return tap_.get(); }

    // Outcomes of ReadFrom besides a count of bytes.
    static constexpr std::int64_t END = 0, FAILED = -1, FULL = -2;
    // One read of at most max bytes from fd (which poll found ready, so it does not block).
    // The bytes appended; END at the end of the input; FAILED on an error of fd (errno says
    // which; EINTR and EAGAIN mean try again); FULL when nothing more can be held (no temporary
    // file, or its file system is full): Problem() says why, and what was held stays.
    std::int64_t ReadFrom(int fd, std::int64_t max);
    // Appends n bytes (FULL as above); tests and the piped input's first bytes.
    std::int64_t Append(const void* data, std::int64_t n);

    std::int64_t Size() const { return size_.load(std::memory_order_acquire); }
    // Copies n bytes at pos (pos + n <= Size()); false when the temporary file fails to read.
    bool Read(std::int64_t pos, void* buf, std::int64_t n) const;
    // Bytes that went into the temporary file.
    std::int64_t Spilled() const { return Size() > mem_limit_ ? Size() - mem_limit_ : 0; }
    // Bytes read back from the temporary file so far (diagnostics, benchmarks, tests).
    std::int64_t ReadBack() const { return read_back_.load(std::memory_order_relaxed); }
    // Why the input could not all be held, or null.
    const char* Problem() const { return problem_; }

private:
    bool MakeFile();
    std::int64_t Spill(std::int64_t n);
    std::int64_t Kept(const unsigned char* p, std::int64_t n);

    unsigned char* mem_ = nullptr;
    std::int64_t mem_limit_;
    int fd_ = -1;                      // the temporary file, -1 until the memory is full
    unsigned char* stage_ = nullptr;   // bytes on their way into the file (made with it)
    std::atomic<std::int64_t> size_{0};
    mutable std::atomic<std::int64_t> read_back_{0};
    const char* problem_ = nullptr;
    std::unique_ptr<PipeTap> tap_;
};
