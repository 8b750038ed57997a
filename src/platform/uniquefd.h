// An owned file descriptor, closed when its owner goes (the file manager's and the viewer's files).
#pragma once
#include <cerrno>
#include <unistd.h>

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
    // Closes now; the result of close (0 when there was nothing to close), errno set on failure.
    int Reset() {
        int rc = fd_ >= 0 ? close(fd_) : 0;
        fd_ = -1;
        return rc;
    }
    // Closes now: 0, or the errno of the failed close (the descriptor is gone either way; an
    // interrupted close has closed it).
    [[nodiscard]] int Close() { return Reset() == 0 || errno == EINTR ? 0 : errno; }

private:
    int fd_ = -1;
};
