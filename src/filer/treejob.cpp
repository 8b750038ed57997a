// Copy, move and delete of many entries and whole folders, through folder handles.
#include "filer/treejob.h"

#include <cerrno>
#include <chrono>
#include <memory>
#include <tuple>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/numfmt.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "filer/fileman.h"
#include "filer/marking.h"
#include "filer/progress.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "platform/dirsearch.h"
#include "platform/dirtree.h"

int fileman_errors_ask = 0;

namespace {

std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The last columns of path that fit in room, "..." before them when cut (never inside a
// UTF-8 character).
std::string Shortened(const std::string& path, std::size_t room) {
    if (path.size() <= room || room < 4) return path;
    std::size_t from = path.size() - (room - 3);
    while (from < path.size() && (static_cast<unsigned char>(path[from]) & 0xC0) == 0x80) ++from;
    return "..." + path.substr(from);
}

std::uint64_t NowMs() { return progress_clock(); }

char* JobBuffer() {
    static char* buffer = nullptr;
    if (buffer == nullptr) buffer = static_cast<char*>(YEW_MALLOC(COPY_BUF_SIZE));
    return buffer;
}

// Copies the extended attributes of one open entry to another: 0 or errno (ENOTSUP: none kept).
int CopyEAsAt(int s, int d) {
    std::string names, list;
    int err = EaEnumerate(s, &names);
    if (err == 0 && !names.empty()) err = EaReadList(s, names, &list);
    if (err == 0 && !list.empty()) err = EaWriteList(d, list);
    return err;
}

// The permission bits and times of st set on the open folder or file fd.
void SetInfo(int fd, const struct stat& st) {
    (void)fchmod(fd, st.st_mode & 0777);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)futimens(fd, times);
}

}   // namespace

// One folder of a copy: whether the job made its copy, and the source's information to give it
// at the end.
struct TreeJob::Frame {
    bool made;
    struct stat st;
};

// The first progress shows after 40 ms: a short job never flickers or looks at the keyboard.
TreeJob::TreeJob(DIR_INFO* d, JobProgress* p) : dir(d), progress(p), lastTick(NowMs()) {
    fileman_errors_ask = 1;
}

TreeJob::~TreeJob() { fileman_errors_ask = 0; }

void TreeJob::Measure(const std::vector<std::string>& sources, const std::string& destFolder) {
    struct stat dest;
    const bool onlyOther = !destFolder.empty() && stat(destFolder.c_str(), &dest) == 0;
    for (const std::string& s : sources) {
        struct stat st;
        if (onlyOther && lstat(s.c_str(), &st) == 0 && st.st_dev == dest.st_dev) continue;
        if (stat(s.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            ulTotal += std::uint64_t(st.st_size);
            ++filesTotal;
            continue;
        }
        TreeSize size;
        // A followed link to a folder is measured through it.
        TreeMeasure(stat(s.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? (s + "/.").c_str() : s.c_str(), &size);
        ulTotal += size.ulBytes;
        filesTotal += size.ulFiles;
    }
}

bool TreeJob::Ask(const std::string& text, const std::string& path, int err) {
    // The reason first; the path shortened to what is left before the key hint.
    std::string msg = err == -1 ? text : std::string(std::strerror(err)) + ": " + text;
    if (!path.empty()) {
        const int room = dir->lay.iScreenWidth - 32 - int(msg.size()) - 1;
        msg += " " + Shortened(path, std::size_t(room > 8 ? room : 8));
    }
    return error_ask(MsgOf(dir), "%s", msg.c_str()) == 0;
}

TreeJob::Result TreeJob::Fail(const std::string& text, const std::string& path, int err) {
    if (Ask(text, path, err)) return INCOMPLETE;
    stopped = true;
    return STOP;
}

bool TreeJob::Due() { return NowMs() - lastTick >= 40; }

bool TreeJob::Moved(const char* verb, const FolderChain* from, const FolderChain* to, const char* name,
                    std::uint64_t done) {
    if (progress == nullptr) return false;
    if (Due()) {
        lastTick = NowMs();
        progress->Show(verb, from->Path(name), to ? to->Path(name) : std::string(),
                       JobFigures{done, ulTotal, filesDone, filesTotal, &rate});
    }
    if (progress->Stop()) stopped = true;
    return stopped;
}

namespace {

// Hears the chunks of one file in a job: the job's bar moves, ESC stops.
class JobChunks final : public CopyObserver {
public:
    JobChunks(TreeJob* job, std::uint64_t done, const FolderChain* from, const FolderChain* to,
              const char* name)
        : job_(job), done_(done), from_(from), to_(to), name_(name) {}
    bool Moved(std::uint64_t bytes) override {
        return job_->Moved("Copying", from_, to_, name_, done_ + bytes);
    }

private:
    TreeJob* job_;
    std::uint64_t done_;
    const FolderChain *from_, *to_;
    const char* name_;
};

}   // namespace

// A file inside a folder of the job, through the folders' handles; the copy takes its name at
// once (its folder is new or the name was free) and is removed again if it does not finish.
TreeJob::Result TreeJob::CopyFileAt(int srcDir, const char* name, int dstDir, const char* dstName,
                                    const struct stat& known, const FolderChain* from,
                                    const FolderChain* to) {
    if (known.st_nlink > 1) {   // a hard link to a file copied before: the same link here
        auto it = linked.find({known.st_dev, known.st_ino});
        if (it != linked.end() && linkat(AT_FDCWD, it->second.c_str(), dstDir, dstName, 0) == 0) {
            ulDone += std::uint64_t(known.st_size);
            ++filesDone;
            return OK;
        }
    }
    UniqueFd s(openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!s.Valid()) return Fail("opening", from->Path(name), errno);
    struct stat st;
    if (fstat(s.Get(), &st) != 0) return Fail("opening", from->Path(name), errno);
    UniqueFd d(openat(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!d.Valid()) {
        const int err = errno;
        if (err == EEXIST && to->Path(dstName).size() < PATH_MAX) {   // the engine asks to overwrite
            (void)s.Close();
            return CopyOneFile(from->Path(name), to->Path(dstName), std::uint64_t(st.st_size));
        }
        return Fail("creating", to->Path(dstName), err);
    }
    MarkUnfinished(dstDir, dstName);
    struct Unfinished {   // removes the copy unless it completes (also when a signal unwinds)
        int dir;
        const char* name;
        bool done = false;
        ~Unfinished() {
            MarkUnfinished(-1, nullptr);
            if (!done) unlinkat(dir, name, 0);
        }
    } guard{dstDir, dstName};
    JobChunks chunks(this, ulDone, from, to, name);
    CopyFailure side;
    const int err = CopyData(s.Get(), d.Get(), JobBuffer(), COPY_BUF_SIZE, &methods, &chunks, &side);
    if (err == ECANCELED) {
        stopped = true;
        return STOP;
    }
    if (err != 0)
        return Fail(side == COPY_WRITE_FAILED ? "writing" : "reading",
                    side == COPY_WRITE_FAILED ? to->Path(dstName) : from->Path(name), err);
    if (int e = CopyEAsAt(s.Get(), d.Get()); e != 0 && e != ENOTSUP)
        return Fail("writing EAs", to->Path(dstName), e);
    SetInfo(d.Get(), st);
    if (int e = d.Close()) return Fail("closing", to->Path(dstName), e);
    guard.done = true;
    ulDone += std::uint64_t(st.st_size);
    ++filesDone;
    if (st.st_nlink > 1) {
        const std::string first = to->Path(dstName);
        if (first.size() < PATH_MAX) linked[{st.st_dev, st.st_ino}] = first;
    }
    return OK;
}

TreeJob::Result TreeJob::CopyLinkAt(int srcDir, const char* name, int dstDir, const char* dstName,
                                    const struct stat& st, const std::string& shown) {
    std::string target(std::size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    for (;;) {
        ssize_t n = readlinkat(srcDir, name, target.data(), target.size());
        if (n < 0) return Fail("reading link", shown, errno);
        if (std::size_t(n) < target.size()) {
            target.resize(std::size_t(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (symlinkat(target.c_str(), dstDir, dstName) != 0) return Fail("creating link", shown, errno);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    utimensat(dstDir, dstName, times, AT_SYMLINK_NOFOLLOW);
    return OK;
}

// A single file named by its path, through the copy engine (its overwrite question and checks).
TreeJob::Result TreeJob::CopyOneFile(const std::string& src, const std::string& dst, std::uint64_t size) {
    alignas(FILE_INFO) unsigned char rec[sizeof(FILE_INFO) + 8] = {};
    FILE_INFO* file = reinterpret_cast<FILE_INFO*>(rec);
    file->ulSize = size;
    FileCopyObserver* bar =
        progress ? progress->OneFile(size, JobFigures{ulDone, ulTotal, filesDone, filesTotal, &rate})
                 : nullptr;
    const int rc = FileCopy(dir, file, src.c_str(), dst.c_str(), bar);
    ulDone += size;
    lastTick = NowMs();
    switch (rc) {
        case COPY_OK: ++filesDone; return OK;
        case COPY_DECLINED: ++declined; return INCOMPLETE;
        case 2: return INCOMPLETE;              // the error line was answered with Enter: go on
        default: stopped = true; return STOP;   // ESC during the copy or on its error line
    }
}

// Leaves the innermost folder of both sides, giving the copy its information; a failure turns
// *result into INCOMPLETE or STOP.
void TreeJob::LeaveFolder(FolderChain& from, FolderChain& to, std::vector<Frame>& frames, Result* result) {
    const Frame& f = frames.back();
    if (f.made) {
        if (int e = CopyEAsAt(from.TopFd(), to.TopFd()); e != 0 && e != ENOTSUP && *result != STOP)
            *result = Fail("writing EAs", to.Path(), e) == STOP ? STOP : INCOMPLETE;
        SetInfo(to.TopFd(), f.st);
    }
    frames.pop_back();
    int e1 = from.Pop(), e2 = to.Pop();
    if ((e1 || e2) && *result != STOP) {
        Fail("returning to", from.Path(), e1 ? e1 : e2);
        *result = STOP;
    }
}

// Makes (or takes) the copy of the folder name of parent and enters both; the copy gets the
// folder's information st when it is left.
TreeJob::Result TreeJob::EnterFolder(FolderChain& from, FolderChain& to, std::vector<Frame>& frames,
                                     int parent, const char* name, const struct stat& st) {
    bool madeDir = false;
    if (mkdirat(to.TopFd(), name, 0700) == 0) madeDir = true;
    else if (errno != EEXIST) return Fail("creating folder", to.Path(name), errno);
    if (int err = to.Push(to.TopFd(), name, false)) return Fail("opening folder", to.Path(name), err);
    if (madeDir) made.insert({to.Top().dev, to.Top().ino});
    if (int e = from.Push(parent, name, true)) {
        // One fault, one error: the copy of the folder stays, with its information.
        SetInfo(to.TopFd(), st);
        (void)to.Pop();
        return Fail("reading folder", from.Path(name), e);
    }
    frames.push_back(Frame{madeDir, st});
    return OK;
}

// A folder and everything in it, one level at a time through the folders' handles. Folders the
// job makes are owner-only until their entries are in; they get the source's permission bits
// and times when left, also when the job stops half-way.
TreeJob::Result TreeJob::CopyTree(const std::string& src, const std::string& dst, bool follow) {
    FolderChain from, to;
    std::vector<Frame> frames;
    struct stat st;
    if (stat((src + "/.").c_str(), &st) != 0) return Fail("reading folder", src, errno);
    const std::uint64_t mount = MountOf(AT_FDCWD, follow ? (src + "/.").c_str() : src.c_str());
    bool madeHere = false;
    struct stat dstSt;
    if (lstat(dst.c_str(), &dstSt) == 0) {
        if (!S_ISDIR(dstSt.st_mode)) return Fail("creating folder", dst, EEXIST);
    } else if (mkdir(dst.c_str(), 0700) != 0) {
        return Fail("creating folder", dst, errno);
    } else {
        madeHere = true;
        madeTop = true;
    }
    if (int err = to.Push(AT_FDCWD, dst.c_str(), false)) return Fail("opening folder", dst, err);
    if (madeHere) made.insert({to.Top().dev, to.Top().ino});
    frames.push_back(Frame{madeHere, st});
    if (int err = from.Push(AT_FDCWD, follow ? (src + "/.").c_str() : src.c_str(), true)) {
        SetInfo(to.TopFd(), st);
        return Fail("reading folder", src, err);
    }
    from.Top().name = src;

    Result result = OK;
    auto leave = [&] { LeaveFolder(from, to, frames, &result); };
    while (!from.Empty()) {
        FolderFrame& f = from.Top();
        if (result == STOP || (moving && result != OK)) {
            leave();
            continue;
        }
        if (f.next == f.names.size()) {
            leave();
            continue;
        }
        const std::size_t i = f.next++;
        const char* name = f.names[i].c_str();
        if (Due() && Moved("Copying", &from, &to, name, ulDone)) {
            result = STOP;
            continue;
        }
        Result r = OK;
        if (fstatat(f.fd.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            r = errno == ENOENT ? OK : Fail("reading", from.Path(name), errno);
        } else if (S_ISREG(st.st_mode)) {
            r = CopyFileAt(f.fd.Get(), name, to.TopFd(), name, st, &from, &to);
        } else if (S_ISLNK(st.st_mode)) {
            r = CopyLinkAt(f.fd.Get(), name, to.TopFd(), name, st, from.Path(name));
        } else if (S_ISDIR(st.st_mode)) {
            if (made.count({st.st_dev, st.st_ino})) continue;   // a copy this job made: not entered
            if (mount != 0 && MountOf(f.fd.Get(), name) != mount) {
                mounts.push_back(from.Path(name));
                continue;
            }
            r = EnterFolder(from, to, frames, f.fd.Get(), name, st);
        } else {
            ++skipped;   // named pipes, sockets and devices are not copied (the message counts them)
        }
        if (r == STOP) result = STOP;
        else if (r != OK) result = INCOMPLETE;
    }
    return result;
}

TreeJob::Result TreeJob::CopyNode(const std::string& src, const std::string& dst, bool followTop) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return Fail("reading", src, errno);
    bool follow = false;
    if (S_ISLNK(st.st_mode) && followTop) {
        struct stat target;
        if (stat(src.c_str(), &target) == 0 && (S_ISREG(target.st_mode) || S_ISDIR(target.st_mode))) {
            st = target;
            follow = true;
        }
    }
    if (S_ISDIR(st.st_mode)) return CopyTree(src, dst, follow);
    if (S_ISLNK(st.st_mode)) {
        const std::string parent = ParentOf(dst), base = BaseOf(dst);
        UniqueFd d(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!d.Valid()) return Fail("opening folder", parent, errno);
        return CopyLinkAt(AT_FDCWD, src.c_str(), d.Get(), base.c_str(), st, src);
    }
    if (S_ISREG(st.st_mode)) {
        // Through the handles where the name is free (the engine asks before replacing a file).
        // The folders stay open for the next entry from and to the same folders.
        if (follow) return CopyOneFile(src, dst, std::uint64_t(st.st_size));
        const std::string srcDir = ParentOf(src), dstDir = ParentOf(dst);
        for (auto [cache, key, path] :
             {std::tuple{&fromCache, &fromKey, &srcDir}, std::tuple{&toCache, &toKey, &dstDir}}) {
            if (*cache && *key == *path) continue;
            key->clear();
            *cache = std::make_unique<FolderChain>();
            if ((*cache)->Push(AT_FDCWD, path->c_str(), false) != 0) {
                cache->reset();
                return CopyOneFile(src, dst, std::uint64_t(st.st_size));
            }
            (*cache)->Top().name = *path;
            *key = *path;
        }
        const std::string name = BaseOf(src), dstName = BaseOf(dst);
        return CopyFileAt(fromCache->TopFd(), name.c_str(), toCache->TopFd(), dstName.c_str(), st,
                          fromCache.get(), toCache.get());
    }
    ++skipped;
    return OK;
}

TreeJob::Result TreeJob::Copy(const std::string& src, const std::string& dst, bool followTop) {
    struct stat st, lst;
    const bool have = lstat(src.c_str(), &lst) == 0;
    const bool isLink = have && S_ISLNK(lst.st_mode);
    const bool folder = isLink ? followTop && stat(src.c_str(), &st) == 0 && S_ISDIR(st.st_mode)
                               : have && S_ISDIR(lst.st_mode);
    if (folder) {
        struct stat dstSt;
        const bool exists = lstat(dst.c_str(), &dstSt) == 0;
        if (PathInside(exists ? dst.c_str() : ParentOf(dst).c_str(), (src + "/.").c_str()))
            return Fail("You can't copy a folder into itself", "", -1);
    }
    moving = false;
    return CopyNode(src, dst, followTop);
}

// Takes away the copy of an unfinished move (when the job made it): after a failure, ESC, or a
// signal that ends the program at one of the job's questions.
void TreeJob::UndoMove(const std::string& dst) {
    if (!madeTop) return;
    madeTop = false;
    TreeRemoval how{nullptr, nullptr, nullptr, "", 0};
    (void)RemoveTree(dst.c_str(), how);
}

TreeJob::Result TreeJob::Move(const std::string& src, const std::string& dst) {
    struct stat st, dstSt;
    if (lstat(src.c_str(), &st) != 0) return Fail("moving", src, errno);
    const bool isDir = S_ISDIR(st.st_mode);
    if (isDir && PathInside(ParentOf(dst).c_str(), src.c_str()))
        return Fail("You can't move a folder into itself", "", -1);
    if (lstat(dst.c_str(), &dstSt) == 0) {
        if (st.st_dev == dstSt.st_dev && st.st_ino == dstSt.st_ino)
            return Fail("Source and destination must be different.", "", -1);
        if (isDir || S_ISDIR(dstSt.st_mode)) return Fail("moving to", dst, EEXIST);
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
            if (errno != EXDEV) return Fail("moving", src, errno);
        }
    } else {
        int err = RenameNoReplace(src.c_str(), dst.c_str());
        if (err == 0) return OK;
        if (err != EXDEV) return Fail("moving", src, err);
    }
    // Another file system: the source goes only once the copy is complete. A copy that did not
    // finish is removed again, so nothing half-moved is left on either side.
    const int skippedBefore = skipped, declinedBefore = declined;
    moving = true;
    madeTop = false;
    Result r;
    try {
        r = CopyNode(src, dst, false);
    } catch (...) {
        UndoMove(dst);
        throw;
    }
    moving = false;
    if (r != OK || skipped != skippedBefore || declined != declinedBefore) {
        UndoMove(dst);
        if (r == OK) r = INCOMPLETE;
        if (skipped != skippedBefore && r != STOP) r = Fail("Folder holds special files: not moved", src, -1);
        return r;
    }
    madeTop = false;   // the copy stays: it is the moved entry now
    if (!isDir) {
        if (unlink(src.c_str()) != 0) return Fail("removing", src, errno);
        return OK;
    }
    // Only what the copy took goes: an entry made in the source meanwhile stays.
    TreeRemoval how{[&](const std::string& p, int e) { return Ask("removing", p, e); }, nullptr,
                    [&](const std::string& p) { mounts.push_back(p); }, dst, 0};
    const int err = RemoveTree(src.c_str(), how);
    kept += how.kept;
    return err == 0 ? OK : INCOMPLETE;
}

TreeJob::Result TreeJob::Remove(const std::string& src) {
    struct stat st;
    if (lstat(src.c_str(), &st) != 0) return Fail("removing", src, errno);
    if (!S_ISDIR(st.st_mode)) {
        if (unlink(src.c_str()) == 0) return OK;
        return Fail("removing", src, errno);
    }
    bool stop = false;
    TreeRemoval how{[&](const std::string& p, int e) {
                        if (Ask("removing", p, e)) return true;
                        stop = true;
                        return false;
                    },
                    [&] {
                        if (!Due() || progress == nullptr) return false;
                        lastTick = NowMs();
                        progress->Show("Deleting", src, "", JobFigures{0, 0, 0, 0, &rate});
                        if (progress->Stop()) stopped = true;
                        return stopped;
                    },
                    [&](const std::string& p) { mounts.push_back(p); }, "", 0};
    const int err = RemoveTree(src.c_str(), how);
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

int RereadAfterJob(DIR_INFO* dir, const std::vector<std::string>& handled) {
    const int paint = ReadPath(dir, ".", CHDIR_SAVE_CURSOR);
    UnmarkNames(dir, handled);
    return paint;
}
