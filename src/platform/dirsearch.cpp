// Directory search in batches over opendir/readdir, statx (links followed, dangling links from lstat) and xattrs.
// Names are read ahead in blocks and looked up together, relative to the open directory, so a
// directory deeper than PATH_MAX is read as any other.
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
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/uniquefd.h"

// One entry read ahead: its information once looked up, and its name in the block's names.
struct AheadEntry {
    DirFindEntry e;
    std::uint32_t nameOff;
    unsigned char type;   // readdir's d_type
    bool ok;              // false when it vanished before it was looked up
};

static constexpr std::size_t AHEAD_ENTRIES = 2048;
static constexpr std::size_t AHEAD_NAMES = 64 * 1024;

struct DirSearch {
    DIR* dir = nullptr;
    int fd = -1;
    int flags = 0;
    std::string path;         // the directory followed by "/", then an entry's name
    std::size_t dirLen = 0;   // length of the directory part including its "/"
    char procDir[32];         // /proc/self/fd/N/: the directory's short name, for a long path
    bool ended = false;       // readdir has delivered its last entry
    std::size_t count = 0;    // entries in the block
    std::size_t next = 0;     // the first entry of the block not yet delivered
    std::size_t namesUsed = 0;
    AheadEntry ahead[AHEAD_ENTRIES];
    char names[AHEAD_NAMES];
};

void PackDateTime(std::int64_t seconds, std::uint16_t* fdate, std::uint16_t* ftime) {
    // Stamps repeat (a file's three stamps, files written together): the last one is kept.
    thread_local std::int64_t lastSeconds = -1;
    thread_local std::uint16_t lastDate = 0, lastTime = 0;
    if (seconds == lastSeconds && seconds >= 0) {
        *fdate = lastDate;
        *ftime = lastTime;
        return;
    }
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
    lastSeconds = seconds;
    lastDate = *fdate;
    lastTime = *ftime;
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

// DirStatEntry for an entry of readdir's type (DT_UNKNOWN when not known). One statx an entry:
// readdir's type says which entries are links; only where it is not known is a link looked at
// twice.
static bool StatTyped(int dirFd, const char* name, unsigned char type, const char* path, int flags,
                      DirFindEntry* e) {
    struct statx sx;
    bool follow = true;
    const unsigned mask = STATX_BASIC_STATS | STATX_BTIME;
    const int nofollow = AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW;
    e->link = type == DT_LNK ? DIRFIND_LINK : DIRFIND_NOT_LINK;
    if (type == DT_UNKNOWN) {
        if (statx(dirFd, name, nofollow, mask, &sx) != 0) return false;
        if (S_ISLNK(sx.stx_mode)) e->link = DIRFIND_LINK;
    }
    if ((type != DT_UNKNOWN || e->link) && statx(dirFd, name, AT_STATX_SYNC_AS_STAT, mask, &sx) != 0) {
        follow = false;   // a dangling link is shown as the link itself
        if (statx(dirFd, name, nofollow, mask, &sx) != 0) return false;
        if (S_ISLNK(sx.stx_mode)) e->link = DIRFIND_LINK_DANGLING;
    }
    e->usMode = std::uint16_t(sx.stx_mode);
    const bool isDir = S_ISDIR(sx.stx_mode);
    const bool isReg = S_ISREG(sx.stx_mode);
    std::uint32_t attr = 0;
    if (!(sx.stx_mode & S_IWUSR)) attr |= 0x01;
    if (name[0] == '.' && std::strcmp(name, "..") != 0) attr |= 0x02;
    if (!isDir && !isReg) attr |= 0x04;
    if (isDir) attr |= 0x10;
    if ((flags & DIRFIND_FAT_ATTRIBUTES) && (isDir || isReg)) {
        int fd = openat(dirFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
    e->cbEAList = EASize(path, follow);
    return true;
}

bool DirStatEntry(int dirFd, const char* name, const char* path, int flags, DirFindEntry* e) {
    return StatTyped(dirFd, name, DT_UNKNOWN, path, flags, e);
}

static bool StatEntry(const DirSearch* s, const char* name, unsigned char type, const char* path,
                      DirFindEntry* e) {
    return StatTyped(s->fd, name, type, path, s->flags, e);
}

static std::size_t EntrySize(std::size_t nameLen) {
    std::size_t n = offsetof(DirFindEntry, achName) + nameLen + 1;
    return (n + 7) & ~std::size_t(7);
}

// Looks up the entries first to last of the block. An entry whose full path is too long for
// the system is named through the directory's descriptor instead.
static void LookUp(DirSearch* s, std::size_t first, std::size_t last) {
    std::string viaFd;
    for (std::size_t i = first; i < last; ++i) {
        AheadEntry& a = s->ahead[i];
        const char* name = s->names + a.nameOff;
        const char* path;
        if (s->dirLen + a.e.cchName < PATH_MAX) {
            s->path.replace(s->dirLen, std::string::npos, name, a.e.cchName);
            path = s->path.c_str();
        } else {
            viaFd.assign(s->procDir).append(name, a.e.cchName);
            path = viaFd.c_str();
        }
        a.ok = StatEntry(s, name, a.type, path, &a.e);
    }
}

// Reads the next block of names and looks them up; false at the end of the directory.
static bool ReadAhead(DirSearch* s) {
    s->count = s->next = s->namesUsed = 0;
    while (!s->ended && s->count < AHEAD_ENTRIES && s->namesUsed + NAME_MAX + 1 <= AHEAD_NAMES) {
        errno = 0;
        dirent* d = readdir(s->dir);
        if (d == nullptr) {   // end, or the directory went away: what was read stands
            s->ended = true;
            break;
        }
        const std::size_t len = std::strlen(d->d_name);
        AheadEntry& a = s->ahead[s->count++];
        a.e = DirFindEntry{};
        a.e.cchName = std::uint16_t(len);
        a.nameOff = std::uint32_t(s->namesUsed);
        a.type = d->d_type;
        std::memcpy(s->names + s->namesUsed, d->d_name, len + 1);
        s->namesUsed += len + 1;
    }
    if (s->count == 0) return false;
    LookUp(s, 0, s->count);
    return true;
}

// Delivers entries into buf until it is full or the directory ends.
static int FillBatch(DirSearch* s, void* buf, std::size_t bufLen, int* count) {
    char* out = static_cast<char*>(buf);
    std::size_t used = 0;
    DirFindEntry* last = nullptr;
    *count = 0;
    for (;;) {
        if (s->next == s->count && !ReadAhead(s)) break;
        const AheadEntry& a = s->ahead[s->next];
        if (!a.ok) {   // vanished between readdir and stat
            ++s->next;
            continue;
        }
        const std::size_t size = EntrySize(a.e.cchName);
        if (used + size > bufLen) {
            if (*count == 0) return EOVERFLOW;   // the buffer cannot hold even one entry
            break;                               // it waits for the next batch
        }
        DirFindEntry* slot = reinterpret_cast<DirFindEntry*>(out + used);
        std::memcpy(slot, &a.e, offsetof(DirFindEntry, achName));
        std::memcpy(slot->achName, s->names + a.nameOff, a.e.cchName + 1u);
        slot->oNextEntryOffset = 0;
        if (last)
            last->oNextEntryOffset =
                std::uint32_t(reinterpret_cast<char*>(slot) - reinterpret_cast<char*>(last));
        last = slot;
        used += size;
        ++*count;
        ++s->next;
    }
    return *count > 0 ? 0 : ENOENT;
}

int DirFindFirst(const char* dirPath, int flags, DirSearch** handle, void* buf, std::size_t bufLen,
                 int* count) {
    *handle = nullptr;
    *count = 0;
    const std::size_t len = std::strlen(dirPath);
    if (len == 0) return ENOENT;
    DirSearch* s = new (std::nothrow) DirSearch;
    if (s == nullptr) return ENOMEM;
    s->flags = flags;
    s->fd = OpenDirAnyLength(dirPath);
    if (s->fd < 0 || (s->dir = fdopendir(s->fd)) == nullptr) {
        int err = errno;
        if (s->fd >= 0) close(s->fd);
        delete s;
        return err;
    }
    s->path = dirPath;
    if (s->path.back() != '/') s->path += '/';
    s->dirLen = s->path.size();
    std::snprintf(s->procDir, sizeof s->procDir, "/proc/self/fd/%d/", s->fd);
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

// Opens path piece by piece: each piece is a run of whole components shorter than PATH_MAX,
// opened relative to the piece before; the last with lastFlags, the others only as a place.
static int OpenInPieces(const char* path, int lastFlags) {
    UniqueFd at;
    const char* p = path;
    if (*p == '/') {
        at = UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.Valid()) return -1;
        while (*p == '/') ++p;
    }
    std::string piece;
    while (*p) {
        std::size_t len = std::strlen(p);
        if (len >= PATH_MAX) {
            len = PATH_MAX - 1;
            while (len > 0 && p[len] != '/') --len;
            if (len == 0) {   // one component longer than any name can be
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        piece.assign(p, len);
        p += len;
        while (*p == '/') ++p;
        const int flags = *p ? O_PATH | O_DIRECTORY | O_CLOEXEC : lastFlags;
        const int fd = openat(at.Valid() ? at.Get() : AT_FDCWD, piece.c_str(), flags);
        if (fd < 0) return -1;
        at = UniqueFd(fd);
    }
    if (piece.empty()) return open(at.Valid() ? "/" : ".", lastFlags);   // nothing but slashes
    return at.Release();
}

int OpenDirAnyLength(const char* path) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    const int fd = open(path, flags);
    if (fd >= 0 || errno != ENAMETOOLONG) return fd;
    return OpenInPieces(path, flags);
}

int ChangeDirAnyLength(const char* path) {
    if (chdir(path) == 0) return 0;
    if (errno != ENAMETOOLONG) return errno;
    UniqueFd fd(OpenInPieces(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    return fchdir(fd.Get()) == 0 ? 0 : errno;
}

int CurrentDirAnyLength(std::string* out) {
    // Without a buffer the C library also finds a path longer than the system call returns.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return errno;
    *out = cwd;
    std::free(cwd);
    return 0;
}

int StatAnyLength(const char* path, struct stat* st) {
    if (stat(path, st) == 0) return 0;
    const char* slash = std::strrchr(path, '/');
    if (errno != ENAMETOOLONG || slash == nullptr) return errno;
    const std::string dirPart = slash == path ? "/" : std::string(path, slash);
    UniqueFd fd(OpenInPieces(dirPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    return fstatat(fd.Get(), slash[1] ? slash + 1 : ".", st, 0) == 0 ? 0 : errno;
}

DirAlias::DirAlias(const char* path) : path_(path) {
    if (std::strlen(path) < PATH_MAX) return;
    fd_ = OpenInPieces(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;   // the calls fail on the long path as they would have
    std::snprintf(proc_, sizeof proc_, "/proc/self/fd/%d", fd_);
    path_ = proc_;
}

DirAlias::~DirAlias() {
    if (fd_ >= 0) close(fd_);
}
