// Rename and delete, and the dialogue they share with copy: yes/no question, name prompts, crunched names.
#include "filer/fileman.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/lineinput.h"
#include "common/messages.h"
#include "common/trace.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "filer/complete.h"
#include "filer/scr.h"
#include "cons32/console_keys.h"
#include "platform/editname.h"
#include "platform/filecopy.h"
#include "platform/fullpath.h"

namespace {

// The Esc hint at the right end of a prompt row; the tildes switch to the highlight colour and are
// not shown, so it takes nine columns.
const char ESC_TEXT[] = "~ESC~ Abort";
// Written over ESC_TEXT to remove it, so it must stay exactly as many columns wide as ESC_TEXT
// shows.
const char ESC_BLANK[] = "         ";   // as wide as ESC_TEXT shows

// Right-justified to end at column width - 1, the last column of the row.
void ShowEscText(int row, int width) {
    VIDWRITECSTRINGJUSTIFYRIGHT(ESC_TEXT, row, width - 1, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
}
// Blanks the same nine columns ShowEscText wrote, so both must be given the same row and width.
void BlankEscText(int row, int width) {
    VIDWRITESTRINGJUSTIFYRIGHT(ESC_BLANK, row, width - 1, COLOR_TOP_BOTTOM);
}

// Displayable length of a highlight string: "~" and "|" switch colours and are not shown.
int MarkupLen(const char* s) {
    int n = 0;
    // Counts bytes, so a multi-byte character counts once per byte; "Delete '%s'?" gives 12.
    for (; *s; ++s)
        if (*s != '~' && *s != '|') ++n;
    return n;
}

// One run of a question: its text and whether it is highlighted.
struct Run {
    std::string text;
    bool high;
};

// Expands fmt's highlight markup and fills each "%s" with the next argument as plain text, so
// that a "~" or "|" inside a file name is shown as it is instead of switching colours.
std::vector<Run> ExpandQuestion(const char* fmt, const char* const* args, int nargs) {
    // Starts with one plain run so text before the first marker has a run to go into; each marker
    // opens a new run with the colour flipped, so runs may be empty.
    std::vector<Run> runs(1, Run{"", false});
    bool high = false;
    int next = 0;
    for (const char* p = fmt; *p; ++p) {
        if (*p == '~' || *p == '|') {
            high = !high;
            runs.push_back(Run{"", high});
        } else if (p[0] == '%' && p[1] == 's') {
            // When the arguments run out the "%s" is dropped; the ++p skips its 's' either way. A
            // '%' not followed by 's' is kept as text.
            if (next < nargs) runs.back().text += args[next++];
            ++p;
        } else {
            runs.back().text += *p;
        }
    }
    return runs;
}

// Display columns of the runs.
int RunsLen(const std::vector<Run>& runs) {
    int n = 0;
    // Columns, not bytes, so a wide character in a file name counts its true width.
    for (const Run& r : runs) n += int(TextColumns(r.text));
    return n;
}

// Writes the runs from column 0 of row and blanks the rest up to column eol.
void WriteRuns(const std::vector<Run>& runs, int row, int eol) {
    int col = 0;
    for (const Run& r : runs) {
        // room is the number of columns left up to and including eol; once it is used up the
        // remaining runs are skipped, so a long question is cut, not wrapped.
        int room = eol + 1 - col;
        if (room <= 0) break;
        if (!r.text.empty())
            col += VIDWRITETEXTN(r.text.data(), r.text.size(), row, col,
                                 r.high ? COLOR_HI_INTENSITY : COLOR_TOP_BOTTOM, room);
    }
    // Clears only when the runs ended before eol, removing longer text left on the row from
    // earlier.
    if (col <= eol) VIDCLEAREOL(row, col, eol, COLOR_TOP_BOTTOM);
}

// Line editor flags of a name field for the prompt flags.
int NameFieldFlags(int flags) {
    // Each name entered goes into the history; the default mode is one value under
    // PF_DEFAULT_MASK, and only the cancel mode lets an empty field cancel.
    int li = LI_ADD_HISTORY;
    if ((flags & PF_DEFAULT_MASK) == PF_DEFAULT_CANCEL) li |= LI_EMPTY_CANCELS;
    if (flags & PF_NO_SLASH) li |= LI_NO_SLASH;
    if (flags & PF_NO_STAR) li |= LI_NO_STAR;
    return li;
}

// Empty-name default and wildcard transformation, shared by both prompts.
void ApplyNameDefaults(char* name, const char* source, int flags) {
    // An empty answer is filled by the default mode with the source name or "*"; any other mode
    // leaves it empty for the caller to handle.
    if (name[0] == 0) {
        if ((flags & PF_DEFAULT_MASK) == PF_DEFAULT_SOURCE) snprintf(name, FILENAME_BUF, "%s", source);
        else if ((flags & PF_DEFAULT_MASK) == PF_DEFAULT_STAR) std::strcpy(name, "*");
    }
    // Runs after the default, so a filled-in "*" is translated against source too;
    // TranslateFileName changes nothing on failure, so the typed name then stays.
    if ((flags & PF_TRANSFORM) && name[0] != 0) TranslateFileName(name, source);
}

// Writes path crunched to maxLen characters at (row, col) in the highlight colour, blanking to eol.
void ShowCrunched(const char* path, int maxLen, int row, int col, int eol) {
    char buf[FILENAME_BUF];
    // Kept within 6 to FILENAME_BUF - 1 because CrunchFileName asserts more than 5 and buf holds
    // FILENAME_BUF bytes.
    if (maxLen > FILENAME_BUF - 1) maxLen = FILENAME_BUF - 1;
    if (maxLen < 6) maxLen = 6;
    CrunchFileName(buf, maxLen, path);
    VIDWRITETEXTEOL(buf, row, col, COLOR_HI_INTENSITY, eol);
}

FILE_INFO* CursorFile(DIR_INFO* dir) { return dir->list.pFiles[dir->lay.iCursorFile]; }

bool IsDotDot(const FILE_INFO* file) { return std::strcmp(file->sName, "..") == 0; }

}   // namespace

// Lengths count display columns; parts are taken between characters.
int CrunchFileName(char* out, int iMaxLen, const char* path) {
    YASSERT(iMaxLen > 5);
    const std::size_t bytes = std::strlen(path);
    int len = int(TextColumns(path, bytes));
    // Short enough in columns and in bytes: copied as it is, with its terminating NUL.
    if (len <= iMaxLen && bytes < std::size_t(FILENAME_BUF)) {
        std::memcpy(out, path, bytes + 1);
        return len;
    }
    // No drive letters here: the directory is everything up to the last "/", with it.
    std::size_t nameStart = PathNameStart(path);
    std::string dirPart(path, nameStart);
    const char* fileName = path + nameStart;
    const std::size_t nameBytes = bytes - nameStart;
    int nameLen = int(TextColumns(fileName, nameBytes));
    std::string result;
    int dirLen = int(TextColumns(dirPart));
    // E.g. iMaxLen 20 and "/home/user/projects/report.txt" (30 columns): the folder part is 20
    // columns, so it becomes "/h..." plus its last 20 - 10 - 5 = 5 columns "ects/", giving
    // "/h...ects/report.txt", exactly 20.
    if (dirLen > 6) {
        result.append(dirPart, 0, TextFit(dirPart.data(), dirPart.size(), 2));
        result += "...";
        int tail = iMaxLen - nameLen - int(TextColumns(result));
        if (tail > 0)
            result.append(dirPart,
                          TextSkip(dirPart.data(), dirPart.size(), unsigned(dirLen - std::min(tail, dirLen))),
                          std::string::npos);
        else result += dirPart.back();
    } else {
        // A folder part of six columns or less is kept whole; only the name is cut if needed.
        result += dirPart;
    }
    int room = iMaxLen - int(TextColumns(result));
    // The name does not fit: what fits of it in room - 1 columns is kept, the whole is cut to
    // iMaxLen - 1 columns and padded with spaces to that width, and the '\x1A' character takes the
    // last column, so the result is exactly iMaxLen columns.
    if (room < nameLen) {
        if (room > 1) result.append(fileName, TextFit(fileName, nameBytes, unsigned(room - 1)));
        unsigned used = 0;
        result.resize(TextFit(result.data(), result.size(), unsigned(iMaxLen - 1), &used));
        result.append(std::size_t(iMaxLen - 1) - used, ' ');
        result += '\x1A';
    } else {
        result += fileName;
    }
    // A last cut at a character boundary within FILENAME_BUF - 1 bytes, so out cannot overflow
    // even when the columns fit.
    result.resize(TextByteCut(result.data(), result.size(), std::size_t(FILENAME_BUF - 1)));
    std::memcpy(out, result.c_str(), result.size() + 1);
    trace_printf("Crunched: %s --> %s\n", path, out);
    return int(TextColumns(result));
}

int TranslateFileName(char* target, const char* source) {
    trace_printf("Translate FileName(): StackAvail:%d\n", 0);
    // Only the name after the last '/' of target is replaced, its folder kept; EditName gets the
    // name part of source and target's name as the pattern.
    std::size_t nameStart = PathNameStart(target);
    const char* srcName = source + PathNameStart(source);
    char edited[FILENAME_BUF];
    if (int err = EditName(edited, sizeof edited, srcName, target + nameStart)) return err;
    // Checked before copying, so on either error target is left unchanged.
    if (nameStart + std::strlen(edited) + 1 > std::size_t(FILENAME_BUF)) return ENAMETOOLONG;
    std::strcpy(target + nameStart, edited);
    return 0;
}

int AskYesNo(DIR_INFO* dir, const char* fmt, const char* first, const char* second, int showEsc) {
    const int W = dir->lay.iScreenWidth;
    const int R = dir->lay.iMsgRow;
    // With the Esc hint the question stops ten columns short, nine for the hint and one gap;
    // without it, all but the last column.
    const int room = showEsc ? W - 10 : W - 1;
    // Columns left for the first name: width 80 with Esc gives room 70, and "Delete '%s'?" with no
    // second name leaves 70 - 12 - 6 = 52; never below 6.
    int crunchTo = second ? room - MarkupLen(fmt) - int(TextColumns(second, std::strlen(second))) - 4
                          : room - MarkupLen(fmt) - 6;
    if (crunchTo < 6) crunchTo = 6;
    char firstBuf[FILENAME_BUF];
    CrunchFileName(firstBuf, std::min(crunchTo, FILENAME_BUF - 1), first);
    const char* args[2] = {firstBuf, second};
    // The appended text shows as "  (y/n)", seven columns, which answerCol relies on.
    std::string full = std::string(fmt) + "  (~y~/~n~)";
    std::vector<Run> runs = ExpandQuestion(full.c_str(), args, second ? 2 : 1);
    WriteRuns(runs, R, room);
    if (showEsc) ShowEscText(R, W);
    VIDCLEARLINE(R + 1, COLOR_TOP_BOTTOM);

    // The seven columns of "  (y/n)" end the question, or the room when it was cut; answerCol is
    // its first blank, so the y is at +3 and the n at +5.
    const int answerCol = std::min(RunsLen(runs), room + 1) - 7;
    VIDSETCURPOS(R, answerCol);
    VIDCURSORON(CUR_NORMAL);
    int answer;
    for (;;) {
        int c = con_getkey_mouse();
        const int row = dir->lay.iMsgRow;   // a resize meanwhile moved the question there
        if (c == KEY_MOUSE) {               // a click on the y or the n of "(y/n)" answers
            const MouseEvent& m = con_mouse();
            const bool click = m.kind == MouseEvent::CLICK || m.kind == MouseEvent::DOUBLE;
            // Only a click or double click on the question's row counts; other mouse events are
            // ignored without a beep.
            if (!click || m.row != row) continue;
            if (m.col == answerCol + 3) c = 'y';
            else if (m.col == answerCol + 5) c = 'n';
            else continue;
        }
        if (c == 'y' || c == 'Y') {
            // Written over "  (y/n)" and padded to its seven columns so nothing of it remains.
            VIDWRITESTRING(" Yes   ", row, answerCol, COLOR_HI_INTENSITY);
            answer = 1;
            break;
        }
        if (c == 'n' || c == 'N') {
            VIDWRITESTRING(" No    ", row, answerCol, COLOR_HI_INTENSITY);
            answer = 0;
            break;
        }
        if (c == KEY_ESC) {
            answer = -1;
            break;
        }
        // Any other key beeps and the question waits on; only y, n (either case) or Esc end it,
        // giving 1, 0 or -1.
        beep();
    }
    if (showEsc) BlankEscText(dir->lay.iMsgRow, dir->lay.iScreenWidth);
    VIDCURSOROFF();
    return answer;
}

int PromptForFileName(DIR_INFO* dir, char* out, const char* prompt, const char* source, HIST* hst,
                      int flags) {
    int W = dir->lay.iScreenWidth;
    int R = dir->lay.iMsgRow;
    // The prompt plus ": " sets column p, where the source and the typed name start, one under the
    // other.
    const int iPromptLen = int(std::strlen(prompt)) + 2;
    YASSERT(iPromptLen > 5);
    const int p = iPromptLen;

    std::string head = std::string(prompt) + ":";
    VIDWRITESTRINGEOL(head.c_str(), R, 0, COLOR_TOP_BOTTOM, p - 1);
    ShowCrunched(source, W - p - 1, R, p, W - 1);

    VIDCLEARLINE(R + 1, COLOR_TOP_BOTTOM);
    // "to:" ends two columns left of p, under the colon; the field starts at p - 1.
    VIDWRITESTRING("to:", R + 1, p - 4, COLOR_TOP_BOTTOM);
    ShowEscText(R + 1, W);

    char name[FILENAME_BUF] = "";
    // The width W - 12 - p keeps the field clear of the Esc hint on the same row.
    int rc = line_input(R + 1, p - 1, name, W - 12 - p, FILENAME_MAX_CHARS, hst, NameFieldFlags(flags),
                        nullptr, NameCompleter(0));
    W = dir->lay.iScreenWidth;   // a resize during the prompt moved the message row
    R = dir->lay.iMsgRow;
    BlankEscText(R + 1, W);
    // Any non-zero result of line_input is returned as 1, a cancel, and out is left unwritten.
    if (rc != 0) return 1;

    ApplyNameDefaults(name, source, flags);
    // Copies the whole buffer, so out must hold FILENAME_BUF bytes.
    std::memcpy(out, name, FILENAME_BUF);
    // The accepted name replaces the field, crunched to the width the source had.
    ShowCrunched(out, W - p - 1, R + 1, p, W - 1);
    trace_printf("PromptForFileName returned '%s'\n", out);
    return 0;
}

int PromptForFileNameAndPath(DIR_INFO* dir, char* outName, char* outPath, const char* verb,
                             const char* source, HIST* hstName, HIST* hstPath, int flags) {
    int W = dir->lay.iScreenWidth;
    int R = dir->lay.iMsgRow;
    const int v = int(std::strlen(verb));
    // Source and new name share the first row: width 80 and verb "Copy" give half = (80 - 4 - 24)
    // / 2 = 26 columns each.
    const int half = (W - v - 24) / 2;
    const int p = v + 2;

    std::string head = std::string(verb) + ": ";
    VIDWRITESTRING(head.c_str(), R, 0, COLOR_TOP_BOTTOM);
    char crunched[FILENAME_BUF];
    int c = CrunchFileName(crunched, std::max(6, std::min(half, FILENAME_BUF - 1)), source);
    VIDWRITETEXT(crunched, R, p, COLOR_HI_INTENSITY, W - p);
    // c is the crunched source's displayed width, so " as " and the name field follow right after
    // it.
    VIDWRITESTRINGEOL(" as ", R, p + c, COLOR_TOP_BOTTOM, W - 10);
    ShowEscText(R, W);
    VIDCLEARLINE(R + 1, COLOR_TOP_BOTTOM);

    const int nameCol = p + c + 4;
    // The name field never takes a slash; the folder is asked for separately on the next row.
    int li = LI_ADD_HISTORY | LI_NO_SLASH;
    if ((flags & PF_DEFAULT_MASK) == PF_DEFAULT_CANCEL) li |= LI_EMPTY_CANCELS;
    if (flags & PF_NO_STAR) li |= LI_NO_STAR;
    char name[FILENAME_BUF] = "";
    int rc = line_input(R, nameCol, name, W - 13 - nameCol, FILENAME_MAX_CHARS, hstName, li, nullptr,
                        NameCompleter(0));
    W = dir->lay.iScreenWidth;   // a resize during the name moved the message row
    R = dir->lay.iMsgRow;
    BlankEscText(R, W);
    if (rc != 0) return 1;

    ApplyNameDefaults(name, source, flags);
    std::memcpy(outName, name, FILENAME_BUF);
    ShowCrunched(outName, std::max(6, half), R, nameCol, W - 1);
    trace_printf("PromptForFileNameAndPath set filename to '%s'\n", outName);

    VIDWRITESTRING("to:", R + 1, v - 2, COLOR_TOP_BOTTOM);
    ShowEscText(R + 1, W);
    char path[FILENAME_BUF] = "";
    li = LI_ADD_HISTORY;
    // Unlike the name, an empty path cancels only when the caller asks for it; otherwise it goes
    // on to the default below.
    if (flags & PF_PATH_EMPTY_CANCELS) li |= LI_EMPTY_CANCELS;
    rc = line_input(R + 1, p - 1, path, W - 12 - p, FILENAME_MAX_CHARS, hstPath, li, nullptr,
                    NameCompleter(COMPLETE_PATH | COMPLETE_DIRS));
    BlankEscText(R + 1, W);
    // Here the code of line_input itself is returned, not 1.
    if (rc != 0) return rc;
    // "~" and "~user" at the start stand for a home folder.
    const std::string expanded = ExpandHome(path);
    // The expansion is taken only when it fits the buffer; otherwise the typed text stays.
    if (expanded.size() < sizeof path) std::memcpy(path, expanded.c_str(), expanded.size() + 1);

    const char* shown = path;
    if (flags & PF_PATH_DEFAULT_CWD) {
        trace_printf("Copying path: %s -> %s\n", path, dir->list.szPath);
        if (path[0] == 0) {
            // A directory deeper than the field would be cut to another path; the program
            // stands in it, so "." names it whole.
            if (std::strlen(dir->list.szPath) < sizeof path) std::strcpy(path, dir->list.szPath);
            else std::strcpy(path, ".");
            // The folder itself is shown even when "." went into outPath.
            shown = dir->list.szPath;
        }
    }
    std::memcpy(outPath, path, FILENAME_BUF);
    if (shown[0] != 0) ShowCrunched(shown, W - p - 1, R + 1, p, W - 1);
    return 0;
}

void ShowFileOperation(DIR_INFO* dir, const char* source, const char* dest, const char* verb, int showEsc) {
    ShowFileOperationAt(dir, dir->lay.iMsgRow, source, dest, verb, showEsc);
}

void ShowFileOperationAt(DIR_INFO* dir, int R, const char* source, const char* dest, const char* verb,
                         int showEsc) {
    const int W = dir->lay.iScreenWidth;
    // Columns kept free at the right: ten for the Esc hint, else one.
    const int m = showEsc ? 10 : 1;
    // Two names share the row after the verb, ": " and " to ": width 80, verb "Copying" and Esc
    // give (80 - 7 - 14 - 10) / 2 = 24 each, never below 6.
    int each = (W - int(std::strlen(verb)) - 14 - m) / 2;
    each = std::max(6, std::min(each, FILENAME_BUF - 1));
    char src[FILENAME_BUF], dst[FILENAME_BUF];
    int ns = CrunchFileName(src, each, source);
    CrunchFileName(dst, each, dest);
    std::string head = std::string(verb) + ": ";
    int col = 0;
    VIDWRITESTRING(head.c_str(), R, col, COLOR_TOP_BOTTOM);
    col += int(head.size());
    VIDWRITETEXT(src, R, col, COLOR_HI_INTENSITY, W - col);
    // Advances by the crunched width, so " to " follows the source directly.
    col += ns;
    VIDWRITESTRING(" to ", R, col, COLOR_TOP_BOTTOM);
    col += 4;
    VIDWRITETEXTEOL(dst, R, col, COLOR_HI_INTENSITY, W - m);
    if (showEsc) ShowEscText(R, W);
}

int RenameFile(DIR_INFO* dir, FilerPaint* paint) {
    FILE_INFO* file = CursorFile(dir);
    *paint = {PAINT_BOTTOM};
    if (IsDotDot(file)) {
        error_notify(MsgOf(dir), "You can't rename that directory!");
        return 1;
    }
    char target[FILENAME_BUF];
    // PF_TRANSFORM lets a wildcard pattern be applied to the old name; a cancel returns 1 with
    // only the bottom line repainted.
    if (PromptForFileName(dir, target, "Rename file", file->sName, dir->hists.hstRename, PF_TRANSFORM) != 0)
        return 1;
    if (target[0] == 0) {
        error_notify(MsgOf(dir), "You must supply a new name!");
        return 1;
    }
    // The same name, or another name of the very same file (a hard link, "./name", or letter case
    // on a file system that folds it), cannot be a rename.
    if (std::strcmp(target, file->sName) == 0 || SameFile(target, file->sName)) {
        error_notify(MsgOf(dir), "You cannot rename the file to itself");
        return 1;
    }
    // Names are relative to the current directory; the error number comes back as the result, not
    // through errno.
    if (int err = RenameNoReplace(file->sName, target)) {
        error_notify(MsgOf(dir), "%s", std::strerror(err));
        paint->message = "unable to rename file";
        return 1;
    }
    *paint = {ReadPath(dir, ".", CHDIR_SAVE_CURSOR), "file renamed"};
    return 0;
}

int DeleteFileCommand(DIR_INFO* dir, FilerPaint* paint) {
    FILE_INFO* file = CursorFile(dir);
    *paint = {PAINT_BOTTOM};
    if (IsDotDot(file)) {
        error_notify(MsgOf(dir), "You can't delete that directory!");
        return 1;
    }
    // Only a yes goes on; no and Esc both leave the file.
    if (AskYesNo(dir, "Delete '%s'?", file->sName, nullptr, 1) != 1) return 1;
    // A link to a directory is a file here: the link goes, the directory stays.
    struct stat st;
    // fDir may be set for a link to a folder, so lstat decides: rmdir for a real folder, unlink
    // for a link, which removes just the link.
    const bool isDir = file->fDir && !(lstat(file->sName, &st) == 0 && S_ISLNK(st.st_mode));
    const int rc = isDir ? rmdir(file->sName) : unlink(file->sName);
    if (rc != 0) {
        // errno is saved before error_notify, which may change it.
        int err = errno;
        error_notify(MsgOf(dir), "%s", std::strerror(err));
        paint->message = isDir ? "unable to removing directory" : "unable to deleting file";
        return 1;
    }
    // The entry is taken out of the list instead of the folder being read again.
    RemoveFile(dir, dir->lay.iCursorFile);
    *paint = {PAINT_ALL, isDir ? "directory removed" : "file deleted"};
    return 0;
}

FilerPaint FilemanRenameKey(DIR_INFO* dir, FILER_LOOP*, int) {
    // Each key wrapper hands a fresh FilerPaint to the command, which sets it before any return,
    // and drops the command's return code.
    FilerPaint paint;
    RenameFile(dir, &paint);
    return paint;
}
FilerPaint FilemanCopyKey(DIR_INFO* dir, FILER_LOOP*, int) {
    FilerPaint paint;
    CopyFileCommand(dir, &paint);
    return paint;
}
FilerPaint FilemanDeleteKey(DIR_INFO* dir, FILER_LOOP*, int) {
    FilerPaint paint;
    DeleteFileCommand(dir, &paint);
    return paint;
}
