// Piped input as it arrives: the first bytes in memory, the rest in an unnamed temporary file.
#include "lister/pipespill.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::int64_t BOUNCE = 1 << 20;   // bytes a read takes when splice cannot move them

const char* const NO_TMPFILE = "no temporary file for more input";
const char* const DISK_FULL = "the temporary file's file system is full";

}   // namespace

PipeStore::PipeStore(std::int64_t mem_limit) : mem_limit_(mem_limit) {
    // Reserved, not touched: pages are used as the input fills them.
    void* p = mmap(nullptr, (size_t)mem_limit_, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) mem_ = (unsigned char*)p;
}

PipeStore::~PipeStore() {
    if (mem_ != nullptr) munmap(mem_, (size_t)mem_limit_);
    if (fd_ >= 0) close(fd_);
}

bool PipeStore::MakeFile() {
    if (fd_ >= 0) return true;
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') dir = "/tmp";
    fd_ = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) problem_ = NO_TMPFILE;
    return fd_ >= 0;
}

std::int64_t PipeStore::Stored(std::int64_t n) {
    size_.store(Size() + n, std::memory_order_release);
    return n;
}

std::int64_t PipeStore::ReadFrom(int fd, std::int64_t max) {
    if (problem_ != nullptr) return FULL;
    const std::int64_t size = Size();
    if (size < mem_limit_) {
        const ssize_t got = read(fd, mem_ + size, (size_t)std::min(max, mem_limit_ - size));
        if (got < 0) return FAILED;
        return got == 0 ? END : Stored(got);
    }
    if (!MakeFile()) return FULL;
    // A pipe's pages move into the file without a copy; other inputs go through a buffer.
    loff_t at = size - mem_limit_;
    ssize_t got = splice(fd, nullptr, fd_, &at, (size_t)max, SPLICE_F_MOVE);
    if (got >= 0) return got == 0 ? END : Stored(got);
    if (errno != EINVAL) {
        if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) {
            problem_ = DISK_FULL;
            return FULL;
        }
        return FAILED;   // (a read error of fd: the caller looks at errno)
    }
    static unsigned char bounce[BOUNCE];
    got = read(fd, bounce, (size_t)std::min(max, BOUNCE));
    if (got <= 0) return got == 0 ? END : FAILED;
    return Append(bounce, got);
}

std::int64_t PipeStore::Append(const void* data, std::int64_t n) {
    if (problem_ != nullptr) return FULL;
    const auto* p = (const unsigned char*)data;
    std::int64_t done = 0;
    const std::int64_t size = Size();
    if (size < mem_limit_) {
        done = std::min(n, mem_limit_ - size);
        std::memcpy(mem_ + size, p, (size_t)done);
    }
    if (done < n && !MakeFile()) return done > 0 ? Stored(done) : FULL;
    while (done < n) {
        const ssize_t w = pwrite(fd_, p + done, (size_t)(n - done), (off_t)(size + done - mem_limit_));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            problem_ = DISK_FULL;   // what was written stays
            break;
        }
        done += w;
    }
    return done > 0 ? Stored(done) : FULL;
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
