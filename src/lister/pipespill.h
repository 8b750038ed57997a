// Piped input as it arrives: the first bytes in memory, the rest in an unnamed temporary file.
#pragma once
#include <atomic>
#include <cstdint>

// Bytes held in memory before the input spills into the temporary file.
inline constexpr std::int64_t PIPE_MEM_LIMIT = std::int64_t(64) << 20;

// The bytes of piped input: [0, mem_limit) in one fixed mapping (it never moves, so a helper
// thread may read what is held while more is appended), the rest in an O_TMPFILE made in
// $TMPDIR (/tmp) when first needed, removed by the kernel whatever happens. Appending belongs
// to one thread; Read may run on any thread for bytes below a Size() it has seen.
class PipeStore {
public:
    explicit PipeStore(std::int64_t mem_limit = PIPE_MEM_LIMIT);
    ~PipeStore();
    PipeStore(const PipeStore&) = delete;
    PipeStore& operator=(const PipeStore&) = delete;

    // The mapping could be reserved.
    bool Valid() const { return mem_ != nullptr; }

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
    // Why the input could not all be held, or null.
    const char* Problem() const { return problem_; }

private:
    bool MakeFile();
    std::int64_t Stored(std::int64_t n);

    unsigned char* mem_ = nullptr;
    std::int64_t mem_limit_;
    int fd_ = -1;   // the temporary file, -1 until the memory is full
    std::atomic<std::int64_t> size_{0};
    const char* problem_ = nullptr;
};
