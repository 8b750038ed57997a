// Linux stand-ins for the services behind rename and copy (same file, rename, writes, EAs).
#include "platform/filecopy.h"
#include "platform/fullpath.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
};
Faults faults;

bool Exists(const char* path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

// Gives up the name when the file system offers no atomic no-replace rename.
bool NoAtomicNoReplace(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP; }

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

int CreateBeside(const char* dest, char* tmpOut, std::size_t tmpLen) {
    const char* slash = std::strrchr(dest, '/');
    std::string name = slash ? std::string(dest, slash + 1 - dest) : std::string();
    name += ".yewcopy-XXXXXX";
    if (name.size() + 1 > tmpLen) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(tmpOut, name.c_str(), name.size() + 1);
    return mkostemp(tmpOut, O_CLOEXEC);   // mode 0600
}

int CommitBeside(const char* tmp, const char* dest, int replace) {
    if (replace) return rename(tmp, dest) == 0 ? 0 : errno;
    return RenameNoReplace(tmp, dest);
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
