// Whole folder trees: measuring and removing them through folder handles, never following links.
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

#include "platform/uniquefd.h"

namespace {

// The names in an open folder, without "." and "..". Takes over fd.
int ListNames(int fd, std::vector<std::string>* names) {
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        int err = errno;
        close(fd);
        return err;
    }
    errno = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names->emplace_back(e->d_name);
        errno = 0;
    }
    int err = errno;
    closedir(d);
    std::sort(names->begin(), names->end());
    return err;
}

// Opens the folder name inside parent, refusing a link; 0 or errno.
int OpenFolderAt(int parent, const char* name, int* fd) {
    *fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return *fd < 0 ? errno : 0;
}

int MeasureAt(int parent, const char* name, TreeSize* size, int depth) {
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISREG(st.st_mode)) {
        size->ulBytes += std::uint64_t(st.st_size);
        ++size->ulFiles;
        return 0;
    }
    if (S_ISLNK(st.st_mode)) return 0;
    if (!S_ISDIR(st.st_mode)) {
        ++size->ulOther;
        return 0;
    }
    if (depth > 4096) return ELOOP;
    int fd;
    if (int err = OpenFolderAt(parent, name, &fd)) return err;
    int inner = dup(fd);
    std::vector<std::string> names;
    int rc = ListNames(fd, &names);
    if (inner < 0) return rc ? rc : errno;
    for (const std::string& n : names) {
        int err = MeasureAt(inner, n.c_str(), size, depth + 1);
        if (rc == 0) rc = err;
    }
    close(inner);
    return rc;
}

struct Remover {
    const TreeErrorFn& onError;
    const TreeStopFn& stop;
    int first = 0;
    bool stopped = false;

    // false when the removal is to stop.
    bool Fail(const std::string& path, int err) {
        if (first == 0) first = err;
        if (!onError(path, err)) stopped = true;
        return !stopped;
    }

    // Removes name inside parent; false when something in it stayed.
    bool At(int parent, const char* name, const std::string& shown, int depth) {
        if (stopped) return false;
        if (stop()) {
            stopped = true;
            if (first == 0) first = ECANCELED;
            return false;
        }
        struct stat st;
        if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return true;   // gone already
            Fail(shown, errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) {
            if (unlinkat(parent, name, 0) == 0 || errno == ENOENT) return true;
            Fail(shown, errno);
            return false;
        }
        if (depth > 4096) {
            Fail(shown, ELOOP);
            return false;
        }
        int fd;
        if (int err = OpenFolderAt(parent, name, &fd)) {
            Fail(shown, err);
            return false;
        }
        int inner = dup(fd);
        std::vector<std::string> names;
        int err = ListNames(fd, &names);
        if (inner < 0 || err != 0) {
            if (inner >= 0) close(inner);
            Fail(shown, err ? err : errno);
            return false;
        }
        bool whole = true;
        for (const std::string& n : names) {
            if (!At(inner, n.c_str(), shown + "/" + n, depth + 1)) whole = false;
            if (stopped) break;
        }
        close(inner);
        if (!whole) return false;
        if (unlinkat(parent, name, AT_REMOVEDIR) == 0) return true;
        Fail(shown, errno);
        return false;
    }
};

}   // namespace

int TreeMeasure(const char* path, TreeSize* size) { return MeasureAt(AT_FDCWD, path, size, 0); }

int RemoveTree(const char* path, const TreeErrorFn& onError, const TreeStopFn& stop) {
    Remover r{onError, stop};
    r.At(AT_FDCWD, path, path, 0);
    return r.first;
}

int FolderNames(const char* path, std::vector<std::string>* names) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    return ListNames(fd, names);
}

// Climbs from inner through "..", each step relative to the folder before, so a folder deeper
// than PATH_MAX is judged as well; the folders are compared by device and inode.
int PathInside(const char* inner, const char* outer) {
    struct stat out, st;
    if (stat(outer, &out) != 0) return 0;
    UniqueFd at(open(inner, O_PATH | O_CLOEXEC));
    if (!at.Valid() || fstat(at.Get(), &st) != 0) return 0;
    if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) return 1;
    if (!S_ISDIR(st.st_mode)) {   // a file: the climb starts at its folder
        const char* slash = std::strrchr(inner, '/');
        const std::string parent = slash == nullptr ? "." : slash == inner ? "/" : std::string(inner, slash);
        at = UniqueFd(open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!at.Valid() || fstat(at.Get(), &st) != 0) return 0;
    }
    for (;;) {
        if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) return 1;
        UniqueFd up(openat(at.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat upSt;
        if (!up.Valid() || fstat(up.Get(), &upSt) != 0) return 0;
        if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino) return 0;   // the root
        at = std::move(up);
        st = upSt;
    }
}
