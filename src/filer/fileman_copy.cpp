// The copy command and the copy engine: progress bar, ESC, overwrite question, clean-up, error lines.
//
// The data goes to a new file without a name in the destination's directory, which takes the
// destination's name only when everything has succeeded. So a failed or cancelled copy, or one
// ended by a signal, leaves nothing behind, and an existing file the user agreed to overwrite
// survives until the copy is complete.
#include "filer/fileman.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "common/numfmt.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/foundlist.h"
#include "filer/progress.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "platform/dirsearch.h"
#include "platform/filecopy.h"
#include "platform/fullpath.h"

namespace {

char* copyBuffer = nullptr;   // obtained on the first copy, kept for the run

// The file information step: attributes, then the permission bits and times through the handles.
int CopyFileInfo(DIR_INFO* dir, int hSrc, int hDest, FileCopyObserver* obs) {
    struct stat st;
    if (fstat(hSrc, &st) != 0) return ReportFileError(dir, 0, "getting src file info", errno);
    std::uint64_t eaBytes = 0;
    if (int err = EaQuerySize(hSrc, &eaBytes)) return ReportFileError(dir, 0, "getting src file info", err);
    std::uint64_t cbList = 4 + eaBytes;
    if (cbList >= 8) {
        if (obs) obs->Attributes();
        if (int rc = CopyEAs(dir, hSrc, hDest, 0, cbList)) return rc;
    }
    if (fstat(hDest, &st) != 0) return ReportFileError(dir, 0, "getting dest file info", errno);
    if (int err = CopyFileTimes(hSrc, hDest)) return ReportFileError(dir, 0, "setting dest file info", err);
    return 0;
}

CopyMethods methods;   // what the file systems offer, learnt as copies go

}   // namespace

// " 1,234  12/31/95 23:59:58": size, last-write date and time of an existing file.
std::string DescribeExisting(const DIR_INFO* dir, const struct stat& st) {
    char size[NUM_COMMAS_LEN], date[16], time[16];
    std::uint16_t fdate, ftime;
    PackDateTime(st.st_mtim.tv_sec, &fdate, &ftime);
    FormatDate(date, fdate, 0, dir->cfg.fDayFirst);
    FormatTime(time, ftime, 0, dir->cfg.fTwelveHour);
    return std::string(" ") + num_commas(size, std::uint64_t(st.st_size)) + "  " + date + " " + time;
}

int ReportFileError(DIR_INFO* dir, int ask, const char* text, int err) {
    char msg[512];
    if (err == -1) snprintf(msg, sizeof msg, "%s", text);
    else snprintf(msg, sizeof msg, "%s: %s", text, std::strerror(err));
    if (!ask && !fileman_errors_ask) {
        error_notify(MsgOf(dir), "%s", msg);
        return 1;
    }
    return error_ask(MsgOf(dir), "%s", msg) == 0 ? 2 : 1;
}

void DeleteBadDestination(DIR_INFO* dir, const char* dest) {
    if (unlink(dest) == 0) return;
    int err = errno;
    trace_printf("Error unlinking Dest: %s: %s\n", dest, std::strerror(err));
    if (err != ENOENT)
        error_wait(MsgOf(dir), "Unable to deleting bad destination file: %s", std::strerror(err));
}

// The absolute name of path into out (FULLPATH_BUF bytes); 0, or 1 when it has none that fits.
// In a folder deeper than an absolute name can be, a relative path stays relative to the
// current directory, which is the panel's folder.
static int CopyName(char* out, const char* path) {
    if (FullPath(out, FULLPATH_BUF, path) == 0) return 0;
    const std::size_t len = std::strlen(path);
    if (path[0] == '/' || len >= std::size_t(FULLPATH_BUF)) return 1;
    std::memcpy(out, path, len + 1);
    return 0;
}

int FileCopyConvertNamesAndCheckSameFile(DIR_INFO* dir, char* szSrcFile, const char* source, char* szDestFile,
                                         const char* dest) {
    YASSERT(szSrcFile != NULL);
    YASSERT(szDestFile != NULL);
    int rc = 0;
    if (CopyName(szSrcFile, source) != 0) {
        error_notify(MsgOf(dir), "Bad source filename for copy");
        rc = 1;
    } else if (CopyName(szDestFile, dest) != 0) {
        error_notify(MsgOf(dir), "Bad destination filename for copy");
        rc = 1;
    } else {
        trace_printf("Comparing %s to %s\n", szSrcFile, szDestFile);
        if (SameFile(szSrcFile, szDestFile)) {
            error_notify(MsgOf(dir), "Source and destination must be different.");
            rc = 1;
        }
    }
    trace_printf("FileCopyConvertNamesAndCheckSameFile()=%d\n", rc);
    return rc;
}

namespace {

// Where the copy's data goes: a temporary file that takes the destination's name when complete,
// or, where the destination's directory cannot take a new file, the existing destination itself,
// written in place (the user has agreed to overwrite it).
struct CopyTarget {
    TempFile temp;
    UniqueFd inPlace;
    std::string dest;
    bool replace = false;

    int Fd() const { return inPlace.Valid() ? inPlace.Get() : temp.Fd(); }

    // 0, or the errno of the failed creation.
    [[nodiscard]] int Create(const std::string& name, bool exists) {
        dest = name;
        replace = exists;
        int err = temp.Create(dest, 0600, ".yewcopy-");
        if (err == 0 || !exists || (err != EACCES && err != EPERM && err != EROFS)) return err;
        const int fd = open(dest.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return err;   // the directory's refusal is the one to report
        inPlace = UniqueFd(fd);
        return 0;
    }

    // After a failure or a cancel: nothing of the copy is left. A file written in place cannot be
    // taken back; its name is given up where the directory allows.
    void Undo(DIR_INFO* dir) {
        if (inPlace.Valid()) {
            (void)inPlace.Close();
            DeleteBadDestination(dir, dest.c_str());
        } else {
            temp.Discard();
        }
    }

    // The copy takes the destination's name (over the old file the user agreed to replace; never
    // over one that appeared meanwhile). 0 or an errno value; the text tells which step failed.
    [[nodiscard]] int Commit(const char** text) {
        if (inPlace.Valid()) {
            *text = "closing dest file";
            return inPlace.Close();
        }
        *text = "creating dest file";
        if (int err = temp.Commit(dest, replace)) return err;
        *text = "closing dest file";
        return temp.CloseFd();
    }
};

// Ends the observer's bar when the copy returns, whichever way.
struct BarScope {
    FileCopyObserver* obs = nullptr;
    ~BarScope() {
        if (obs) obs->End();
    }
};

}   // namespace

int FileCopy(DIR_INFO* dir, FILE_INFO* file, const char* source, const char* dest) {
    FileCopyBar bar(dir, file->ulSize);
    return FileCopy(dir, file, source, dest, &bar);
}

int FileCopy(DIR_INFO* dir, FILE_INFO* file, const char* source, const char* dest, FileCopyObserver* obs) {
    YASSERT(dir != NULL);
    YASSERT(file != NULL);
    if (obs) obs->Named(source, dest, false);

    char szSrcFile[FULLPATH_BUF], szDestFile[FULLPATH_BUF];
    if (FileCopyConvertNamesAndCheckSameFile(dir, szSrcFile, source, szDestFile, dest) != 0)
        return COPY_FAILED;

    if (copyBuffer == nullptr) {
        copyBuffer = static_cast<char*>(YEW_MALLOC(COPY_BUF_SIZE));
        if (copyBuffer == nullptr) return ReportFileError(dir, 0, "opening source file", ENOMEM);
    }
    trace_printf("Copying FILE from %s to %s\n", szSrcFile, szDestFile);

    struct stat st;
    const bool exists = lstat(szDestFile, &st) == 0;
    if (exists) {
        stat(szDestFile, &st);   // a link shows its target; a dangling one its own data
        if (S_ISDIR(st.st_mode)) return ReportFileError(dir, 0, "creating dest file", EISDIR);
        // The read-only attribute (owner write bit clear) protects the file from being replaced.
        if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
            return ReportFileError(dir, 0, "creating dest file", EACCES);
        std::string desc = DescribeExisting(dir, st);
        if (AskYesNo(dir, "Overwrite '%s' [%s]?", szDestFile, desc.c_str(), 1) != 1) return COPY_DECLINED;
    }

    if (obs) obs->Named(szSrcFile, szDestFile, true);

    // Non-blocking open: a pipe without a writer must not hang the program. Its reads wait for
    // data below, with ESC still heard.
    UniqueFd src(open(szSrcFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!src.Valid()) return ReportFileError(dir, 0, "opening source file", errno);
    CopyTarget target;
    if (int err = target.Create(szDestFile, exists))
        return ReportFileError(dir, 0, "creating dest file", err);

    // Ends the copy after a failure: the handles closed, nothing of the copy left.
    auto fail = [&](const char* text, int err) {
        (void)src.Close();
        int rc = ReportFileError(dir, 0, text, err);
        target.Undo(dir);
        return rc;
    };

    BarScope scope;
    if (obs) {
        obs->Begin();
        scope.obs = obs;
    }
    CopyFailure side;
    const int dataErr = CopyData(src.Get(), target.Fd(), copyBuffer, COPY_BUF_SIZE, &methods, obs, &side);
    const bool canceled = dataErr == ECANCELED;
    if (dataErr != 0 && !canceled)
        return fail(side == COPY_WRITE_FAILED ? "writing dest file" : "reading source file", dataErr);
    if (canceled) {
        if (obs) obs->Canceled();
        (void)src.Close();
        target.Undo(dir);
        return COPY_CANCELED;
    }
    if (obs) obs->Copied();

    if (int rc = CopyFileInfo(dir, src.Get(), target.Fd(), obs)) {
        (void)src.Close();
        target.Undo(dir);
        return rc;
    }
    if (int err = src.Close()) return fail("closing source file", err);
    const char* text = nullptr;
    if (int err = target.Commit(&text)) return fail(text, err);
    return COPY_OK;
}

int CopyFileCommand(DIR_INFO* dir, FilerPaint* paint) {
    FILE_INFO* file = dir->list.pFiles[dir->lay.iCursorFile];
    *paint = {PAINT_BOTTOM};
    if (file->fDir) {
        error_notify(MsgOf(dir), "You can't copy a directory!");
        return 1;
    }
    char name[FILENAME_BUF], path[FILENAME_BUF];
    if (PromptForFileNameAndPath(dir, name, path, "Copy file", EntryName(file->sName), dir->hists.hstCopyFile,
                                 dir->hists.hstCopyPath,
                                 PF_DEFAULT_SOURCE | PF_TRANSFORM | PF_PATH_DEFAULT_CWD) != 0)
        return 1;
    YASSERT_TEXT(path[0] != 0, "*szPath != 0");
    // The directory shown may be deeper than any fixed buffer: the joined name is not cut.
    std::string dest = path;
    if (dest.back() != '/') dest += '/';
    dest += name;

    VIDCLEARLINE(dir->lay.iMsgRow, COLOR_TOP_BOTTOM);
    VIDCLEARLINE(dir->lay.iMsgRow + 1, COLOR_TOP_BOTTOM);
    int rc = FileCopy(dir, file, file->sName, dest.c_str());
    if (rc == COPY_CANCELED) {
        paint->message = "Copy Canceled";
        return 0;
    }
    *paint = {ReadPath(dir, ".", CHDIR_SAVE_CURSOR), rc == COPY_OK ? "File copied" : ""};
    return 0;
}
