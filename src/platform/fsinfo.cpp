// File-system information over statfs/statvfs and the mount table /proc/self/mounts.
#include "platform/fsinfo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mntent.h>
#include <string>
#include <sys/statfs.h>
#include <sys/statvfs.h>

// "\040" becomes (0<<6)|(4<<3)|0 = 32, a blank. A backslash without three octal digits after it is
// copied unchanged, and the digit checks stop at the terminator.
static constexpr long MSDOS_MAGIC = 0x4d44;   // msdos and vfat share it; the mount table tells them apart

// Undoes the octal escapes (\040 for a blank ...) of a mount table field.
static std::string Unescape(const char* s) {
    std::string out;
    for (; *s; ++s) {
        if (s[0] == '\\' && s[1] >= '0' && s[1] <= '7' && s[2] >= '0' && s[2] <= '7' && s[3] >= '0' &&
            s[3] <= '7') {
            out += char(((s[1] - '0') << 6) | ((s[2] - '0') << 3) | (s[3] - '0'));
            s += 3;
        } else {
            out += *s;
        }
    }
    return out;
}

// dir "/mnt/a" takes "/mnt/a" and "/mnt/a/x" but not "/mnt/ab". The root takes every path, and
// paths are compared as given.
static bool UnderMountPoint(const std::string& path, const std::string& dir) {
    if (dir == "/") return true;
    return path.compare(0, dir.size(), dir) == 0 && (path.size() == dir.size() || path[dir.size()] == '/');
}

int FsIsMsdos(const char* path) {
    struct statfs sf;
    if (statfs(path, &sf) != 0 || sf.f_type != MSDOS_MAGIC) return 0;
    FILE* f = setmntent("/proc/self/mounts", "r");
    if (f == nullptr) return 0;
    std::string p = path, best, bestType;
    while (mntent* m = getmntent(f)) {
        std::string dir = Unescape(m->mnt_dir);
        // The longest mount point holding the path wins. With ">=", a later line for the same
        // directory replaces an earlier one.
        if (UnderMountPoint(p, dir) && dir.size() >= best.size()) {
            best = dir;
            bestType = m->mnt_type;
        }
    }
    endmntent(f);
    // vfat shares the magic, so only the mount type tells the two apart.
    return bestType == "msdos" ? 1 : 0;
}

int FsKeepsDosAttributes(const char* path) {
    struct statfs sf;
    return statfs(path, &sf) == 0 && sf.f_type == MSDOS_MAGIC ? 1 : 0;
}

int FsSpace(const char* path, std::uint64_t* avail, std::uint64_t* total) {
    struct statvfs sv;
    if (statvfs(path, &sv) != 0) {
        *avail = *total = 0;
        return errno;
    }
    // Blocks are counted in f_frsize units, or in f_bsize units when f_frsize is 0. For example,
    // 1000 blocks of 4096 give 4,096,000 bytes.
    const std::uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
    *avail = std::uint64_t(sv.f_bavail) * unit;
    *total = std::uint64_t(sv.f_blocks) * unit;
    return 0;
}
