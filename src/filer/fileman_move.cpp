// The commands on marked entries and whole folders (copy, move, delete), and the new folder command.
#include "filer/fileman_move.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/lineinput.h"
#include "common/messages.h"
#include "common/numfmt.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "filer/cursor.h"
#include "filer/complete.h"
#include "filer/fileman.h"
#include "filer/treejob.h"
#include "filer/marking.h"
#include "filer/foundlist.h"
#include "filer/progress.h"
#include "filer/scr.h"

namespace {

FILE_INFO* CursorFile(DIR_INFO* dir) { return dir->list.pFiles[dir->lay.iCursorFile]; }
bool IsDotDot(const FILE_INFO* f) { return std::strcmp(f->sName, "..") == 0; }

// A slash is added only when dirPath lacks a trailing one: "/" and "a" give "/a", "dir" and "a"
// give "dir/a", and an empty dirPath gives "/a".
std::string Join(const std::string& dirPath, const std::string& name) {
    return !dirPath.empty() && dirPath.back() == '/' ? dirPath + name : dirPath + "/" + name;
}

// "a/b" gives "a", "/a" gives "/", and "a" gives ".". RunJob uses this to find the folder that a
// single moved entry lands in.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The destination folder of the marked entries: "Copy marked: 3 marked, 12 bytes" and a "to:"
// prompt. False when cancelled or when the text names no folder (an error line said so); the
// bottom lines are then to be drawn again.
bool PromptFolder(DIR_INFO* dir, const char* prompt, HIST* hst, std::string* out) {
    char path[FILENAME_BUF];
    // With PF_DEFAULT_CANCEL an empty answer counts as a cancel, as does the prompt's own cancel.
    if (PromptForFileName(dir, path, prompt, MarkedSummary(dir).c_str(), hst, PF_DEFAULT_CANCEL) != 0 ||
        path[0] == 0)
        return false;
    struct stat st;
    // err is stat's errno, or ENOTDIR for an existing non-folder, so a plain file "x" shows "x:
    // Not a directory".
    const int err = stat(path, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) {
        error_notify(MsgOf(dir), "%s: %s", path, std::strerror(err));
        return false;
    }
    *out = path;
    return true;
}

// "3 entries copied", "2 of 3 entries copied", or "Stopped: 1 of 3 entries copied".
std::string JobMessage(const TreeJob& job, int done, int total, const char* verb) {
    // For example, with done 2, total 3, "copied" and one skipped special file, the result is "2
    // of 3 entries copied, 1 special file skipped". The "Stopped: " prefix is added before the
    // count whenever the job reports a stop.
    std::string text;
    if (job.Stopped()) text = "Stopped: ";
    if (done == total) text += std::to_string(total) + (total == 1 ? " entry " : " entries ") + verb;
    else text += std::to_string(done) + " of " + std::to_string(total) + " entries " + verb;
    if (job.Skipped() == 1) text += ", 1 special file skipped";
    else if (job.Skipped() > 1) text += ", " + std::to_string(job.Skipped()) + " special files skipped";
    if (job.Kept() > 0)
        text += ", " + std::to_string(job.Kept()) + (job.Kept() == 1 ? " new entry" : " new entries") +
                " left in the source";
    if (job.Mounts().size() == 1) text += ", mount left alone: " + job.Mounts()[0];
    else if (job.Mounts().size() > 1)
        text += ", " + std::to_string(job.Mounts().size()) + " mounts left alone";
    return text;
}

// The values index the verbs table in RunJob, so their order must match "copied", "moved",
// "deleted".
enum JobKind { JOB_COPY, JOB_MOVE, JOB_DELETE };

// Runs the job over the names (in the current directory); dest is the folder of the copies (or
// for one entry, with single, its full new name).
FilerPaint RunJob(DIR_INFO* dir, JobKind kind, const std::vector<std::string>& names, const std::string& dest,
                  bool single) {
    VIDCLEARLINE(dir->lay.iMsgRow, COLOR_TOP_BOTTOM);
    VIDCLEARLINE(dir->lay.iMsgRow + 1, COLOR_TOP_BOTTOM);
    std::vector<std::string> handled;
    int done = 0;
    {
        JobBar bar(dir);
        TreeJob job(dir, &bar);
        // Copies and moves are measured before the loop. A single move is measured against the
        // parent of its full new name, and deletes are not measured.
        if (kind == JOB_COPY) job.Measure(names);
        else if (kind == JOB_MOVE) job.Measure(names, single ? ParentOf(dest) : dest);
        for (const std::string& name : names) {
            // The entry's own name (an entry of a found list carries its folders).
            const std::string target = single ? dest : Join(dest, EntryName(name.c_str()));
            TreeJob::Result r;
            if (kind == JOB_COPY) r = job.Copy(name, target, true);
            else if (kind == JOB_MOVE) r = job.Move(name, target);
            else {
                ShowDeleting(dir, name);
                r = job.Remove(name);
            }
            // Only OK counts as done and is listed for the reread. Any result other than OK and
            // STOP moves on to the next name.
            if (r == TreeJob::OK) {
                ++done;
                handled.push_back(name);
            }
            // STOP leaves the remaining names untried, and the message then reports the partial
            // count.
            if (r == TreeJob::STOP) break;
        }
        static const char* const verbs[] = {"copied", "moved", "deleted"};
        return {RereadAfterJob(dir, handled), JobMessage(job, done, int(names.size()), verbs[kind])};
    }
}

}   // namespace

namespace {

// What differs between copying and moving entries: the words and the histories.
struct Transfer {
    JobKind kind;
    const char* marked;   // the prompt for marked entries
    const char* dotDot;   // the refusal on ".."
    const char* folder;   // the verbs of the name-and-path prompt
    const char* file;
    // Member pointers pick the histories out of dir->hists, so one TransferCommand serves both
    // copy and move.
    HIST* FILER_HISTS::*name;
    HIST* FILER_HISTS::*path;
};

const Transfer COPY_TRANSFER = {JOB_COPY,
                                "Copy marked",
                                "You can't copy that directory!",
                                "Copy folder",
                                "Copy file",
                                &FILER_HISTS::hstCopyFile,
                                &FILER_HISTS::hstCopyPath};
const Transfer MOVE_TRANSFER = {JOB_MOVE,
                                "Move marked",
                                "You can't move that directory!",
                                "Move folder",
                                "Move file",
                                &FILER_HISTS::hstMoveFile,
                                &FILER_HISTS::hstMovePath};

// The marked entries into a folder, else the entry under the cursor under a name and path.
FilerPaint TransferCommand(DIR_INFO* dir, const Transfer& t) {
    // Marked entries take precedence; the cursor entry is used only when nothing is marked.
    std::vector<std::string> names = MarkedNames(dir);
    if (!names.empty()) {
        std::string dest;
        if (!PromptFolder(dir, t.marked, dir->hists.*t.path, &dest)) return {PAINT_BOTTOM};
        return RunJob(dir, t.kind, names, dest, false);
    }
    FILE_INFO* file = CursorFile(dir);
    if (IsDotDot(file)) {
        error_notify(MsgOf(dir), "%s", t.dotDot);
        return {PAINT_BOTTOM};
    }
    char name[FILENAME_BUF], path[FILENAME_BUF];
    // An empty name gives the source's name, and an empty path gives the current folder, so the
    // defaults keep the entry's name in place.
    if (PromptForFileNameAndPath(dir, name, path, file->fDir ? t.folder : t.file, EntryName(file->sName),
                                 dir->hists.*t.name, dir->hists.*t.path,
                                 PF_DEFAULT_SOURCE | PF_TRANSFORM | PF_PATH_DEFAULT_CWD) != 0)
        return {PAINT_BOTTOM};
    // single is true here, so Join(path, name) is passed as the full new name and not as a folder.
    return RunJob(dir, t.kind, {file->sName}, Join(path, name), true);
}

}   // namespace

FilerPaint CopyEntriesCommand(DIR_INFO* dir) { return TransferCommand(dir, COPY_TRANSFER); }

FilerPaint DeleteEntriesCommand(DIR_INFO* dir) {
    std::vector<std::string> names = MarkedNames(dir);
    if (!names.empty()) {
        int folders = 0;
        // FolderHasEntries adds one per marked folder that has entries, so the question warns only
        // about folders whose contents go too. For example, 3 marked with 1 such folder asks
        // "Delete 3 marked entries, 1 folder with everything in them?".
        for (const std::string& n : names) folders += FolderHasEntries(n.c_str());
        const std::string count = std::to_string(names.size());
        int answer;
        if (folders == 0) {
            answer = AskYesNo(dir, "Delete %s marked entries?", count.c_str(), nullptr, 1);
        } else {
            const std::string what = std::to_string(folders) + (folders == 1 ? " folder" : " folders");
            answer = AskYesNo(dir, "Delete %s marked entries, %s with everything in them?", count.c_str(),
                              what.c_str(), 1);
        }
        // Both "no" (0) and ESC (-1) cancel.
        if (answer != 1) return {PAINT_BOTTOM};
        return RunJob(dir, JOB_DELETE, names, "", false);
    }
    FILE_INFO* file = CursorFile(dir);
    if (IsDotDot(file)) {
        error_notify(MsgOf(dir), "You can't delete that directory!");
        return {PAINT_BOTTOM};
    }
    // Through DeleteKey, this path is reached only for a cursor entry that FolderHasEntries
    // reported, which is why the question speaks of a folder.
    const std::string name = file->sName;
    if (AskYesNo(dir, "Delete folder %s and everything in it?", name.c_str(), nullptr, 1) != 1)
        return {PAINT_BOTTOM};
    return RunJob(dir, JOB_DELETE, {name}, "", false);
}

FilerPaint MoveCommand(DIR_INFO* dir) { return TransferCommand(dir, MOVE_TRANSFER); }

FilerPaint NewFolderCommand(DIR_INFO* dir) {
    const int row = dir->lay.iMsgRow;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL("New folder:", row, 0, COLOR_TOP_BOTTOM, dir->lay.iScreenWidth - 1);
    char name[FILENAME_BUF] = "";
    // Input starts at column 11, right after the 11 characters of "New folder:". An empty name
    // cancels, and a slash is refused, so the folder is always made in the current directory.
    if (line_input(int(row), 11, name, dir->lay.iScreenWidth - 14, FILENAME_MAX_CHARS, nullptr,
                   LI_EMPTY_CANCELS | LI_NO_SLASH, nullptr, NameCompleter(0)) != 0)
        return {PAINT_BOTTOM};
    int err = 0;
    // "." and ".." always exist, so they are reported as EEXIST without calling mkdir.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) err = EEXIST;
    else if (mkdir(name, 0777) != 0) err = errno;
    if (err != 0) {
        error_notify(MsgOf(dir), "%s", std::strerror(err));
        return {PAINT_BOTTOM, "unable to make folder"};
    }
    FilerPaint paint{ReadPath(dir, ".", CHDIR_SAVE_CURSOR), "folder made"};
    // After the reread, the cursor is moved to the new folder. If no entry carries the name, the
    // reread's own paint is kept.
    for (int i = 0; i < dir->list.iNumFile; ++i) {
        if (std::strcmp(dir->list.pFiles[i]->sName, name) != 0) continue;
        dir->lay.iCursorFile = i;
        dir->lay.iStartFile = 0;   // from the top, scrolled on until the new folder shows
        Reposition(dir, 0);
        paint.what = PAINT_ALL;
        break;
    }
    return paint;
}

FilerPaint CopyKey(DIR_INFO* dir, FILER_LOOP*, int) {
    // Marked entries and real folders go to the tree job. Anything else, including "..", goes to
    // CopyFileCommand, which refuses directories.
    if (MarkedCount(dir) > 0 || (CursorFile(dir)->fDir && !IsDotDot(CursorFile(dir))))
        return CopyEntriesCommand(dir);
    FilerPaint paint;
    CopyFileCommand(dir, &paint);
    return paint;
}

FilerPaint DeleteKey(DIR_INFO* dir, FILER_LOOP*, int) {
    // Marked entries and folders with entries go to the tree job with its confirmation. Everything
    // else goes to DeleteFileCommand.
    if (MarkedCount(dir) > 0 || FolderHasEntries(CursorFile(dir)->sName)) return DeleteEntriesCommand(dir);
    FilerPaint paint;
    DeleteFileCommand(dir, &paint);
    return paint;
}

FilerPaint MoveKey(DIR_INFO* dir, FILER_LOOP*, int) { return MoveCommand(dir); }
FilerPaint NewFolderKey(DIR_INFO* dir, FILER_LOOP*, int) { return NewFolderCommand(dir); }
