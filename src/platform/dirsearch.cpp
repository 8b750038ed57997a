// Directory search in batches over opendir/readdir, statx (links followed, dangling links from lstat) and xattrs.
#include "platform/dirsearch.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <climits>
#include <new>
#include <vector>

struct DirSearch {
    DIR* dir = nullptr;
    int fd = -1;
    int flags = 0;
    char path[PATH_MAX];       // the directory, then "/" and the current entry's name
    std::size_t dirLen = 0;    // length of the directory part including its "/"
    bool hasPending = false;   // an entry read that did not fit the previous batch
    DirFindEntry pending{};
    char pendingName[NAME_MAX + 1];
};

void PackDateTime(std::int64_t seconds, std::uint16_t* fdate, std::uint16_t* ftime) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) {
        *fdate = (0 << 9) | (1 << 5) | 1;   // 1980-01-01
        *ftime = 0;
        return;
    }
    if (tm.tm_year > 80 + 127) {   // beyond what the packed year holds: the last stamp it can
        *fdate = std::uint16_t((127 << 9) | (12 << 5) | 31);
        *ftime = std::uint16_t((23 << 11) | (59 << 5) | 29);
        return;
    }
    *fdate = std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    *ftime = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Bytes of the names and values of a file's extended attributes. The names usually fit a small
// buffer; a longer list is read again into one of its own size.
static std::uint64_t EASize(const char* path, bool follow) {
    char small[4096];
    std::vector<char> large;
    char* names = small;
    ssize_t n = follow ? listxattr(path, small, sizeof small) : llistxattr(path, small, sizeof small);
    for (int tries = 0; n < 0 && errno == ERANGE && tries < 4; ++tries) {
        const ssize_t need = follow ? listxattr(path, nullptr, 0) : llistxattr(path, nullptr, 0);
        if (need <= 0) return 0;
        large.resize(std::size_t(need));
        names = large.data();
        n = follow ? listxattr(path, names, large.size()) : llistxattr(path, names, large.size());
    }
    if (n <= 0) return 0;
    std::uint64_t total = std::uint64_t(n);
    for (ssize_t i = 0; i < n;) {
        const char* name = names + i;
        ssize_t v = follow ? getxattr(path, name, nullptr, 0) : lgetxattr(path, name, nullptr, 0);
        if (v > 0) total += std::uint64_t(v);
        i += ssize_t(strnlen(name, std::size_t(n - i))) + 1;
    }
    return total;
}

// Fills e for the entry named name (already appended to s->path); false when it vanished.
static bool StatEntry(DirSearch* s, const char* name, DirFindEntry* e) {
    struct statx sx;
    bool follow = true;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    if (statx(s->fd, name, AT_STATX_SYNC_AS_STAT, mask, &sx) != 0) {
        follow = false;   // a dangling link is shown as the link itself
        if (statx(s->fd, name, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, mask, &sx) != 0) return false;
    }
    const bool isDir = S_ISDIR(sx.stx_mode);
    const bool isReg = S_ISREG(sx.stx_mode);
    std::uint32_t attr = 0;
    if (!(sx.stx_mode & S_IWUSR)) attr |= 0x01;
    if (name[0] == '.' && std::strcmp(name, "..") != 0) attr |= 0x02;
    if (!isDir && !isReg) attr |= 0x04;
    if (isDir) attr |= 0x10;
    if ((s->flags & DIRFIND_FAT_ATTRIBUTES) && (isDir || isReg)) {
        int fd = openat(s->fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            std::uint32_t fat = 0;
            if (ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0 && (fat & ATTR_ARCH)) attr |= 0x20;
            close(fd);
        }
    }
    e->cbFile = isDir ? 0 : sx.stx_size;
    e->attrFile = attr;
    PackDateTime(sx.stx_mtime.tv_sec, &e->fdateWrite, &e->ftimeWrite);
    PackDateTime(sx.stx_atime.tv_sec, &e->fdateAccess, &e->ftimeAccess);
    if (sx.stx_mask & STATX_BTIME) {
        PackDateTime(sx.stx_btime.tv_sec, &e->fdateCreate, &e->ftimeCreate);
    } else {
        e->fdateCreate = e->ftimeCreate = 0;
    }
    e->cbEAList = EASize(s->path, follow);
    return true;
}

static std::size_t EntrySize(std::size_t nameLen) {
    std::size_t n = offsetof(DirFindEntry, achName) + nameLen + 1;
    return (n + 7) & ~std::size_t(7);
}

// Reads entries into buf until it is full or the directory ends.
static int FillBatch(DirSearch* s, void* buf, std::size_t bufLen, int* count) {
    char* out = static_cast<char*>(buf);
    std::size_t used = 0;
    DirFindEntry* last = nullptr;
    *count = 0;
    for (;;) {
        const char* name;
        DirFindEntry e{};
        if (s->hasPending) {
            e = s->pending;
            name = s->pendingName;
        } else {
            errno = 0;
            dirent* d = readdir(s->dir);
            if (d == nullptr) break;   // end, or the directory went away: what was read stands
            name = d->d_name;
            std::size_t len = std::strlen(name);
            if (s->dirLen + len + 1 > sizeof s->path) continue;
            std::memcpy(s->path + s->dirLen, name, len + 1);
            if (!StatEntry(s, name, &e)) continue;   // vanished between readdir and stat
            e.cchName = std::uint16_t(len);
        }
        std::size_t size = EntrySize(e.cchName);
        if (used + size > bufLen) {
            if (*count == 0) return EOVERFLOW;   // the buffer cannot hold even one entry
            if (!s->hasPending) {
                s->pending = e;
                std::memcpy(s->pendingName, name, e.cchName + 1u);
                s->hasPending = true;
            }
            break;
        }
        DirFindEntry* slot = reinterpret_cast<DirFindEntry*>(out + used);
        std::memcpy(slot, &e, offsetof(DirFindEntry, achName));
        std::memcpy(slot->achName, name, e.cchName + 1u);
        slot->oNextEntryOffset = 0;
        if (last)
            last->oNextEntryOffset =
                std::uint32_t(reinterpret_cast<char*>(slot) - reinterpret_cast<char*>(last));
        last = slot;
        used += size;
        ++*count;
        s->hasPending = false;
    }
    return *count > 0 ? 0 : ENOENT;
}

int DirFindFirst(const char* dirPath, int flags, DirSearch** handle, void* buf, std::size_t bufLen,
                 int* count) {
    *handle = nullptr;
    *count = 0;
    std::size_t len = std::strlen(dirPath);
    if (len == 0 || len + 2 >= PATH_MAX) return ENAMETOOLONG;
    DirSearch* s = new (std::nothrow) DirSearch;
    if (s == nullptr) return ENOMEM;
    s->flags = flags;
    s->fd = open(dirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s->fd < 0 || (s->dir = fdopendir(s->fd)) == nullptr) {
        int err = errno;
        if (s->fd >= 0) close(s->fd);
        delete s;
        return err;
    }
    std::memcpy(s->path, dirPath, len);
    if (s->path[len - 1] != '/') s->path[len++] = '/';
    s->dirLen = len;
    int rc = FillBatch(s, buf, bufLen, count);
    if (rc != 0) {
        DirFindClose(s);
        return rc;
    }
    *handle = s;
    return 0;
}

int DirFindNext(DirSearch* s, void* buf, std::size_t bufLen, int* count) {
    if (s == nullptr) return EBADF;
    return FillBatch(s, buf, bufLen, count);
}

int DirFindClose(DirSearch* s) {
    if (s == nullptr) return EBADF;
    closedir(s->dir);   // also closes s->fd
    delete s;
    return 0;
}
