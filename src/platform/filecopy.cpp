// Linux stand-ins for the services behind rename and copy (same file, rename, writes, EAs).
#include "platform/filecopy.h"
#include "platform/fullpath.h"
#include <cerrno>
#include <csignal>
#include <random>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

// Test seams; both off unless a test sets them.
struct Faults {
    int writeErr = 0;
    std::uint64_t writeLeft = 0;
    int eaWriteErr = 0;
    int tempErr = 0;
};
Faults faults;

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Gives up the name when the file system offers no atomic no-replace rename.
bool NoAtomicNoReplace(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

// File capabilities grant privileges, like the set-id bits that a copy drops: they stay behind.
void DropPrivilegeNames(std::string* names) {
    static const char capability[] = "security.capability";
    std::string kept;
    for (std::size_t pos = 0; pos < names->size();) {
        const char* name = names->c_str() + pos;
        const std::size_t len = std::strlen(name);
        if (std::strcmp(name, capability) != 0) kept.append(name, len + 1);
        pos += len + 1;
    }
    names->swap(kept);
}

void PutU32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

}   // namespace

int SameFile(const char* a, const char* b) {
    struct stat sa, sb;
    if (stat(a, &sa) == 0 && stat(b, &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    char fa[PATH_MAX], fb[PATH_MAX];
    if (FullPath(fa, sizeof fa, a) != 0 || FullPath(fb, sizeof fb, b) != 0) return 0;
    return std::strcmp(fa, fb) == 0;
}

int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (!NoAtomicNoReplace(err)) return err;
    // The file system cannot refuse for us: look first (a race with another program remains).
    if (Exists(to)) return EEXIST;
    return rename(from, to) == 0 ? 0 : errno;
}

namespace {

// The named temporary file of the moment, for removal from a signal handler.
char signalTemp[PATH_MAX];
volatile sig_atomic_t signalTempSet = 0;

void RegisterTemp(const std::string& name) {
    if (name.size() >= sizeof signalTemp) return;
    signalTempSet = 0;
    std::memcpy(signalTemp, name.c_str(), name.size() + 1);
    signalTempSet = 1;
}

void UnregisterTemp() { signalTempSet = 0; }

// The directory part of path with its final separator, or "./" when it has none.
std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

// A fresh name beside dest that nothing has yet.
std::string FreshName(const std::string& dest, const char* prefix) {
    static unsigned counter;
    return DirOf(dest) + prefix + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" +
           std::to_string(std::uint64_t(std::random_device{}()) & 0xFFFFFF);
}

// The file system has no O_TMPFILE (or /proc is missing, so the file could never be linked in).
bool NoTmpFile(int err) { return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOENT; }

}   // namespace

namespace {
char unfinishedName[NAME_MAX + 1];
volatile int unfinishedDir = -1;
}   // namespace

void RemoveTempFilesOnSignal() {
    if (signalTempSet) unlink(signalTemp);
    if (unfinishedDir != -1) unlinkat(unfinishedDir, unfinishedName, 0);
}

void MarkUnfinished(int dirFd, const char* name) {
    unfinishedDir = -1;
    if (name == nullptr || std::strlen(name) > NAME_MAX) return;
    std::strcpy(unfinishedName, name);
    unfinishedDir = dirFd;
}

SignalsHeld::SignalsHeld() {
    static_assert(sizeof saved_ >= sizeof(sigset_t));
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() { sigprocmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr); }

int TempFile::Create(const std::string& dest, unsigned mode, const char* hiddenPrefix) {
    Discard();
    committed_ = false;
    if (faults.tempErr != 0) return faults.tempErr;
    const std::string dir = DirOf(dest);
    int fd = -1;
    if (access("/proc/self/fd", X_OK) == 0) {
        fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(mode));
        if (fd < 0 && !NoTmpFile(errno)) return errno;
    }
    if (fd < 0) {
        // Named, and removed if a signal ends the program before the file is complete.
        SignalsHeld held;
        for (int tries = 0; fd < 0 && tries < 100; ++tries) {
            named_ = FreshName(dest, hiddenPrefix);
            fd = open(named_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode_t(mode));
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            const int err = errno;
            named_.clear();
            return err;
        }
        RegisterTemp(named_);
    }
    fd_ = UniqueFd(fd);
    return 0;
}

int TempFile::Commit(const std::string& dest, bool replace) {
    if (committed_ || !fd_.Valid()) return EBADF;
    SignalsHeld held;   // no handler may end the program between the link and the rename
    int err = 0;
    if (!named_.empty()) {
        err = replace ? (rename(named_.c_str(), dest.c_str()) == 0 ? 0 : errno)
                      : RenameNoReplace(named_.c_str(), dest.c_str());
        if (err == 0) {
            named_.clear();
            UnregisterTemp();
        }
    } else {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
        if (!replace) {
            // A link never replaces: an existing dest fails with EEXIST.
            err = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, dest.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        } else {
            std::string link;
            for (int tries = 0; tries < 100; ++tries) {
                link = FreshName(dest, ".yewlink-");
                err = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                                     : errno;
                if (err != EEXIST) break;
            }
            if (err == 0 && rename(link.c_str(), dest.c_str()) != 0) {
                err = errno;
                unlink(link.c_str());
            }
        }
    }
    if (err == 0) committed_ = true;
    return err;
}

void TempFile::Discard() {
    if (!committed_ && !named_.empty()) {
        unlink(named_.c_str());
        UnregisterTemp();
    }
    named_.clear();
    (void)fd_.Close();
}

namespace {

// How many of n bytes the write seam lets through: 0 with *err set when it fails now.
std::size_t SeamAllows(std::size_t n, int* err) {
    *err = 0;
    if (faults.writeErr == 0) return n;
    if (faults.writeLeft == 0) {
        *err = faults.writeErr;
        return 0;
    }
    return n > faults.writeLeft ? std::size_t(faults.writeLeft) : n;
}

void SeamWrote(std::size_t n) {
    if (faults.writeErr != 0) faults.writeLeft -= n;
}

// A method the file systems do not offer (as opposed to a failing read or write).
bool Unsupported(int err) {
    return err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == ENOTTY ||
           err == EBADF || err == EPERM || err == ETXTBSY;
}

struct Copier {
    int src, dst;
    char* buf;
    std::size_t bufSize;
    CopyMethods* methods;
    CopyObserver* observer;
    CopyFailure* failed;
    std::uint64_t moved = 0;

    int Fail(CopyFailure side, int err) {
        *failed = side;
        return err;
    }

    // Tells the observer; ECANCELED when it stops the copy.
    int Tell(std::size_t n) {
        moved += n;
        return observer != nullptr && observer->Moved(moved) ? ECANCELED : 0;
    }

    // Through the buffer: up to n bytes at pos, at the same place in dst. *got is 0 at the end.
    int Buffered(off_t pos, std::size_t n, std::size_t* got) {
        *got = 0;
        if (n > bufSize) n = bufSize;
        ssize_t r;
        do r = pread(src, buf, n, pos);
        while (r < 0 && errno == EINTR);
        if (r < 0) return Fail(COPY_READ_FAILED, errno);
        for (std::size_t done = 0; done < std::size_t(r);) {
            int err;
            const std::size_t pass = SeamAllows(std::size_t(r) - done, &err);
            if (err != 0) return Fail(COPY_WRITE_FAILED, err);
            ssize_t w = pwrite(dst, buf + done, pass, pos + off_t(done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return Fail(COPY_WRITE_FAILED, errno);
            if (w == 0) return Fail(COPY_WRITE_FAILED, ENOSPC);
            SeamWrote(std::size_t(w));
            done += std::size_t(w);
        }
        *got = std::size_t(r);
        return 0;
    }

    // In the kernel: up to n bytes at pos. -1 in *got when no kernel method can (the caller uses
    // the buffer); 0 at the end.
    void Kernel(off_t pos, std::size_t n, ssize_t* got) {
        *got = -1;
        int err;
        n = SeamAllows(n, &err);
        if (err != 0) return;   // the buffer reports the seam's error
        if (methods->kernel) {
            loff_t in = pos, out = pos;
            ssize_t r = copy_file_range(src, &in, dst, &out, n, 0);
            if (r >= 0) {
                SeamWrote(std::size_t(r));
                *got = r;
                return;
            }
            if (Unsupported(errno)) methods->kernel = false;
            else return;   // a real failure: the buffer finds which side it is
        }
        if (methods->sendfile) {
            off_t in = pos;
            if (lseek(dst, pos, SEEK_SET) != pos) return;
            ssize_t r = sendfile(dst, src, &in, n);
            if (r >= 0) {
                SeamWrote(std::size_t(r));
                *got = r;
                return;
            }
            if (Unsupported(errno)) methods->sendfile = false;
        }
    }

    // Copies [from, to) of a regular file (to < 0: up to its end) to the same place in dst.
    int Range(off_t from, off_t to, off_t listed) {
        off_t pos = from;
        while (to < 0 || pos < to) {
            // A chunk (the observer looks after each whatever the method): the kernel copies
            // it, or the buffer in pieces.
            std::size_t n = COPY_CHUNK;
            if (to >= 0 && off_t(n) > to - pos) n = std::size_t(to - pos);
            std::size_t done = 0;
            while (done < n) {
                ssize_t got;
                Kernel(pos + off_t(done), n - done, &got);
                // A kernel call that finds nothing before the listed size (files of procfs and
                // sysfs whose size is a guess) leaves the rest to plain reads.
                if (got == 0 && pos + off_t(done) < listed) got = -1;
                if (got < 0) {
                    std::size_t r;
                    if (int err = Buffered(pos + off_t(done), n - done, &r)) return err;
                    got = ssize_t(r);
                }
                if (got == 0) break;
                done += std::size_t(got);
            }
            if (done == 0) break;
            pos += off_t(done);
            if (int err = Tell(done)) return err;
            if (done < n && to < 0) break;   // the end of the file
        }
        return 0;
    }

    // A regular file: shared extents where possible, else its data ranges with the holes between.
    int Regular(const struct stat& st) {
        if (methods->clone && st.st_size > 0 && faults.writeErr == 0) {
            if (ioctl(dst, FICLONE, src) == 0) {
                (void)Tell(std::size_t(st.st_size));   // done already: a stop comes too late
                return 0;
            }
            if (Unsupported(errno)) methods->clone = false;
        }
        // Fewer blocks than bytes: there may be holes (each costs two seeks, so only then).
        if (off_t(st.st_blocks) * 512 >= st.st_size) return Range(0, -1, st.st_size);
        off_t pos = 0, end = st.st_size;
        for (;;) {
            const off_t data = lseek(src, pos, SEEK_DATA);
            if (data < 0) {
                if (errno != ENXIO) return Range(pos, -1, st.st_size);   // no hole support: whole
                break;                                                   // only a hole is left
            }
            off_t hole = lseek(src, data, SEEK_HOLE);
            if (hole < 0) hole = -1;
            if (int err = Range(data, hole, st.st_size)) return err;
            if (hole < 0) return 0;
            pos = hole;
            if (hole > end) end = hole;
        }
        // A hole at the end: the size alone makes it.
        if (ftruncate(dst, end) != 0) return Fail(COPY_WRITE_FAILED, errno);
        return 0;
    }

    // A stream (a pipe, a device): read to its end, waiting for slow writers with ESC heard.
    int Stream() {
        for (;;) {
            ssize_t n = read(src, buf, bufSize);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail(COPY_READ_FAILED, errno);
                struct pollfd p = {src, POLLIN, 0};
                if (poll(&p, 1, 100) == 0 && observer != nullptr && observer->Moved(moved)) return ECANCELED;
                continue;
            }
            if (n == 0) return 0;
            if (int err = WriteAll(dst, buf, std::size_t(n))) return Fail(COPY_WRITE_FAILED, err);
            if (int err = Tell(std::size_t(n))) return err;
        }
    }
};

}   // namespace

int CopyData(int src, int dst, char* buf, std::size_t bufSize, CopyMethods* methods, CopyObserver* observer,
             CopyFailure* failed) {
    *failed = COPY_READ_FAILED;
    struct stat st;
    if (fstat(src, &st) != 0) return errno;
    Copier c{src, dst, buf, bufSize, methods, observer, failed};
    return S_ISREG(st.st_mode) ? c.Regular(st) : c.Stream();
}

int WriteAll(int fd, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    while (n > 0) {
        std::size_t chunk = n;
        if (faults.writeErr != 0) {
            if (faults.writeLeft == 0) return faults.writeErr;
            if (chunk > faults.writeLeft) chunk = faults.writeLeft;
        }
        ssize_t done = write(fd, p, chunk);
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) return ENOSPC;
        if (faults.writeErr != 0) faults.writeLeft -= std::uint64_t(done);
        p += done;
        n -= std::size_t(done);
    }
    return 0;
}

int CopyFileTimes(int src, int dst) {
    struct stat st;
    if (fstat(src, &st) != 0) return errno;
    // Only the permission bits: set-id bits are not carried to a copy.
    if (fchmod(dst, st.st_mode & 0777) != 0) return errno;
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(dst, times) != 0) return errno;
    return 0;
}

int EaEnumerate(int fd, std::string* names) {
    names->clear();
    for (;;) {
        ssize_t len = flistxattr(fd, nullptr, 0);
        if (len < 0) return errno == ENOTSUP ? 0 : errno;
        if (len == 0) return 0;
        names->resize(std::size_t(len));
        len = flistxattr(fd, names->data(), names->size());
        if (len >= 0) {
            names->resize(std::size_t(len));
            DropPrivilegeNames(names);
            return 0;
        }
        if (errno != ERANGE)   // ERANGE: the list grew between the two calls
            return errno;
    }
}

int EaQuerySize(int fd, std::uint64_t* size) {
    *size = 0;
    std::string names;
    if (int err = EaEnumerate(fd, &names)) return err;
    for (std::size_t pos = 0; pos < names.size();) {
        const char* name = names.c_str() + pos;
        std::size_t nameLen = std::strlen(name);
        ssize_t valueLen = fgetxattr(fd, name, nullptr, 0);
        if (valueLen < 0 && errno != ENODATA) return errno;
        *size += nameLen + 1 + std::uint64_t(valueLen < 0 ? 0 : valueLen);
        pos += nameLen + 1;
    }
    return 0;
}

int EaReadList(int fd, const std::string& names, std::string* list) {
    list->clear();
    std::string value;
    for (std::size_t pos = 0; pos < names.size();) {
        const char* name = names.c_str() + pos;
        std::size_t nameLen = std::strlen(name);
        pos += nameLen + 1;
        if (nameLen == 0) continue;
        for (;;) {
            ssize_t len = fgetxattr(fd, name, nullptr, 0);
            if (len < 0) return errno;
            value.resize(std::size_t(len));
            len = fgetxattr(fd, name, value.data(), value.size());
            if (len >= 0) {
                value.resize(std::size_t(len));
                break;
            }
            if (errno != ERANGE) return errno;
        }
        PutU32(*list, std::uint32_t(nameLen));
        list->append(name, nameLen);
        PutU32(*list, std::uint32_t(value.size()));
        list->append(value);
    }
    return 0;
}

int EaNext(const std::string& list, std::size_t* pos, std::string* name, std::string* value) {
    auto getU32 = [&](std::uint32_t* v) {
        if (*pos + 4 > list.size()) return false;
        std::memcpy(v, list.data() + *pos, 4);
        *pos += 4;
        return true;
    };
    std::uint32_t len;
    if (!getU32(&len) || *pos + len > list.size()) return 0;
    name->assign(list, *pos, len);
    *pos += len;
    if (!getU32(&len) || *pos + len > list.size()) return 0;
    value->assign(list, *pos, len);
    *pos += len;
    return 1;
}

int EaWriteList(int fd, const std::string& list) {
    if (faults.eaWriteErr != 0) return faults.eaWriteErr;
    std::size_t pos = 0;
    std::string name, value;
    while (EaNext(list, &pos, &name, &value)) {
        if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return errno;
    }
    return 0;
}

void FaultWriteAfter(std::uint64_t bytes, int err) {
    faults.writeErr = err;
    faults.writeLeft = bytes;
}

void FaultEaWrite(int err) { faults.eaWriteErr = err; }

void FaultTempCreate(int err) { faults.tempErr = err; }
