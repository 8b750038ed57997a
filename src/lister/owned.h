// Small owners of the viewer's resources: a file descriptor, and a block of the allocator.
#pragma once
#include <memory>
#include <unistd.h>

#include "common/yewalloc.h"

// Closes its descriptor unless released.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.Release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept {
        if (this != &o) {
            Reset();
            fd_ = o.Release();
        }
        return *this;
    }

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; the result of close (0 when there was nothing to close).
    int Reset() {
        int rc = fd_ >= 0 ? close(fd_) : 0;
        fd_ = -1;
        return rc;
    }

private:
    int fd_ = -1;
};

// A block of the (tracked or plain) allocator, given back with its free.
struct YewFreeDeleter {
    void operator()(void* p) const { YEW_FREE(p); }
};
template <typename T>
using YewPtr = std::unique_ptr<T, YewFreeDeleter>;
