// Piped input as it arrives: the first bytes in memory, the rest in an unnamed temporary file.
#include "lister/pipespill.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/yewalloc.h"

namespace {

// Bytes one read for the file takes at most: a write of this size from a buffer still in the
// cache costs less than larger ones, and far less than splicing the pipe into the file and
// reading it back to count its lines.
constexpr std::int64_t STAGE = 1 << 20;

const char* const NO_TMPFILE = "no temporary file for more input";
const char* const DISK_FULL = "the temporary file's file system is full";

// The memory's mapping: the bytes held, and room for a tap to read past the last of them.
size_t MappedBytes(std::int64_t mem_limit) { return (size_t)(mem_limit + PipeTap::ROOM_AFTER); }

}   // namespace

void WidenPipe(int fd) {
    if (fcntl(fd, F_SETPIPE_SZ, 16 << 20) < 0) fcntl(fd, F_SETPIPE_SZ, 1 << 20);
}

PipeStore::PipeStore(std::int64_t mem_limit) : mem_limit_(mem_limit) {
    // Reserved, not touched: pages are used as the input fills them.
    void* p = mmap(nullptr, MappedBytes(mem_limit_), PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) mem_ = (unsigned char*)p;
}

PipeStore::~PipeStore() {
    if (mem_ != nullptr) munmap(mem_, MappedBytes(mem_limit_));
    if (fd_ >= 0) close(fd_);
    YEW_FREE(stage_);
}

bool PipeStore::MakeFile() {
    if (fd_ >= 0) return true;
    if (stage_ == nullptr) stage_ = (unsigned char*)YEW_MALLOC((size_t)(STAGE + PipeTap::ROOM_AFTER));
    if (stage_ == nullptr) {
        problem_ = NO_TMPFILE;
        return false;
    }
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    fd_ = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) problem_ = NO_TMPFILE;
    return fd_ >= 0;
}

// The n bytes at p are held: the tap sees them, then readers.
std::int64_t PipeStore::Kept(const unsigned char* p, std::int64_t n) {
    if (tap_ != nullptr) tap_->Arrived(p, n);
    size_.store(Size() + n, std::memory_order_release);
    return n;
}

// Writes the first n bytes of the stage at the end of the file: the bytes kept, or FULL.
std::int64_t PipeStore::Spill(std::int64_t n) {
    const off_t at = (off_t)(Size() - mem_limit_);
    std::int64_t done = 0;
    while (done < n) {
        const ssize_t w = pwrite(fd_, stage_ + done, (size_t)(n - done), at + (off_t)done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            problem_ = DISK_FULL;   // what was written stays
            break;
        }
        done += w;
    }
    return done > 0 ? Kept(stage_, done) : FULL;
}

std::int64_t PipeStore::ReadFrom(int fd, std::int64_t max) {
    if (problem_ != nullptr) return FULL;
    const std::int64_t size = Size();
    if (size < mem_limit_) {
        const ssize_t got = read(fd, mem_ + size, (size_t)std::min(max, mem_limit_ - size));
        if (got < 0) return FAILED;
        return got == 0 ? END : Kept(mem_ + size, got);
    }
    if (!MakeFile()) return FULL;
    const ssize_t got = read(fd, stage_, (size_t)std::min(max, STAGE));
    if (got < 0) return FAILED;
    return got == 0 ? END : Spill(got);
}

std::int64_t PipeStore::Append(const void* data, std::int64_t n) {
    if (problem_ != nullptr) return FULL;
    const auto* p = (const unsigned char*)data;
    std::int64_t done = 0;
    while (done < n) {
        const std::int64_t size = Size();
        std::int64_t want, kept;
        if (size < mem_limit_) {
            want = std::min(n - done, mem_limit_ - size);
            std::memcpy(mem_ + size, p + done, (size_t)want);
            kept = Kept(mem_ + size, want);
        } else {
            if (!MakeFile()) break;
            want = std::min(n - done, STAGE);
            std::memcpy(stage_, p + done, (size_t)want);
            kept = Spill(want);
        }
        if (kept <= 0) break;
        done += kept;
        if (kept < want) break;
    }
    return done > 0 ? done : FULL;
}

bool PipeStore::Read(std::int64_t pos, void* buf, std::int64_t n) const {
    if (pos < 0 || n < 0 || pos + n > Size()) return false;
    auto* out = (unsigned char*)buf;
    if (pos < mem_limit_) {
        const std::int64_t k = std::min(n, mem_limit_ - pos);
        std::memcpy(out, mem_ + pos, (size_t)k);
        out += k;
        pos += k;
        n -= k;
    }
    if (n > 0) read_back_.fetch_add(n, std::memory_order_relaxed);
    while (n > 0) {
        const ssize_t got = pread(fd_, out, (size_t)n, (off_t)(pos - mem_limit_));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        pos += got;
        n -= got;
    }
    return true;
}
