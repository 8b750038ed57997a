// Watching one folder for changes with inotify, or by polling its time stamps.
#include "platform/dirwatch.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>

namespace {

bool forcePolling = false;

constexpr unsigned WATCH_MASK = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                                IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

long long Nanos(const struct timespec& t) { return (long long)t.tv_sec * 1000000000LL + t.tv_nsec; }

}   // namespace

bool FsIsNetwork(const char* path) {
    struct statfs fs;
    if (statfs(path, &fs) != 0) return false;
    switch ((unsigned long)fs.f_type) {
        case 0x6969:       // NFS
        case 0x517B:       // SMB
        case 0xFF534D42:   // CIFS
        case 0xFE534D42:   // SMB2
        case 0x73757245:   // Coda
        case 0x5346414F:   // AFS
        case 0x01021997:   // 9P
        case 0x00C36400:   // Ceph
        case 0x65735546:   // FUSE (sshfs and the like)
            return true;
        default: return false;
    }
}

void DirWatch::ForcePolling(bool on) { forcePolling = on; }

void DirWatch::Stop() {
    fd_.Reset();
    watching_ = false;
    path_.clear();
}

bool DirWatch::Watch(const char* path) {
    Stop();
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    path_ = path;
    watching_ = true;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtimeNs_ = Nanos(st.st_mtim);
    ctimeNs_ = Nanos(st.st_ctim);
    if (forcePolling || FsIsNetwork(path)) return true;
    UniqueFd fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // Without inotify, or out of watches (ENOSPC) or instances (EMFILE): the poll stands in.
    if (!fd.Valid() || (selfWd_ = inotify_add_watch(fd.Get(), path, WATCH_MASK)) < 0) return true;
    // The folder's own removal is seen in its parent: while it is the current directory (as the
    // panel's is) its inode lives on and reports nothing.
    const std::string p = path_;
    const std::size_t slash = p.find_last_of('/');
    parentWd_ = -1;
    if (slash != std::string::npos && slash + 1 < p.size()) {
        name_ = p.substr(slash + 1);
        const std::string parent = slash == 0 ? "/" : p.substr(0, slash);
        parentWd_ = inotify_add_watch(fd.Get(), parent.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    }
    fd_ = std::move(fd);
    return true;
}

// The poll's test: the folder is another one, or its entries changed since the last look.
bool DirWatch::StampChanged() {
    struct stat st;
    if (stat(path_.c_str(), &st) != 0) return true;
    const bool changed = st.st_dev != dev_ || st.st_ino != ino_ || Nanos(st.st_mtim) != mtimeNs_ ||
                         Nanos(st.st_ctim) != ctimeNs_;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    mtimeNs_ = Nanos(st.st_mtim);
    ctimeNs_ = Nanos(st.st_ctim);
    return changed;
}

int DirWatch::Read(std::unordered_set<std::string>* names) {
    if (!watching_) return 0;
    if (!fd_.Valid()) {
        struct stat st;
        if (stat(path_.c_str(), &st) != 0 || st.st_ino != ino_ || st.st_dev != dev_) return WATCH_GONE;
        return StampChanged() ? WATCH_RESCAN : 0;
    }
    int flags = 0;
    alignas(struct inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd_.Get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + off);
            off += ssize_t(sizeof(struct inotify_event) + ev->len);
            if (ev->mask & IN_Q_OVERFLOW) flags |= WATCH_RESCAN;
            if (ev->wd == parentWd_ && parentWd_ >= 0) {
                if (ev->len > 0 && name_ == ev->name) flags |= WATCH_GONE;
                continue;
            }
            if (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) flags |= WATCH_GONE;
            if (ev->len > 0 && ev->name[0]) names->insert(ev->name);
        }
    }
    return flags;
}
