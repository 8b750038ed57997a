// Whole folder trees through folder handles: the chain of open folders, measuring and removing.
#include "platform/dirtree.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Folders of a chain that keep their handles; the outer ones are opened again when needed.
constexpr std::size_t OPEN_FOLDERS = 48;

}   // namespace

// The walk reads and removes through fd afterwards, so the listing works on a duplicate that
// closedir can close in its place.
int ListFolder(int fd, std::vector<std::string>* names, std::vector<unsigned char>* types) {
    names->clear();
    types->clear();
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return errno;
    DIR* d = fdopendir(own);
    if (d == nullptr) {
        const int err = errno;
        close(own);
        return err;
    }
    // The duplicate shares its read position with fd, so without rewinding, a folder that was read
    // before would be listed only from where that reading stopped.
    rewinddir(d);
    // errno is cleared before each readdir, so a nonzero errno after the loop means a failed read
    // rather than the end of the folder.
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' && (e->d_name[1] == 0 || (e->d_name[1] == '.' && e->d_name[2] == 0)))
            continue;
        names->emplace_back(e->d_name);
        types->push_back(e->d_type);
        errno = 0;
    }
    const int err = errno;
    closedir(d);
    return err;
}

// AT_NO_AUTOMOUNT keeps an automount point from being mounted just by being asked; 0 comes back
// both when statx fails and when it does not report STATX_MNT_ID.
std::uint64_t MountOf(int parent, const char* name) {
    struct statx sx;
    if (statx(parent, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) != 0) return 0;
    return (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
}

int FolderChain::Push(int parent, const char* name, bool list) {
    FolderFrame f;
    // O_NOFOLLOW makes a link in place of the folder fail to open instead of being entered; the
    // device and inode taken below let Pop check a folder reopened through "..".
    f.fd = UniqueFd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!f.fd.Valid()) return errno;
    struct stat st;
    if (fstat(f.fd.Get(), &st) != 0) return errno;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.name = name;
    if (list) {
        if (int err = ListFolder(f.fd.Get(), &f.names, &f.types)) return err;
    }
    frames_.push_back(std::move(f));
    // Each push beyond OPEN_FOLDERS closes the one handle that is now OPEN_FOLDERS levels above
    // the new folder: with 49 frames frame 0 is closed, with 50 frame 1, so at most 48 stay open.
    if (frames_.size() > OPEN_FOLDERS) (void)frames_[frames_.size() - 1 - OPEN_FOLDERS].fd.Close();
    return 0;
}

// The folder above is reopened through ".." of the innermost one while that handle still exists,
// which is why pop_back comes last; the innermost frame goes even when ESTALE is returned.
int FolderChain::Pop() {
    int err = 0;
    if (frames_.size() >= 2) {
        FolderFrame& up = frames_[frames_.size() - 2];
        if (!up.fd.Valid()) {
            up.fd = UniqueFd(openat(TopFd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat st;
            if (!up.fd.Valid() || fstat(up.fd.Get(), &st) != 0 || st.st_dev != up.dev ||
                st.st_ino != up.ino) {
                (void)up.fd.Close();
                err = ESTALE;
            }
        }
    }
    frames_.pop_back();
    return err;
}

// Names are joined from the root as given, without doubling a slash: a root of "/tmp/" with
// folders "a" and "b" gives "/tmp/a/b".
std::string FolderChain::Path(const std::string& name) const {
    std::string path;
    for (const FolderFrame& f : frames_) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += f.name;
    }
    if (!name.empty()) {
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
    }
    return path;
}

// Frame 0, the root, is left out, so a chain of root, "a", "b" gives "a/b".
std::string FolderChain::Relative() const {
    std::string path;
    for (std::size_t i = 1; i < frames_.size(); ++i) {
        if (!path.empty()) path += '/';
        path += frames_[i].name;
    }
    return path;
}

namespace {

// The entry name inside parent: its lstat, 0 or errno.
int StatAt(int parent, const char* name, struct stat* st) {
    return fstatat(parent, name, st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

}   // namespace

// The root is looked at without following a link, and a link is counted nowhere, not even in
// ulOther.
int TreeMeasure(const char* path, TreeSize* size) {
    struct stat st;
    if (int err = StatAt(AT_FDCWD, path, &st)) return err;
    if (S_ISREG(st.st_mode)) {
        size->ulBytes += std::uint64_t(st.st_size);
        ++size->ulFiles;
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (!S_ISLNK(st.st_mode)) ++size->ulOther;
        return 0;
    }
    const std::uint64_t mount = MountOf(AT_FDCWD, path);
    FolderChain chain;
    // When the root cannot be pushed the chain stays empty, the loop never runs and its error is
    // returned.
    int first = chain.Push(AT_FDCWD, path, true);
    // Depth first: each entry of the innermost folder is visited, a folder among them is pushed
    // and becomes the innermost, and an exhausted folder is popped.
    while (!chain.Empty()) {
        FolderFrame& f = chain.Top();
        if (f.next == f.names.size()) {
            if (int err = chain.Pop(); err && !first) first = err;
            // The walk stops when the first recorded error is ESTALE, since the folders above can
            // then no longer be reached through "..".
            if (first == ESTALE) break;
            continue;
        }
        const char* name = f.names[f.next++].c_str();
        if (int err = StatAt(f.fd.Get(), name, &st)) {
            if (!first) first = err;
            continue;
        }
        if (S_ISREG(st.st_mode)) {
            size->ulBytes += std::uint64_t(st.st_size);
            ++size->ulFiles;
        } else if (S_ISDIR(st.st_mode)) {
            // Only when the root's mount is known, a subfolder whose mount differs or cannot be
            // told is skipped.
            if (mount != 0 && MountOf(f.fd.Get(), name) != mount) continue;
            if (int err = chain.Push(f.fd.Get(), name, true); err && !first) first = err;
        } else if (!S_ISLNK(st.st_mode)) {
            ++size->ulOther;
        }
    }
    return first;
}

namespace {

// Whether an entry's twin (its copy) holds the same, so the entry may go.
bool TwinHolds(int twinParent, const char* name, const struct stat& st) {
    // Without a twin handle nothing may go; entries of the same type other than regular files
    // count as the same.
    if (twinParent < 0) return false;
    struct stat tw;
    if (StatAt(twinParent, name, &tw) != 0) return false;
    if ((tw.st_mode & S_IFMT) != (st.st_mode & S_IFMT)) return false;
    if (!S_ISREG(st.st_mode)) return true;
    return tw.st_size == st.st_size && tw.st_mtim.tv_sec == st.st_mtim.tv_sec &&
           tw.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

struct Remover {
    explicit Remover(TreeRemoval& h) : how(h) {}
    TreeRemoval& how;
    FolderChain chain;
    FolderChain twins;   // with a twin: its folders, beside those of chain
    std::uint64_t mount = 0;
    int first = 0;
    bool stopped = false;

    // Only the first errno is kept for the result; onError answering false stops the removal.
    void Fail(const std::string& path, int err) {
        if (first == 0) first = err;
        if (how.onError && !how.onError(path, err)) stopped = true;
    }
    int TwinFd() const { return twins.Empty() ? -1 : twins.TopFd(); }

    // Enters the folder name of the innermost one; false when it could not be entered (or, with a
    // twin, when the twin is gone: the folder is kept).
    bool Enter(int parent, const char* name, const std::string& shown) {
        // The twin chain is pushed first and without listing, since its names are never visited:
        // the first push opens how.twin from the current folder, later ones the same name inside
        // the twin's innermost folder.
        if (!how.twin.empty()) {
            const int up = twins.Empty() ? AT_FDCWD : TwinFd();
            if (twins.Push(up, twins.Empty() ? how.twin.c_str() : name, false) != 0) {
                ++how.kept;
                return false;
            }
        }
        if (int err = chain.Push(parent, name, true)) {
            // The twin frame is popped again so both chains keep the same depth.
            if (!how.twin.empty()) (void)twins.Pop();
            Fail(shown, err);
            return false;
        }
        return true;
    }

    // Leaves the innermost folder, removing it when everything in it went.
    void Leave() {
        // The flag and the name are copied because Pop destroys the frame they belong to.
        const bool whole = chain.Top().whole;
        const std::string name = chain.Top().name;
        if (!twins.Empty()) (void)twins.Pop();
        const int popErr = chain.Pop();
        // A failed Pop means the folder above could not be reached again, so the removal stops
        // there.
        if (popErr != 0) {
            Fail(chain.Empty() ? name : chain.Path(name), popErr);
            stopped = true;
            return;
        }
        const int parent = chain.Empty() ? AT_FDCWD : chain.TopFd();
        if (!whole) {
            // A folder that keeps something keeps every folder above it as well, and EBUSY is
            // recorded unless an earlier error was.
            if (!chain.Empty()) chain.Top().whole = false;
            if (first == 0) first = EBUSY;
            return;
        }
        if (unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return;
        Fail(chain.Empty() ? name : chain.Path(name), errno);
        if (!chain.Empty()) chain.Top().whole = false;
    }

    // One entry of the innermost folder.
    void Visit(const std::string& nameStr) {
        FolderFrame& f = chain.Top();
        const char* name = nameStr.c_str();
        struct stat st;
        if (int err = StatAt(f.fd.Get(), name, &st)) {
            // An entry that went away by itself is treated as removed and leaves the folder whole.
            if (err == ENOENT) return;
            f.whole = false;
            Fail(chain.Path(nameStr), err);
            return;
        }
        if (!how.twin.empty() && !TwinHolds(TwinFd(), name, st)) {
            f.whole = false;
            ++how.kept;
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            if (mount != 0 && MountOf(f.fd.Get(), name) != mount) {
                f.whole = false;
                if (how.onMount) how.onMount(chain.Path(nameStr));
                return;
            }
            // The parent is looked up again through chain.Top() because a failed Enter did not add
            // a frame.
            if (!Enter(f.fd.Get(), name, chain.Path(nameStr))) chain.Top().whole = false;
            return;
        }
        if (unlinkat(f.fd.Get(), name, 0) == 0 || errno == ENOENT) return;
        f.whole = false;
        Fail(chain.Path(nameStr), errno);
    }

    void Run(const char* path) {
        struct stat st;
        if (int err = StatAt(AT_FDCWD, path, &st)) {
            if (err != ENOENT) Fail(path, err);
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            // A root that is not a folder, a link included, is unlinked directly.
            if (unlink(path) != 0 && errno != ENOENT) Fail(path, errno);
            return;
        }
        mount = MountOf(AT_FDCWD, path);
        if (!Enter(AT_FDCWD, path, path)) return;
        while (!chain.Empty() && !stopped) {
            // Stopping is asked before every entry and before every folder that is left.
            if (how.stop && how.stop()) {
                stopped = true;
                if (first == 0) first = ECANCELED;
                break;
            }
            // The frame is fetched anew on each pass because a Push in Visit may move the frames
            // of the chain.
            FolderFrame& f = chain.Top();
            if (f.next == f.names.size()) {
                Leave();
                continue;
            }
            Visit(f.names[f.next++]);
        }
        if (stopped && first == 0) first = ECANCELED;
    }
};

}   // namespace

int RemoveTree(const char* path, TreeRemoval& how) {
    Remover r(how);
    r.Run(path);
    return r.first;
}

int RemoveTree(const char* path, const TreeErrorFn& onError, const TreeStopFn& stop) {
    // No mount callback and an empty twin, so entries are removed without comparing them to a
    // copy.
    TreeRemoval how{onError, stop, nullptr, "", 0};
    return RemoveTree(path, how);
}

// Climbs from inner through "..", each step relative to the folder before, so a folder deeper
// than PATH_MAX is judged as well; the folders are compared by device and inode.
int PathInside(const char* inner, const char* outer) {
    struct stat out, st;
    if (stat(outer, &out) != 0) return 0;
    UniqueFd at(open(inner, O_PATH | O_CLOEXEC));
    if (!at.Valid() || fstat(at.Get(), &st) != 0) return 0;
    // inner is compared as it is first; only then does the climb through ".." begin.
    if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) return 1;
    if (!S_ISDIR(st.st_mode)) {   // a file: the climb starts at its folder
        const char* slash = std::strrchr(inner, '/');
        // The folder of a file: "f" gives ".", "/f" gives "/", and "d/f" gives "d".
        const std::string parent = slash == nullptr ? "." : slash == inner ? "/" : std::string(inner, slash);
        at = UniqueFd(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.Valid() || fstat(at.Get(), &st) != 0) return 0;
    }
    for (;;) {
        if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) return 1;
        UniqueFd up(openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt;
        if (!up.Valid() || fstat(up.Get(), &upSt) != 0) return 0;
        // At the root ".." is the folder itself, so reaching it without meeting outer means inner
        // is not inside outer.
        if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino) return 0;   // the root
        at = std::move(up);
        st = upSt;
    }
}
