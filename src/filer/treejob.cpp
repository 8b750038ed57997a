// Copy, move and delete of many entries and whole folders, on top of the single-file copy engine.
#include "filer/treejob.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/numfmt.h"
#include "cons32/cons32.h"
#include "filer/fileman.h"
#include "filer/marking.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "cons32/console_keys.h"
#include "platform/dirsearch.h"
#include "platform/filecopy.h"
#include "platform/dirtree.h"

COPY_PROGRESS* copy_progress = nullptr;
int fileman_errors_ask = 0;

namespace {

std::string Join(const std::string& dirPath, const std::string& name) {
    if (dirPath.empty()) return name;
    return dirPath.back() == '/' ? dirPath + name : dirPath + "/" + name;
}

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the extended attributes of one folder to another through their handles.
int CopyFolderEAs(const std::string& src, const std::string& dst) {
    int s = open(src.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (s < 0) return errno;
    int d = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (d < 0) {
        int err = errno;
        close(s);
        return err;
    }
    std::string names, list;
    int err = EaEnumerate(s, &names);
    if (err == 0 && !names.empty()) err = EaReadList(s, names, &list);
    if (err == 0 && !list.empty()) err = EaWriteList(d, list);
    close(s);
    close(d);
    return err;
}

}   // namespace

TreeJob::TreeJob(DIR_INFO* d) : dir(d) { fileman_errors_ask = 1; }

TreeJob::~TreeJob() {
    fileman_errors_ask = 0;
    copy_progress = nullptr;
}

void TreeJob::Measure(const std::vector<std::string>& sources, const std::string& destFolder) {
    struct stat dest;
    const bool onlyOther = !destFolder.empty() && stat(destFolder.c_str(), &dest) == 0;
    for (const std::string& s : sources) {
        struct stat st;
        if (onlyOther && lstat(s.c_str(), &st) == 0 && st.st_dev == dest.st_dev) continue;
        if (stat(s.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ulTotal += std::uint64_t(st.st_size);
            continue;
        }
        TreeSize size;
        TreeMeasure(s.c_str(), &size);
        ulTotal += size.ulBytes;
    }
}

bool TreeJob::Ask(const std::string& text, int err) {
    if (err == -1) return error_ask(MsgOf(dir), "%s", text.c_str()) == 0;
    return error_ask(MsgOf(dir), "%s: %s", text.c_str(), std::strerror(err)) == 0;
}

TreeJob::Result TreeJob::Fail(const std::string& text, int err) {
    if (Ask(text, err)) return INCOMPLETE;
    stopped = true;
    return STOP;
}

// ESC typed between entries stops the job; one waiting key is read, any other is dropped.
bool TreeJob::EscWaiting() {
    if (!con_kbhit()) return false;
    if (con_getkey() != KEY_ESC) return false;
    stopped = true;
    return true;
}

void TreeJob::Undo(std::size_t from) {
    while (created.size() > from) {
        const std::string path = created.back();
        created.pop_back();
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) rmdir(path.c_str());
        else unlink(path.c_str());
    }
}

TreeJob::Result TreeJob::CopyFile(const std::string& src, const std::string& dst, std::uint64_t size) {
    struct stat st;
    const bool existed = lstat(dst.c_str(), &st) == 0;
    // The copy engine takes the size for its bar from an entry record.
    alignas(FILE_INFO) unsigned char rec[sizeof(FILE_INFO) + 8] = {};
    FILE_INFO* file = reinterpret_cast<FILE_INFO*>(rec);
    file->ulSize = size;
    COPY_PROGRESS progress{ulDone, ulTotal};
    copy_progress = &progress;
    VIDCLEARLINE(dir->lay.iMsgRow + 1, COLOR_TOP_BOTTOM);
    int rc = FileCopy(dir, file, src.c_str(), dst.c_str());
    copy_progress = nullptr;
    ulDone += size;
    switch (rc) {
        case COPY_OK:
            if (!existed) created.push_back(dst);
            return OK;
        case COPY_DECLINED: ++declined; return INCOMPLETE;
        case 2:   // the error line was answered with Enter: go on
            return INCOMPLETE;
        default:   // ESC during the copy or on its error line
            stopped = true;
            return STOP;
    }
}

TreeJob::Result TreeJob::CopyLink(const std::string& src, const std::string& dst, const struct stat& st) {
    std::string target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    for (;;) {
        ssize_t n = readlink(src.c_str(), target.data(), target.size());
        if (n < 0) return Fail("reading link " + src, errno);
        if (std::size_t(n) < target.size()) {
            target.resize(std::size_t(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (symlink(target.c_str(), dst.c_str()) != 0) return Fail("creating link " + dst, errno);
    created.push_back(dst);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return OK;
}

TreeJob::Result TreeJob::CopyFolder(const std::string& src, const std::string& dst, const struct stat& st) {
    struct stat dstSt;
    bool made = false;
    if (lstat(dst.c_str(), &dstSt) == 0) {
        if (!S_ISDIR(dstSt.st_mode)) return Fail("creating dest folder " + dst, EEXIST);
    } else {
        // Owner-only until it is whole; its own permission bits are set at the end.
        if (mkdir(dst.c_str(), 0700) != 0) return Fail("creating dest folder " + dst, errno);
        created.push_back(dst);
        made = true;
    }
    std::vector<std::string> names;
    if (int err = FolderNames(src.c_str(), &names)) {
        Result r = Fail("reading folder " + src, err);
        if (r == STOP || moving) return r;
    }
    Result result = OK;
    for (const std::string& n : names) {
        Result r = CopyNode(Join(src, n), Join(dst, n), false);
        if (r == STOP) return STOP;
        if (r != OK) {
            result = INCOMPLETE;
            if (moving) return result;
        }
    }
    if (made) {
        if (int err = CopyFolderEAs(src, dst); err != 0 && err != ENOTSUP) {
            Result r = Fail("writing EAs " + dst, err);
            if (r == STOP) return STOP;
            result = INCOMPLETE;
            if (moving) return result;
        }
        chmod(dst.c_str(), st.st_mode & 0777);
        struct timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, dst.c_str(), times, 0);
    }
    return result;
}

TreeJob::Result TreeJob::CopyNode(const std::string& src, const std::string& dst, bool followLink) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return Fail("reading " + src, errno);
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (followLink && stat(src.c_str(), &target) == 0 && S_ISREG(target.st_mode))
            return CopyFile(src, dst, std::uint64_t(target.st_size));
        return CopyLink(src, dst, st);
    }
    if (S_ISREG(st.st_mode)) return CopyFile(src, dst, std::uint64_t(st.st_size));
    if (S_ISDIR(st.st_mode)) return CopyFolder(src, dst, st);
    ++skipped;   // named pipes, sockets and devices are not copied (the message counts them)
    return OK;
}

TreeJob::Result TreeJob::Copy(const std::string& src, const std::string& dst, bool followLink) {
    struct stat st;
    if (lstat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        struct stat dstSt;
        const bool exists = lstat(dst.c_str(), &dstSt) == 0;
        if (PathInside(exists ? dst.c_str() : ParentOf(dst).c_str(), src.c_str()))
            return Fail("You can't copy a folder into itself", -1);
    }
    moving = false;
    return CopyNode(src, dst, followLink);
}

TreeJob::Result TreeJob::Move(const std::string& src, const std::string& dst) {
    struct stat st, dstSt;
    if (lstat(src.c_str(), &st) != 0) return Fail("moving " + src, errno);
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir && PathInside(ParentOf(dst).c_str(), src.c_str()))
        return Fail("You can't move a folder into itself", -1);
    if (lstat(dst.c_str(), &dstSt) == 0) {
        if (st.st_dev == dstSt.st_dev && st.st_ino == dstSt.st_ino)
            return Fail("Source and destination must be different.", -1);
        if (isDir || S_ISDIR(dstSt.st_mode)) return Fail("moving to " + dst, EEXIST);
        struct stat parent;
        if (stat(ParentOf(dst).c_str(), &parent) == 0 && parent.st_dev == st.st_dev) {
            // One file system: a rename, which replaces the old file only when the user agrees.
            struct stat shown;
            if (stat(dst.c_str(), &shown) != 0) shown = dstSt;
            int answer =
                AskYesNo(dir, "Overwrite '%s' [%s]?", dst.c_str(), DescribeExisting(dir, shown).c_str(), 1);
            if (answer < 0) {
                stopped = true;
                return STOP;
            }
            if (answer == 0) {
                ++declined;
                return INCOMPLETE;
            }
            if (rename(src.c_str(), dst.c_str()) == 0) return OK;
            if (errno != EXDEV) return Fail("moving " + src, errno);
        }
    } else {
        int err = RenameNoReplace(src.c_str(), dst.c_str());
        if (err == 0) return OK;
        if (err != EXDEV) return Fail("moving " + src, err);
    }
    // Another file system: the source goes only once the copy is complete and closed. A copy that
    // did not finish is removed again, so nothing half-moved is left on either side.
    const std::size_t mark = created.size();
    const int skippedBefore = skipped, declinedBefore = declined;
    moving = true;
    Result r = CopyNode(src, dst, false);
    moving = false;
    if (r != OK || skipped != skippedBefore || declined != declinedBefore) {
        Undo(mark);
        if (r == OK) r = INCOMPLETE;
        if (skipped != skippedBefore && r != STOP) {
            r = Fail("Folder " + src + " holds special files: not moved", -1);
        }
        return r;
    }
    created.resize(mark);   // the copy stays: it is the moved entry now
    int err = 0;
    if (isDir) {
        err = RemoveTree(
            src.c_str(), [&](const std::string& p, int e) { return Ask("removing " + p, e); },
            [] { return false; });
    } else if (unlink(src.c_str()) != 0) {
        err = errno;
        return Fail("removing " + src, err);
    }
    return err == 0 ? OK : INCOMPLETE;
}

TreeJob::Result TreeJob::Remove(const std::string& src) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return Fail("removing " + src, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(src.c_str()) == 0) return OK;
        return Fail("removing " + src, errno);
    }
    bool stop = false;
    int err = RemoveTree(
        src.c_str(),
        [&](const std::string& p, int e) {
            if (Ask("removing " + p, e)) return true;
            stop = true;
            return false;
        },
        [&] { return EscWaiting(); });
    if (stop || stopped) {
        stopped = true;
        return STOP;
    }
    return err == 0 ? OK : INCOMPLETE;
}

int FolderHasEntries(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
    DIR* d = opendir(path);
    if (d == nullptr) return 0;
    int found = 0;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            found = 1;
            break;
        }
    }
    closedir(d);
    return found;
}

std::string MarkedSummary(const DIR_INFO* dir) {
    std::uint64_t bytes = 0;
    const int n = MarkedCount(dir, &bytes);
    char num[NUM_COMMAS_LEN];
    return std::to_string(n) + " marked, " + num_commas(num, bytes) + " bytes";
}

void RereadAfterJob(DIR_INFO* dir, const std::vector<std::string>& handled) {
    ChangePath(dir, ".", CHDIR_SAVE_CURSOR);
    if (handled.empty()) return;
    UnmarkNames(dir, handled);
    DrawAll(dir);
}
