// Marks, bookmarks, writing marked text out and saving redirected input, in the viewer.
#include "lister/marks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "lister/filter.h"
#include "lister/manip.h"
#include "lister/owned.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "cons32/console_keys.h"
#include "platform/filecopy.h"

namespace {

constexpr int NAME_CHARS = 256;
const char EXISTS_QUESTION[] = "WARNING: File exists, Overwrite or Append [O/A/Esc]?";

// A byte range [s, e) of the data.
struct Range {
    std::int64_t s = 0, e = 0;
};

// The text line `line` as a range: its first byte up to the next line's first byte, or l_len.
// *last gets the line used when `line` lies beyond the end (the last line). 0 or VIEW_ABORT.
int LineRange(VIEW_INFO* fi, std::int64_t line, Range* r, std::int64_t* used = nullptr) {
    LineIter it(fi, false);
    int rc = it.Seek(line);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 1) {
        line = fi->file.l_n_lines - 1;   // beyond the end: the last line
        YASSERT_TEXT(line >= 0, "bottom_line >= 0");
        rc = it.Seek(line);
        if (rc == VIEW_ABORT) return rc;
        YASSERT(rc == 0);
    }
    int len = 0;
    std::int64_t pos = it.Block() * fi->file.blk_size + it.Offset();
    rc = it.Next(nullptr, &len, &pos);
    if (rc == VIEW_ABORT) return rc;
    r->s = pos;
    r->e = rc == 0 ? pos + len : fi->file.l_len;
    if (used) *used = line;
    return 0;
}

// The byte row starting at pos, cut at the end of the data.
Range RowRange(const VIEW_INFO* fi, std::int64_t pos) {
    return Range{pos, std::min<std::int64_t>(pos + fi->port.hex_num, fi->file.l_len)};
}

void CheckMark(const VIEW_INFO* fi) {
    if (fi->port.mode != MODE_TEXT) YASSERT(fi->port.mode == MODE_HEX);
    if (fi->marks.lMarkStart != -1) {
        YASSERT(fi->marks.lMarkStart >= 0);
        YASSERT(fi->marks.lMarkEnd >= 0);
    }
}

// ---- Output files

// An output file while it is written. Unless committed, whatever way the write ends takes back
// what it left: a new file goes, an appended file gets its old length.
struct OutFile {
    UniqueFd fd;
    int answer = EXIST_NEW;
    off_t orig_len = 0;   // length before appending
    const char* name = nullptr;
    bool opened = false;      // the file was opened (or created) by this write
    bool committed = false;   // written and closed: nothing to take back

    OutFile() = default;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    ~OutFile() {
        if (!opened || committed) return;
        if (fd.Valid()) {
            if (answer == EXIST_APPEND) (void)ftruncate(fd.Get(), orig_len);
            fd.Reset();
        } else if (answer == EXIST_APPEND) {
            (void)truncate(name, orig_len);
        }
        if (answer == EXIST_NEW) unlink(name);
    }
};

// True when the name is the file being viewed (overwriting it would destroy the data shown).
bool IsViewedFile(const VIEW_INFO* fi, const char* name) {
    struct stat a, b;
    return !fi->file.in_stdin && stat(name, &a) == 0 && fstat(fi->file.fh, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Asks about an existing name and opens the file. false (with a message) when cancelled or failed.
bool OpenOutput(VIEW_INFO* fi, const char* name, OutFile* out) {
    out->name = name;
    out->answer = CheckForExistance(fi, name, 1);
    int flags = O_RDWR | O_CLOEXEC | O_NOCTTY;
    switch (out->answer) {
        case EXIST_CANCEL: ShowMessage(fi, "Operation canceled"); return false;
        case EXIST_NEW: flags |= O_CREAT | O_EXCL; break;   // never through a name that appeared meanwhile
        case EXIST_APPEND: flags |= O_APPEND; break;
        default: flags |= O_TRUNC; break;
    }
    if (out->answer == EXIST_OVERWRITE && IsViewedFile(fi, name)) {
        ShowMessage(fi, "Error opening file: it is the file being viewed");
        return false;
    }
    // A named pipe nobody reads would block the writer for good: its writes fail instead.
    struct stat st;
    if (stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) flags |= O_NONBLOCK;
    out->fd = UniqueFd(open(name, flags, S_IRUSR | S_IWUSR));
    if (!out->fd.Valid()) {
        ShowMessageF(fi, "Error opening file: %s", std::strerror(errno));
        return false;
    }
    out->opened = true;
    if (out->answer == EXIST_APPEND) { out->orig_len = fstat(out->fd.Get(), &st) == 0 ? st.st_size : 0; }
    return true;
}

// Writes bytes [from, to) of the data. 0, 1 (message shown) or VIEW_ABORT.
int WriteRange(VIEW_INFO* fi, OutFile* out, std::int64_t from, std::int64_t to) {
    if (from >= to) return 0;
    for (std::int64_t b = from / fi->file.blk_size; b <= (to - 1) / fi->file.blk_size; b++) {
        BLK_BUFFER* bb = nullptr;
        int rc = FindBlk(fi, -1, b, 1, &bb);
        if (rc == VIEW_ABORT) return rc;
        YASSERT(rc == 0);
        std::int64_t iStartingPosToWrite = std::max<std::int64_t>(from - b * fi->file.blk_size, 0);
        std::int64_t iEndingPosToWrite = std::min<std::int64_t>(to - b * fi->file.blk_size, bb->datalen);
        YASSERT(iStartingPosToWrite <= iEndingPosToWrite);
        YASSERT(iEndingPosToWrite <= bb->datalen);
        YASSERT(iStartingPosToWrite < bb->datalen);
        if (int err = WriteAll(out->fd.Get(), bb->data + iStartingPosToWrite,
                               std::size_t(iEndingPosToWrite - iStartingPosToWrite))) {
            ShowMessageF(fi, "Error writing file: %s", std::strerror(err));
            return 1;
        }
    }
    return 0;
}

// Closes and commits the file. false (with a message; the file is then undone) when the close
// reports a failure.
bool CloseOutput(VIEW_INFO* fi, OutFile* out) {
    if (out->fd.Reset() != 0) {
        ShowMessageF(fi, "Error closing file: %s", std::strerror(errno));
        return false;
    }
    out->committed = true;
    return true;
}

// Prompt for an output name after `prompt`; false when cancelled (banner back).
bool AskName(VIEW_INFO* fi, const char* prompt, int width, char* name) {
    int col = Prompt(fi, prompt);
    name[0] = '\0';
    if (line_input(fi->port.Status_Row, col, name, width, NAME_CHARS, fi->hists.hstWriteMarked,
                   LI_EMPTY_CANCELS | LI_ADD_HISTORY, nullptr) != 0) {
        WriteBanner(fi);
        return false;
    }
    return true;
}

}   // namespace

// ---- Marks

int MarkTopLine(VIEW_INFO* fi) {
    CheckMark(fi);
    Range r;
    if (fi->port.mode == MODE_HEX) {
        r = RowRange(fi, fi->port.l_hex_pos);
    } else if (int rc = LineRange(fi, fi->port.l_top_start, &r)) {
        return rc;
    }
    if (fi->marks.lMarkStart == -1) {
        fi->marks.lMarkStart = r.s;
        fi->marks.lMarkEnd = r.e;
    } else if (r.e > fi->marks.lMarkEnd) {
        fi->marks.lMarkEnd = r.e;
    } else {
        fi->marks.lMarkStart = r.s;
    }
    return 0;
}

int MarkBottomLine(VIEW_INFO* fi) {
    CheckMark(fi);
    Range r;
    if (fi->port.mode == MODE_HEX) {
        std::int64_t q = fi->port.l_hex_pos + (std::int64_t)(fi->port.Disp_Height - 1) * fi->port.hex_num;
        if (q >= fi->file.l_len) {
            YASSERT(fi->file.l_len > 0);
            q = (fi->file.l_len - 1) / fi->port.hex_num * fi->port.hex_num;   // the last row of the data
        }
        r = RowRange(fi, q);
    } else if (Filtered(fi) && fi->filter->drawn_last >= 0) {   // the bottom row's shown line
        if (int rc = LineRange(fi, fi->filter->drawn_last, &r)) return rc;
    } else if (int rc = LineRange(fi, fi->port.l_top_start + fi->port.Disp_Height - 1, &r)) {
        return rc;
    }
    if (fi->marks.lMarkStart == -1) {
        fi->marks.lMarkStart = r.s;
        fi->marks.lMarkEnd = r.e;
    } else if (r.s < fi->marks.lMarkStart) {
        fi->marks.lMarkStart = r.s;
    } else {
        fi->marks.lMarkEnd = r.e;
    }
    return 0;
}

int CmdMarkTop(VIEW_INFO* fi) {
    if (int rc = MarkTopLine(fi)) return rc;
    return Redraw(fi);
}

int CmdMarkBottom(VIEW_INFO* fi) {
    if (int rc = MarkBottomLine(fi)) return rc;
    return Redraw(fi);
}

int CmdUnmark(VIEW_INFO* fi) {
    fi->marks.lMarkStart = -1;
    fi->marks.lMarkEnd = -1;
    return Redraw(fi);
}

// ---- Writing out

int CheckForExistance(VIEW_INFO* fi, const char* name, int ask) {
    if (access(name, F_OK) != 0) return EXIST_NEW;
    if (ask == 0) return EXIST_APPEND;
    const int row = fi->port.Status_Row;
    const int after = int(std::strlen(EXISTS_QUESTION));
    VIDWRITESTRINGEOL(EXISTS_QUESTION, row, 0, COLOR_TOP_BOTTOM, fi->port.Disp_Width - 1);
    beep();
    for (;;) {
        int key = con_getkey();
        if (key & KEY_EXT) {
            beep();
            continue;
        }
        switch (key) {
            case 'O':
            case 'o': VIDWRITESTRING("Overwrite", row, after, COLOR_TOP_BOTTOM); return EXIST_OVERWRITE;
            case 'A':
            case 'a': VIDWRITESTRING("Append", row, after, COLOR_TOP_BOTTOM); return EXIST_APPEND;
            case KEY_ESC: return EXIST_CANCEL;
            default: beep(); break;
        }
    }
}

namespace {

struct ShownOut {
    VIEW_INFO* fi;
    OutFile* out;
    std::int64_t lines = 0;
};

int PutShown(void* ctx, const unsigned char* b, int n) {
    auto* s = (ShownOut*)ctx;
    if (int err = WriteAll(s->out->fd.Get(), b, (std::size_t)n)) {
        ShowMessageF(s->fi, "Error writing file: %s", std::strerror(err));
        return 1;
    }
    s->lines++;
    return 0;
}

// The shown lines of the marked text, or every shown line when nothing is marked.
int WriteShownLines(VIEW_INFO* fi) {
    const bool marked = fi->marks.lMarkStart != -1;
    char prompt[80];
    if (marked) std::snprintf(prompt, sizeof prompt, "Enter filename to write the marked lines shown to: ");
    else
        std::snprintf(prompt, sizeof prompt,
                      "Enter filename to write the %lld lines shown to: ", (long long)fi->filter->shown);
    char name[NAME_CHARS + 1];
    if (!AskName(fi, prompt, fi->port.Disp_Width - (int)std::strlen(prompt) - 1, name)) return 1;
    OutFile out;
    if (!OpenOutput(fi, name, &out)) return 1;
    ShowMessage(fi, "Writing shown lines");
    ShownOut s{fi, &out};
    if (int rc = ForEachShown(fi, marked ? fi->marks.lMarkStart : 0,
                              marked ? fi->marks.lMarkEnd : fi->file.l_len, PutShown, &s))
        return rc;
    if (!CloseOutput(fi, &out)) return 1;
    ShowMessageF(fi, "Shown lines written (%lld lines)", (long long)s.lines);
    return 0;
}

}   // namespace

int WriteMarkedText(VIEW_INFO* fi) {
    if (Filtered(fi)) return WriteShownLines(fi);
    if (fi->marks.lMarkStart == -1) {
        ShowMessage(fi, "No text marked!");
        return 0;
    }
    YASSERT(fi->marks.lMarkEnd != -1);
    const std::int64_t bytes = fi->marks.lMarkEnd - fi->marks.lMarkStart;
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "Enter filename to write %ld bytes to: ", (long)bytes);
    char name[NAME_CHARS + 1];
    if (!AskName(fi, prompt, fi->port.Disp_Width - (int)std::strlen(prompt) - 1, name)) return 1;
    OutFile out;
    if (!OpenOutput(fi, name, &out)) return 1;
    ShowMessage(fi, "Writing marked text");
    if (int rc = WriteRange(fi, &out, fi->marks.lMarkStart, fi->marks.lMarkEnd)) return rc;
    if (!CloseOutput(fi, &out)) return 1;
    ShowMessageF(fi, "Marked text written (%ld bytes)", (long)bytes);
    return 0;
}

int SaveRedirectionBuffer(VIEW_INFO* fi) {
    YASSERT(fi->file.in_stdin == 1);
    char name[NAME_CHARS + 1];
    if (!AskName(fi, "Save buffer to:", fi->port.Disp_Width - 16, name)) return 0;
    OutFile out;
    if (!OpenOutput(fi, name, &out)) return 1;
    ShowMessage(fi, "Writing buffer");
    if (int rc = WriteRange(fi, &out, 0, fi->file.l_len)) return rc;
    if (!CloseOutput(fi, &out)) return 1;
    ShowMessage(fi, "Buffer written");
    return 0;
}

int CmdSaveRedirection(VIEW_INFO* fi) {
    if (!fi->file.in_stdin) {
        ShowMessage(fi, "Save redirection buffer only works for redirected input");
        beep();
        return 0;
    }
    int rc = SaveRedirectionBuffer(fi);
    return rc == VIEW_ABORT ? rc : 0;
}

// ---- Bookmarks

int SetBookmark(VIEW_INFO* fi, int num) {
    YASSERT(num >= 0);
    YASSERT(num < 10);
    std::int64_t pos = 0;
    if (int rc = FirstShownPos(fi, &pos)) return rc;
    fi->marks.bookmarks[num] = pos;
    ShowMessageF(fi, "Bookmark %d set", num + 1);
    return 0;
}

int JumpToBookmark(VIEW_INFO* fi, int num) {
    YASSERT(num >= 0);
    YASSERT(num < 10);
    std::int64_t pos = fi->marks.bookmarks[num];
    if (pos == -1) {
        ShowMessageF(fi, "Bookmark %d not set!", num + 1);
        return 0;
    }
    if (fi->port.mode == MODE_HEX) {
        fi->port.l_hex_pos = pos / fi->port.hex_num * fi->port.hex_num;   // the byte layouts need no lines
    } else {
        // Index up to the bookmark first, so that ESC can stop a long scan with the view where it was.
        int rc = ScanToLineOf(fi, pos, &fi->port.l_top_start);
        if (rc == VIEW_STOPPED) return StoppedScan(fi);
        if (rc != 0) return rc;
    }
    if (int rc2 = Redraw(fi)) return rc2;
    ShowMessageF(fi, "Jumped to bookmark %d", num + 1);
    return 0;
}
