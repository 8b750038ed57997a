// Cursor movement over the file window: whole-column scrolling, and line scrolling with one column.
#include "filer/cursor.h"

#include <algorithm>
#include <cstring>

#include "common/lineinput.h"
#include "common/trace.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/scr.h"

// The console scroll of the file window by one line, filled with colour 0.
static void ScrollWindow(DIR_INFO* dir, bool up) {
    const WINRECT& w = dir->lay.win_file;
    const int fill = ColorAttr(COLOR_DEFAULT);
    if (up) VIDSCROLLUP(w.top, w.left, w.bottom, w.right, 1, fill);
    else VIDSCROLLDOWN(w.top, w.left, w.bottom, w.right, 1, fill);
}

// Each move ends here, after the old cell was unhighlighted and the indexes changed: the cursor's
// new cell is lit, then its info is shown.
static void Finish(DIR_INFO* dir) {
    HighlightCursor(dir);
    ShowCursorInfo(dir);
}

void CursorDown(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    // R is the rows per column and K the number of columns; the cursor's cell lies in window
    // column (q - s) / R and row (q - s) % R.
    const int R = dir->lay.win_file.rows, K = dir->cfg.iNumCols;
    if (dir->lay.iCursorFile >= dir->list.iNumFile - 1) return;
    UnhighlightCursor(dir);
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    ++q;
    // A zero remainder after the step means the cursor has just passed a column's bottom. With
    // several columns only leaving the last column shifts the window one whole column; e.g. R=20,
    // K=3, s=0: q=60 sets s to 20 and redraws. With one column the window scrolls a single line
    // and only the new bottom line is drawn.
    if ((q - s) % R == 0) {
        if (K > 1) {
            if (q == s + K * R) {
                s += R;
                DrawFiles(dir);
            }
        } else {
            ++s;
            ScrollWindow(dir, true);
            DrawFile(dir, q);
        }
    }
    Finish(dir);
}

void CursorUp(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    const int R = dir->lay.win_file.rows, K = dir->cfg.iNumCols;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    if (q <= 0) return;
    UnhighlightCursor(dir);
    // Tested before the decrement, so it fires when the cursor sits on a column's top row. With
    // several columns the window moves back a column, not below 0, only from its first cell. With
    // one column q equals s here, so one line scrolls in and entry q - 1 is drawn at the top.
    if ((q - s) % R == 0) {
        if (K > 1) {
            if (q == s) {
                s = s - R < 0 ? 0 : s - R;
                DrawFiles(dir);
            }
        } else {
            --s;
            ScrollWindow(dir, false);
            DrawFile(dir, q - 1);
        }
    }
    --q;
    Finish(dir);
}

void CursorRight(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    const int R = dir->lay.win_file.rows, K = dir->cfg.iNumCols, n = dir->list.iNumFile;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    // t is the top of the next column: q minus its row, plus R; e.g. R=20, s=0, q=25 gives 40. An
    // empty next column means no move. A jump past the last entry lands on the last entry.
    const int t = q - ((q - s) % R) + R;
    if (t >= n) return;
    UnhighlightCursor(dir);
    q += R;
    if (q - s >= R * K) {
        s += R;
        YASSERT(dir->lay.iStartFile <= (dir->list.iNumFile - 1));
        DrawFiles(dir);
    }
    if (q >= n) q = n - 1;
    Finish(dir);
}

void CursorLeft(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    const int R = dir->lay.win_file.rows;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    // Only in the list's first column is there nothing to the left; otherwise q drops by R, not
    // below 0.
    if (s == 0 && q < R) return;
    UnhighlightCursor(dir);
    q = q - R < 0 ? 0 : q - R;
    if (q < s) {
        s = s - R < 0 ? 0 : s - R;
        DrawFiles(dir);
    }
    Finish(dir);
}

void PageDown(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    const int n = dir->list.iNumFile;
    // P is the last cell of a full window, e.g. 3 columns of 20 rows give 59. The first press goes
    // to that cell, or to the last entry. From there a press starts the window at the cursor and
    // moves P further. Near the end the window ends on the last entry instead.
    const int P = dir->cfg.iNumCols * dir->lay.win_file.rows - 1;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    if (q == n - 1) return;
    UnhighlightCursor(dir);
    if (q == s + P) {
        s = q;
        q = q + P;
        if (s + P >= n - 1) {
            s = n - P - 1 < 0 ? 0 : n - P - 1;
            q = n - 1;
        }
        DrawFiles(dir);
    } else {
        q = s + P > n - 1 ? n - 1 : s + P;
    }
    Finish(dir);
}

void PageUp(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    const int P = dir->cfg.iNumCols * dir->lay.win_file.rows - 1;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    if (q == 0) return;
    UnhighlightCursor(dir);
    // First to the window's first cell; only from there does the window go back P entries, not
    // below 0.
    if (q != s) {
        q = s;
    } else if (s != 0) {
        s = s - P < 0 ? 0 : s - P;
        q = s;
        DrawFiles(dir);
    }
    Finish(dir);
}

void CursorHome(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    if (dir->lay.iStartFile == 0 && dir->lay.iCursorFile == 0) return;
    UnhighlightCursor(dir);
    dir->lay.iStartFile = 0;
    dir->lay.iCursorFile = 0;
    DrawFiles(dir);
    Finish(dir);
}

int EndStart(const DIR_INFO* dir) {
    const int n = dir->list.iNumFile, R = dir->lay.win_file.rows, K = dir->cfg.iNumCols;
    int s;
    if (K > 1) {
        // The window stays column-aligned: all columns minus K lie left of it. E.g. n=95, R=20,
        // K=3: 5 columns, so s=40.
        const int cols = (n - 1) / R + 1 - K;
        s = cols > 0 ? cols * R : 0;
    } else {
        s = n - R;
    }
    return s < 0 ? 0 : s;
}

void CursorEnd(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    if (dir->lay.iCursorFile == dir->list.iNumFile - 1) return;
    UnhighlightCursor(dir);
    dir->lay.iStartFile = EndStart(dir);
    dir->lay.iCursorFile = dir->list.iNumFile - 1;
    DrawFiles(dir);
    Finish(dir);
}

void FitWindowToCursor(DIR_INFO* dir) {
    if (dir->list.iNumFile == 0) {
        dir->lay.iStartFile = dir->lay.iCursorFile = 0;
        return;
    }
    // The window start is clamped to the End window, then moved by whole columns until the cursor
    // shows, without drawing.
    const int last = EndStart(dir);
    int& s = dir->lay.iStartFile;
    s = std::clamp(s, 0, last);
    Reposition(dir, 0);
    // Bringing the cursor in from the left moves by whole columns and may overshoot the End window.
    s = std::min(s, last);
}

static inline int Upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The cursor goes to the next entry after it (from the top again after the last) whose name
// starts as starts says; a tone when none does.
template <class Starts>
static void JumpToNext(DIR_INFO* dir, Starts starts) {
    // The search runs from after the cursor to the end, then from the top up to the cursor. The
    // cursor's own entry is never tested.
    const int n = dir->list.iNumFile, q = dir->lay.iCursorFile;
    int found = -1;
    for (int i = q + 1; i < n && found < 0; ++i)
        if (starts(dir->list.pFiles[i]->sName)) found = i;
    for (int i = 0; i < q && found < 0; ++i)
        if (starts(dir->list.pFiles[i]->sName)) found = i;
    if (found < 0) {
        beep();
        return;
    }
    UnhighlightCursor(dir);
    dir->lay.iCursorFile = found;
    Reposition(dir, 1);
    ShowCursorInfo(dir);
}

void JumpToLetter(DIR_INFO* dir, int letter) {
    // Only ASCII a–z are raised to upper case; letter is compared as given.
    JumpToNext(dir, [letter](const char* name) { return Upper((unsigned char)name[0]) == letter; });
}

void JumpToText(DIR_INFO* dir, const std::string& text) {
    // Compares text.size() bytes, so the match is a case-sensitive prefix.
    JumpToNext(dir, [&text](const char* name) { return std::strncmp(name, text.c_str(), text.size()) == 0; });
}

void Reposition(DIR_INFO* dir, int redraw) {
    const int R = dir->lay.win_file.rows, K = dir->cfg.iNumCols;
    int& q = dir->lay.iCursorFile;
    int& s = dir->lay.iStartFile;
    // s moves in steps of R, one column each. Overshooting to the left is clamped to 0. With
    // redraw 0 only the indexes change. The asserts then check that the cursor lies inside the
    // window.
    if (q < s) {
        trace_printf("Cursor is off screen to the left. Repositioning...\n");
        while (q < s) s -= R;
        if (s < 0) s = 0;
        if (redraw) DrawFiles(dir);
    } else if ((q - s) / R >= K) {
        trace_printf("Cursor is off screen to the right. Repositioning...\n");
        trace_printf("pos:%d start:%d exp1:%d iNumCols:%d\n", q, s, (q - s) / R, K);
        while ((q - s) / R >= K) s += R;
        if (redraw) DrawFiles(dir);
    }
    YASSERT(dir->lay.iStartFile < dir->list.iNumFile);
    YASSERT(dir->lay.iStartFile >= 0);
    YASSERT(dir->lay.iCursorFile >= dir->lay.iStartFile);
    YASSERT(dir->lay.iCursorFile < dir->lay.iStartFile + (dir->lay.win_file.rows * dir->cfg.iNumCols));
    if (redraw) HighlightCursor(dir);
}
