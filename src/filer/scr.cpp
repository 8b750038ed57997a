// The file panel: window and layout, top line, headings, file cells, bottom lines and side panes.
#include "filer/scr.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "common/numfmt.h"
#include "cons32/cellstyle.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "filer/cursor.h"
#include "filer/filerview.h"
#include "filer/form.h"
#include "filer/foundlist.h"
#include "filer/lscolors.h"
#include "filer/marking.h"
#include "filer/sort.h"

// Indexed by iInfoMode in CycleDisplayMode: each entry gives a column count, then the display
// flags for FAT and for other file systems; the four entries are taken in turn and wrap from the
// last back to the first.
const DISPLAY_MODE display_modes[4] = {
    {4, 0x000, 0x000},
    {3, 0x203, 0x203},
    {2, 0x08B, 0x48B},
    {1, 0x40B, 0x51F},
};

// SetLayout tries these in order when not even one column fits; each is joined to the low six bits
// of the requested flags, and the first whose fields fit with the name's room is kept.
static const int fallback_flags[3] = {0x80, 0x40, 0xC0};

// Single-byte glyphs written as they are: the arrows mark folders, ".." and cut names, the shade
// ends each cell, and the bar divides the auto view.
static constexpr unsigned char CH_UP = 24, CH_DOWN = 25, CH_RIGHT = 26, CH_SHADE = 177, CH_VBAR = 179;

// color must be a valid index into whichever table is in use; the loaded colors_attr wins over
// DEFAULT_COLORS when it is set.
unsigned char ColorAttr(int color) {
    const int* table = colors_attr ? colors_attr : DEFAULT_COLORS;
    return static_cast<unsigned char>(table[color]);
}

static unsigned ScreenRows() { return VIDGETHEIGHT(); }

// Writes at most n characters of s at (row, col), never past the screen's last column.
static void WriteClipped(const char* s, int row, int col, int color, int n) {
    const int width = VIDGETWIDTH();
    if (col < 0 || col >= width || n <= 0) return;
    n = std::min({n, width - col, int(std::strlen(s))});
    if (n > 0) VIDWRITESTRINGN(s, row, col, color, n);
}

// The file window runs from row 1, or row 2 when the headings take row 1, down to H-3, leaving the
// two bottom lines. With 25 rows the window ends on row 22 and the message row is 23. Auto view
// keeps 21 columns for names; extended info leaves 21 columns at the right for its pane.
void SetWindow(DIR_INFO* dir) {
    const int H = int(ScreenRows());
    const int W = dir->lay.iScreenWidth;
    WINRECT& w = dir->lay.win_file;
    w.left = 0;
    w.bottom = H - 3;
    w.top = dir->cfg.fInfoHelp ? 2 : 1;
    if (dir->lay.fAutoView) w.right = w.left + 20;
    else if (dir->cfg.fExtendedInfo) w.right = W - 22;
    else w.right = W - 1;
    w.rows = w.bottom - w.top + 1;
    w.width = w.right - w.left + 1;
    dir->lay.iMsgRow = w.bottom + 1;
}

static int SizeWidth(int flags) {
    if (flags & SIZE_NARROW) return 7;
    if (flags & SIZE_WIDE) return 10;
    return 8;
}

static int DateWidth(int flags) {
    // Widths of the stamp as FormatStamp writes it: 6 or 11 when compact, else 8 for the date only
    // and 14 or 17 with the time.
    if (flags & DATE_COMPACT) return (flags & DATE_ONLY) ? 6 : 11;
    if (flags & DATE_ONLY) return 8;
    return (flags & TIME_NO_SECONDS) ? 14 : 17;
}

// Created and accessed stamps count only off FAT, matching AppendInfo. The fields are joined by
// one space each, so size (8) plus modified (17) gives 8 + 17 + 1 = 26.
int InfoWidth(const DIR_INFO* dir, int flags) {
    const bool other = dir->list.iFSType != FS_FAT;
    int width = 0, fields = 0;
    auto add = [&](bool on, int w) {
        if (on) {
            width += w;
            ++fields;
        }
    };
    add(flags & SHOW_SIZE, SizeWidth(flags));
    add(flags & SHOW_EASIZE, 6);
    add(flags & SHOW_ATTR, 4);
    add(flags & SHOW_MODIFIED, DateWidth(flags));
    add(other && (flags & SHOW_CREATED), DateWidth(flags));
    add(other && (flags & SHOW_ACCESSED), DateWidth(flags));
    if (fields >= 2) width += fields - 1;
    return width;
}

// m is the least room a name needs beside the fields. n drops until each column is wider than m +
// b: with width 80, m 10 and b 26, three columns give 26, two give 40, so two are kept. If none
// fits, one column is used with the first fallback set that fits, or with no fields at all.
void SetLayout(DIR_INFO* dir, int flags, int n) {
    const int m = dir->list.iFSType == FS_FAT ? 13 : 10;
    const int width = dir->lay.win_file.width;
    dir->cfg.flDisplay = flags;
    int b = InfoWidth(dir, flags);
    while (n > 0 && !(width / n > m + b)) --n;
    if (n <= 0) {
        n = 1;
        bool fits = false;
        for (int t : fallback_flags) {
            int f = (flags & 0x3F) | t;
            if (InfoWidth(dir, f) + m <= width) {
                dir->cfg.flDisplay = f;
                b = InfoWidth(dir, f);
                fits = true;
                break;
            }
        }
        if (!fits) {
            dir->cfg.flDisplay = 0;
            b = 0;
        }
    }
    dir->lay.iInfoWidth = b;
    dir->cfg.iNumCols = n;
    // A column is widened by one when one column is shown, or when the wider columns overshoot the
    // window by exactly one: width 80 with three columns gives 26, and 27 × 3 = 81, so 27 is kept
    // and the last cell loses its shade column to the clip in DrawFiles.
    dir->lay.iColWidth = width / n;
    if (n == 1 || (dir->lay.iColWidth + 1) * n == width + 1) dir->lay.iColWidth += 1;
    // On FAT a single column wider than its fields plus 15 is narrowed to that, so the fields stay
    // beside the 8.3 name instead of at the far edge.
    if (dir->list.iFSType == FS_FAT && n == 1 && b > 0 && dir->lay.iColWidth - b > 15)
        dir->lay.iColWidth = b + 15;
}

// Appends the information fields of file to s.
static void AppendInfo(std::string& s, const FILE_INFO* file, const DIR_INFO* dir) {
    // Each field is padded or cut to its width and joined by one space, in the same order and
    // widths as InfoWidth counts them.
    const int flags = dir->cfg.flDisplay;
    const bool other = dir->list.iFSType != FS_FAT;
    bool first = true;
    auto field = [&](const char* text, int width) {
        if (!first) s += ' ';
        first = false;
        std::string t(text);
        t.resize(std::size_t(width), ' ');
        s += t;
    };
    char buf[40];
    if (flags & SHOW_SIZE) {
        const int w = SizeWidth(flags);
        // The narrower formatters take a signed value, so sizes are clamped to INT64_MAX before
        // they are passed.
        if (file->fDir) field(w == 7 ? "  <dir>" : (w == 10 ? "     <dir>" : "   <dir>"), w);
        else if (w == 7)
            field(num_fmt7(buf, std::int64_t(std::min<std::uint64_t>(file->ulSize, INT64_MAX))), w);
        else if (w == 10) field(num_fmt10(buf, file->ulSize), w);
        else field(num_fmt8(buf, file->ulSize), w);
    }
    if (flags & SHOW_EASIZE)
        field(num_fmt6(buf, std::int64_t(std::min<std::uint64_t>(file->ulEASize, INT64_MAX))), 6);
    if (flags & SHOW_ATTR) {
        const char attr[5] = {
            (file->ulAttr & FILE_READONLY) ? 'r' : '.', (file->ulAttr & FILE_ARCHIVED) ? 'a' : '.',
            (file->ulAttr & FILE_SYSTEM) ? 's' : '.', (file->ulAttr & FILE_HIDDEN) ? 'h' : '.', 0};
        field(attr, 4);
    }
    const int dw = DateWidth(flags);
    if (flags & SHOW_MODIFIED) {
        FormatStamp(dir, buf, file->fdateWrite, file->ftimeWrite);
        field(buf, dw);
    }
    if (other && (flags & SHOW_CREATED)) {
        FormatStamp(dir, buf, file->fdateCreate, file->ftimeCreate);
        field(buf, dw);
    }
    if (other && (flags & SHOW_ACCESSED)) {
        FormatStamp(dir, buf, file->fdateAccess, file->ftimeAccess);
        field(buf, dw);
    }
}

// Names count display columns: a text cut or padded to exactly cols columns, never splitting a
// character (a wide one that would straddle the end leaves a blank).
static void FitColumns(std::string& s, int cols) {
    // TextFit gives the byte length that fits and the columns it takes; the rest is padded with
    // spaces, so a wide character that would straddle the end is left out and leaves one blank.
    if (cols <= 0) {
        s.clear();
        return;
    }
    unsigned used = 0;
    s.resize(TextFit(s.data(), s.size(), unsigned(cols), &used));
    s.append(std::size_t(cols) - used, ' ');
}

// The name part of a cell on FAT: 8.3 form with the dot at position 9.
static std::string FatName(const char* name, int w) {
    // "readme.txt" becomes "readme  .txt": the base padded to 8 columns, then the dot and
    // extension, so the dot lands in column 9. A base of 9 or more columns, or a name without a
    // dot, is kept whole.
    std::string area;
    const char* dot = std::strchr(name, '.');
    if (std::strcmp(name, "..") == 0) {
        area = "..";
    } else if (dot == nullptr || TextColumns(name, std::size_t(dot - name)) >= 9) {
        area = name;   // no extension, or a name that is not 8.3: as it is
    } else {
        area.assign(name, std::size_t(dot - name));
        FitColumns(area, 8);
        area += dot;
    }
    if (w <= 13) {
        if (w - 2 < 1) return {};
        FitColumns(area, w - 3);
        return area + char(CH_RIGHT);
    }
    // Past 13 columns, an area longer than 12 columns is cut to 11 and given the arrow, then the
    // whole is padded or cut to the name area of w - 2 columns.
    if (TextColumns(area) > 12) {
        FitColumns(area, 11);
        area += char(CH_RIGHT);
    }
    FitColumns(area, w - 2);
    return area;
}

// A panel cell in three parts: the marker (one glyph), the name area (the name's own text, cut
// with the arrow marker, w - 2 columns) and the information fields with the shade (glyph bytes).
struct CellParts {
    std::string lead, name, tail;
    int leadCols = 0, nameCols = 0;
};

// w is what the information fields leave for marker and name. Width 40 with 26 for the fields
// gives w = 14: one marker column, 12 for the name, the tail padded to 26, and the shade as the
// 40th column.
static CellParts PanelCell(const FILE_INFO* file, const DIR_INFO* dir, int width) {
    YASSERT(file != NULL);
    YASSERT(dir != NULL);
    YASSERT(file->sName != NULL);
    const int w = width - dir->lay.iInfoWidth;
    CellParts c;
    if (w - 1 > 0) {
        if (file->fMarked) c.lead = "*";   // a marked folder shows its mark
        else if (file->fDir) c.lead = char(std::strcmp(file->sName, "..") == 0 ? CH_UP : CH_DOWN);
        else c.lead = " ";
        c.leadCols = 1;
    }
    if (w - 2 > 0) {
        if (dir->list.iFSType == FS_FAT) {
            c.name = FatName(file->sName, w);
        } else {
            c.name = file->sName;
            // Off FAT a name too long for its area is cut one column short and ends with the
            // arrow, so a cut name is always marked.
            if (int(TextColumns(c.name)) > w - 2) {
                FitColumns(c.name, w - 3);
                c.name += char(CH_RIGHT);
            }
        }
        FitColumns(c.name, w - 2);
        c.nameCols = w - 2;
    }
    if (dir->lay.iInfoWidth > 0) AppendInfo(c.tail, file, dir);
    // The tail is padded to fill the cell up to its last column, which holds the shade whenever
    // the cell has any width.
    c.tail.resize(std::size_t(std::max(width - 1 - c.leadCols - c.nameCols, 0)), ' ');
    if (width > 0) c.tail += char(CH_SHADE);
    return c;
}

// buffer must hold all three parts and the terminator; the name part is bytes, so multibyte text
// can take more bytes than the cell has columns.
char* FormatCell(char* buffer, const FILE_INFO* file, const DIR_INFO* dir, int width) {
    CellParts c = PanelCell(file, dir, width);
    std::string s = c.lead + c.name + c.tail;
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = 0;
    return buffer;
}

// The colour LS_COLORS gives the entry's name, or null (none, or LS_COLORS not in use).
static const VidStyle* NameStyle(const FILE_INFO* file) {
    const LsColors* ls = PanelLsColors();
    if (!ls) return nullptr;
    const LsLink link = file->fDangling ? LS_LINK_DEAD : file->fLink ? LS_LINK_OK : LS_NOT_LINK;
    return ls->StyleFor(file->sName, file->usMode, link);
}

// Draws a cell at (row, col), at most maxcols columns of it: the name through the text writer
// (in its LS_COLORS colour), the glyphs of the marker, arrows and shade as they are.
static void DrawCell(const FILE_INFO* file, const DIR_INFO* dir, int width, int row, int col, int maxcols) {
    // maxcols clips the cell where the window or screen ends; each part is written only while
    // columns remain.
    CellParts c = PanelCell(file, dir, width);
    const int r = row;
    if (maxcols <= 0) return;
    if (c.leadCols) {
        VIDWRITESTRINGN(c.lead.c_str(), r, col, COLOR_DEFAULT, 1);
        ++col;
        --maxcols;
    }
    if (maxcols <= 0) return;
    if (c.nameCols) {
        const int n = std::min(c.nameCols, maxcols);
        // The text writer reports the columns it drew; any shortfall is blanked so no old text
        // shows through.
        const int drawn = VIDWRITETEXTN(c.name.data(), c.name.size(), r, col, COLOR_DEFAULT, n);
        if (drawn < n) VIDWRITECHARN(' ', r, col + drawn, COLOR_DEFAULT, n - drawn);
        // The style covers only the name's own text: trailing padding is left out, so the colour
        // does not run to the fields.
        if (const VidStyle* style = NameStyle(file)) {
            std::size_t len = c.name.size();
            while (len > 0 && c.name[len - 1] == ' ') --len;
            const int named = std::min(int(TextColumns(c.name.data(), len)), n);
            if (named > 0) VIDSTYLECELLS(*style, named, r, col);
        }
        col += n;
        maxcols -= n;
    }
    if (maxcols <= 0) return;
    VIDWRITESTRINGN(c.tail.c_str(), r, col, COLOR_DEFAULT, std::min<int>(maxcols, int(c.tail.size())));
}

void ClearWindow(const WINRECT* rect, int color) {
    for (int r = rect->top; r <= rect->bottom; ++r) VIDCLEAREOL(r, rect->left, rect->right, color);
}

// Entries run down each column and then across: entry k = iStartFile + r + j × rows, so with 20
// rows the first row of the third column shows iStartFile + 40. Cells past the list are blanked,
// and so is any width left at the window's right.
void DrawFiles(DIR_INFO* dir) {
    const WINRECT& w = dir->lay.win_file;
    const int cw = dir->lay.iColWidth;
    for (int r = 0; r < w.rows; ++r) {
        int x = 0;
        for (int j = 0; j < dir->cfg.iNumCols && x < w.width; ++j, x += cw) {
            const int k = dir->lay.iStartFile + r + j * w.rows;
            const int n = std::min(cw, w.width - x);
            if (k < dir->list.iNumFile) DrawCell(dir->list.pFiles[k], dir, cw, w.top + r, w.left + x, n);
            else VIDWRITECHARN(' ', w.top + r, w.left + x, COLOR_DEFAULT, n);
        }
        if (x < w.width) VIDWRITECHARN(' ', w.top + r, w.left + x, COLOR_DEFAULT, w.width - x);
    }
}

// iFileNum must lie between iStartFile and the last entry; its row is its offset from iStartFile
// modulo the window's rows.
void DrawFile(DIR_INFO* dir, int iFileNum) {
    YASSERT(iFileNum >= dir->lay.iStartFile);
    YASSERT(iFileNum < dir->list.iNumFile);
    const WINRECT& w = dir->lay.win_file;
    DrawCell(dir->list.pFiles[iFileNum], dir, dir->lay.iColWidth,
             w.top + (iFileNum - dir->lay.iStartFile) % w.rows, w.left,
             std::min(dir->lay.iColWidth, w.width));
}

// Only the attribute bytes are rewritten, so the text stays. The column comes from the cursor's
// offset divided by the rows, and iColWidth - 1 cells are painted so the shade keeps its colour;
// the count is cut at the screen's edge.
static void PaintCursor(DIR_INFO* dir, int color) {
    YASSERT(dir->list.iNumFile > 0);
    const WINRECT& w = dir->lay.win_file;
    const int d = dir->lay.iCursorFile - dir->lay.iStartFile;
    const int n = d / w.rows;
    YASSERT(n >= 0);
    const int col = w.left + n * dir->lay.iColWidth;
    const int count = std::min(dir->lay.iColWidth - 1, VIDGETWIDTH() - col);
    if (count <= 0) return;
    std::string attrs(std::size_t(count), char(ColorAttr(color)));
    VIDWRTNATTR(reinterpret_cast<const unsigned char*>(attrs.data()), count, w.top + d % w.rows, col);
}

void HighlightCursor(DIR_INFO* dir) { PaintCursor(dir, COLOR_CURSOR); }

// With LS_COLORS the cell is drawn again, which gives its name back its colour.
void UnhighlightCursor(DIR_INFO* dir) {
    // Without LS_COLORS, putting back the default attribute is enough; a repaint would wipe the
    // name's LS_COLORS style, hence the full redraw.
    if (!PanelLsColors()) {
        PaintCursor(dir, COLOR_DEFAULT);
        return;
    }
    YASSERT(dir->list.iNumFile > 0);
    const WINRECT& w = dir->lay.win_file;
    const int d = dir->lay.iCursorFile - dir->lay.iStartFile;
    const int x = d / w.rows * dir->lay.iColWidth;
    if (x < w.width)
        DrawCell(dir->list.pFiles[dir->lay.iCursorFile], dir, dir->lay.iColWidth, w.top + d % w.rows,
                 w.left + x, std::min(dir->lay.iColWidth, w.width - x));
}

// The path text of the top line: path, separator, then "*" or the specifications.
static std::string PathText(const DIR_INFO* dir) {
    // szPath must not be empty, since its last byte is read.
    std::string text = dir->list.szPath;
    YASSERT(strlen(dir->list.szPath) > 0);
    if (text.back() != '/') text += '/';
    if (dir->list.szFileSpecs[0] == nullptr) {
        text += '*';
    } else {
        if (dir->cfg.fInverted) text += "<INVERTED>";
        text += dir->list.szFileSpecs[0];
        // Each further specification is joined by a comma; once the text reaches 256 bytes no more
        // are added.
        for (int i = 1; i < MAX_FILESPECS && dir->list.szFileSpecs[i] && text.size() < 256; ++i) {
            text += ',';
            text += dir->list.szFileSpecs[i];
        }
    }
    return text;
}

static void WriteNumber7(int value, int row, int col) {
    char buf[16];
    num_fmt7(buf, value);
    WriteClipped(buf, row, col, COLOR_TOP_BOTTOM, 7);
}

// The title, "of" at column 15, and from column 28 the found list's title or the path, clipped to
// the width. The two counts at columns 7 and 18 are written as zero here; ShowCursorInfo writes
// the real ones.
void DrawTopLine(DIR_INFO* dir) {
    const int W = dir->lay.iScreenWidth;
    VIDCLEARLINE(0, COLOR_TOP_BOTTOM);
    VIDWRITESTRING(FORM_TITLE, 0, 0, COLOR_TOP_BOTTOM);
    WriteClipped("of", 0, 15, COLOR_TOP_BOTTOM, 2);
    const std::string path = FoundActive() ? FoundTitle() : PathText(dir);
    if (W > 28) VIDWRITETEXT(path.c_str(), 0, 28, COLOR_TOP_BOTTOM, W - 28);
    WriteNumber7(0, 0, 7);
    WriteNumber7(0, 0, 18);
}

// Both bottom lines are cleared and written again. Resetting tMessage and redrawing the marked
// count follow, so any message that stood there is gone.
void DrawBottomLines(DIR_INFO* dir) {
    const int W = dir->lay.iScreenWidth;
    const int row = dir->lay.iMsgRow;
    VIDCLEARLINE(row, COLOR_TOP_BOTTOM);
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    const char hint[] = {'~', CH_UP, CH_DOWN, CH_RIGHT, 27,  '~', ' ', ' ', '~',
                         'F', '1',   '~',     '-',      'H', 'e', 'l', 'p', 0};
    VIDWRITECSTRINGJUSTIFYRIGHT(hint, row, W - 1, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    char buf[NUM_COMMAS_LEN];
    WriteClipped("Avail:", int(row + 1), 15, COLOR_TOP_BOTTOM, 6);
    WriteClipped(num_commas(buf, dir->list.ulAvail), int(row + 1), 21, COLOR_TOP_BOTTOM, NUM_COMMAS_LEN);
    WriteClipped("Total:", int(row + 1), 39, COLOR_TOP_BOTTOM, 6);
    WriteClipped(num_commas(buf, dir->list.ulTotal), int(row + 1), 45, COLOR_TOP_BOTTOM, NUM_COMMAS_LEN);
    dir->lay.tMessage = 0;
    DrawMarkedCount(dir);
}

// Each column gets its own headings; the fields' headings begin at the column's width less the
// fields' width and advance field by field, each cut to its field's width.
void DrawHeadings(DIR_INFO* dir) {
    const int flags = dir->cfg.flDisplay;
    const bool other = dir->list.iFSType != FS_FAT;
    const int dw = DateWidth(flags);
    VIDCLEARLINE(1, COLOR_TOP_BOTTOM);
    for (int j = 0; j < dir->cfg.iNumCols; ++j) {
        const int x = j * dir->lay.iColWidth;
        WriteClipped("Name", 1, x, COLOR_TOP_BOTTOM, dir->lay.iColWidth - 1);
        int p = dir->lay.iColWidth - dir->lay.iInfoWidth;
        if (flags & SHOW_SIZE) {
            WriteClipped("Size", 1, x + p, COLOR_TOP_BOTTOM, SizeWidth(flags));
            p += SizeWidth(flags);
        }
        if (flags & SHOW_EASIZE) {
            WriteClipped("EA Size", 1, x + p, COLOR_TOP_BOTTOM, 6);
            p += 7;
        }
        if (flags & SHOW_ATTR) {
            WriteClipped("rash", 1, x + p, COLOR_TOP_BOTTOM, 4);
            p += 5;
        }
        if (flags & SHOW_MODIFIED) {
            WriteClipped("Modified", 1, x + p, COLOR_TOP_BOTTOM, dw);
            p += dw + 1;
        }
        if (other && (flags & SHOW_CREATED)) {
            WriteClipped("Created", 1, x + p, COLOR_TOP_BOTTOM, dw);
            p += dw + 1;
        }
        if (other && (flags & SHOW_ACCESSED)) {
            WriteClipped("Accessed", 1, x + p, COLOR_TOP_BOTTOM, dw);
            p += dw + 1;
        }
    }
}

// The labels of the extended information pane.
static void DrawInfoLabels(DIR_INFO* dir) {
    const WINRECT& w = dir->lay.win_file;
    const int W = dir->lay.iScreenWidth;
    for (int r = w.top; r <= w.bottom; ++r) VIDCLEAREOL(r, w.right + 1, W - 1, COLOR_TOP_BOTTOM);
    const int c = w.right + 2;
    WriteClipped("Information", w.top, c, COLOR_TOP_BOTTOM, W);
    WriteClipped("Size", w.top + 2, c, COLOR_TOP_BOTTOM, W);
    WriteClipped("EA Size", w.top + 3, c, COLOR_TOP_BOTTOM, W);
    WriteClipped("Attrib", w.top + 4, c, COLOR_TOP_BOTTOM, W);
    WriteClipped("Modified", w.top + 5, c, COLOR_TOP_BOTTOM, W);
    if (dir->list.iFSType != FS_FAT) {
        WriteClipped("Created", w.top + 7, c, COLOR_TOP_BOTTOM, W);
        WriteClipped("Last Accessed", w.top + 9, c, COLOR_TOP_BOTTOM, W);
    }
}

static void DrawUnixInfo(DIR_INFO* dir, const FILE_INFO* f);

// The values of the extended information pane for the entry under the cursor.
static void DrawInfoValues(DIR_INFO* dir) {
    const WINRECT& w = dir->lay.win_file;
    const FILE_INFO* f = dir->list.pFiles[dir->lay.iCursorFile];
    const int W = dir->lay.iScreenWidth;
    char buf[40];
    num_fmt11(buf, std::int64_t(std::min<std::uint64_t>(f->ulSize, INT64_MAX)));
    WriteClipped(buf, w.top + 2, w.right + 10, COLOR_TOP_BOTTOM, 11);
    num_fmt7(buf, std::int64_t(std::min<std::uint64_t>(f->ulEASize, INT64_MAX)));
    WriteClipped(buf, w.top + 3, w.right + 14, COLOR_TOP_BOTTOM, 7);
    const char attr[5] = {(f->ulAttr & FILE_READONLY) ? 'r' : '.', (f->ulAttr & FILE_ARCHIVED) ? 'a' : '.',
                          (f->ulAttr & FILE_SYSTEM) ? 's' : '.', (f->ulAttr & FILE_HIDDEN) ? 'h' : '.', 0};
    WriteClipped(attr, w.top + 4, w.right + 17, COLOR_TOP_BOTTOM, 4);
    const int k = dir->cfg.fTwelveHour ? 3 : 4;
    FormatStampFlags(dir, 0, buf, f->fdateWrite, f->ftimeWrite);
    WriteClipped(buf, w.top + 6, w.right + k, COLOR_TOP_BOTTOM, W);
    if (dir->list.iFSType != FS_FAT) {
        FormatStampFlags(dir, 0, buf, f->fdateCreate, f->ftimeCreate);
        WriteClipped(buf, w.top + 8, w.right + k, COLOR_TOP_BOTTOM, W);
        FormatStampFlags(dir, 0, buf, f->fdateAccess, f->ftimeAccess);
        WriteClipped(buf, w.top + 10, w.right + k, COLOR_TOP_BOTTOM, W);
    }
    DrawUnixInfo(dir, f);
}

// A mode as ls shows it: the kind, then read, write and execute for owner, group and others.
std::string ModeText(unsigned mode) {
    std::string t = "?rwxrwxrwx";
    const unsigned kind = mode & S_IFMT;
    t[0] = kind == S_IFDIR    ? 'd'
           : kind == S_IFLNK  ? 'l'
           : kind == S_IFIFO  ? 'p'
           : kind == S_IFSOCK ? 's'
           : kind == S_IFBLK  ? 'b'
           : kind == S_IFCHR  ? 'c'
           : kind == S_IFREG  ? '-'
                              : '?';
    for (int i = 0; i < 9; ++i)
        if (!(mode & (0400u >> i))) t[std::size_t(1 + i)] = '-';
    auto special = [&](unsigned bit, std::size_t at, char set, char unset) {
        if (mode & bit) t[at] = t[at] == 'x' ? set : unset;
    };
    special(S_ISUID, 3, 's', 'S');
    special(S_ISGID, 6, 's', 'S');
    special(S_ISVTX, 9, 't', 'T');
    return t;
}

// The name of a user or group id (the number when it has none); remembered, since every cursor
// move asks again.
static const std::string& IdName(bool group, unsigned id) {
    static std::unordered_map<unsigned, std::string> users, groups;
    auto& names = group ? groups : users;
    auto it = names.find(id);
    if (it != names.end()) return it->second;
    std::string name = std::to_string(id);
    // A name that does not fit this buffer, or a lookup that fails, leaves the number as the name.
    std::vector<char> buf(16384);
    if (group) {
        struct group g, *found = nullptr;
        if (getgrgid_r(gid_t(id), &g, buf.data(), buf.size(), &found) == 0 && found) name = found->gr_name;
    } else {
        struct passwd p, *found = nullptr;
        if (getpwuid_r(uid_t(id), &p, buf.data(), buf.size(), &found) == 0 && found) name = found->pw_name;
    }
    return names.emplace(id, std::move(name)).first->second;
}

// Below the pane's rows: the mode, owner and group, and for a symbolic link its target and
// whether that exists. Written from column c to the pane's right edge, cut with the arrow.
static void DrawUnixInfo(DIR_INFO* dir, const FILE_INFO* f) {
    const WINRECT& w = dir->lay.win_file;
    const int W = dir->lay.iScreenWidth;
    const int c = w.right + 2, right = W - 2;
    const int first = w.top + 12;
    if (first > w.bottom || right - c < 10) return;
    for (int r = first; r <= w.bottom; ++r) VIDCLEAREOL(r, w.right + 1, W - 1, COLOR_TOP_BOTTOM);
    // A value right-aligned at the pane's edge, its start cut (with the arrow) when too long.
    auto value = [&](int row, const std::string& text, int from) {
        if (row > w.bottom) return;
        std::string t = text;
        const int room = right - from + 1;
        if (int(TextColumns(t)) > room) {
            FitColumns(t, room - 1);
            t += char(CH_RIGHT);
        }
        const int cols = int(TextColumns(t));
        VIDWRITETEXT(t.c_str(), row, right - cols + 1, COLOR_TOP_BOTTOM, cols);
    };
    struct stat st;
    // A live link shows the owner and group of its target; a dangling link, or any other entry,
    // shows its own. When the call fails, both show "?".
    const bool known = (f->fLink && !f->fDangling ? stat(f->sName, &st) : lstat(f->sName, &st)) == 0;
    WriteClipped("Mode", first, c, COLOR_TOP_BOTTOM, W);
    value(first, ModeText(f->usMode), c + 5);
    WriteClipped("Owner", first + 1, c, COLOR_TOP_BOTTOM, W);
    value(first + 1, known ? IdName(false, st.st_uid) : "?", c + 6);
    WriteClipped("Group", first + 2, c, COLOR_TOP_BOTTOM, W);
    value(first + 2, known ? IdName(true, st.st_gid) : "?", c + 6);
    if (!f->fLink || first + 4 > w.bottom) return;
    char target[PATH_MAX];
    // readlink does not end the text with a terminator; n is the length taken, and a failure skips
    // only the target's line.
    const ssize_t n = readlink(f->sName, target, sizeof target - 1);
    WriteClipped("Link to", first + 4, c, COLOR_TOP_BOTTOM, W);
    value(first + 4, f->fDangling ? "missing" : "exists", c + 8);
    if (n < 0 || first + 5 > w.bottom) return;
    std::string to(target, std::size_t(n));
    if (int(TextColumns(to)) > right - c + 1) {
        FitColumns(to, right - c);
        to += char(CH_RIGHT);
    }
    VIDWRITETEXT(to.c_str(), first + 5, c, COLOR_TOP_BOTTOM, right - c + 1);
    const LsColors* ls = PanelLsColors();
    if (const VidStyle* style = ls ? ls->KindStyle(f->fDangling ? LS_MISSING : LS_LINK) : nullptr)
        VIDSTYLECELLS(*style, std::min(int(TextColumns(to)), right - c + 1), first + 5, c);
}

// The bar one column past the window divides the names from the view; the rest of each row is
// cleared.
static void DrawAutoViewFrame(DIR_INFO* dir) {
    const WINRECT& w = dir->lay.win_file;
    const int W = dir->lay.iScreenWidth;
    for (int r = w.top; r <= w.bottom; ++r) {
        VIDCLEAREOL(r, w.right + 1, W - 1, COLOR_DEFAULT);
        VIDWRITECHARN(CH_VBAR, r, w.right + 1, COLOR_DEFAULT, 1);
    }
}

// The view fills from two columns past the window to the screen's last column. A folder only
// clears it, and a file QuickViewFile cannot show leaves the message on the cleared pane.
static void DrawAutoViewContents(DIR_INFO* dir) {
    const WINRECT& w = dir->lay.win_file;
    const int W = dir->lay.iScreenWidth;
    const FILE_INFO* f = dir->list.pFiles[dir->lay.iCursorFile];
    WINRECT pane{w.top, w.right + 2, w.bottom, W - 1, W - 1 - (w.right + 2) + 1, w.rows};
    if (pane.width <= 0) return;
    if (f->fDir) {
        ClearWindow(&pane, COLOR_DEFAULT);
        return;
    }
    if (QuickViewFile(f->sName, pane.left, pane.top, pane.right, pane.bottom) != 0) {
        ClearWindow(&pane, COLOR_DEFAULT);
        WriteClipped("Unable to view file!", pane.top, pane.left, COLOR_DEFAULT, W);
    }
}

// The cursor's position is shown from 1, before the count of entries, and the side pane follows
// the entry under the cursor.
void ShowCursorInfo(DIR_INFO* dir) {
    YASSERT(dir->list.iNumFile > 0);
    WriteNumber7(dir->lay.iCursorFile + 1, 0, 7);
    WriteNumber7(dir->list.iNumFile, 0, 18);
    if (dir->lay.fAutoView) DrawAutoViewContents(dir);
    else if (dir->cfg.fExtendedInfo) DrawInfoValues(dir);
}

// The screen changed size since the panel was laid out (a resize, here or in the viewer): the
// panel is laid out again as the start lays it out, keeping the entry under the cursor and
// every mode.
bool PanelLayoutStale(const DIR_INFO* dir) {
    return dir->lay.iScreenWidth != VIDGETWIDTH() ||
           (dir->lay.iMsgRow != 0 && dir->lay.iMsgRow != int(ScreenRows()) - 2);
}

// The whole screen is cleared because the old layout's text would remain outside the new window.
static void FitToScreen(DIR_INFO* dir) {
    if (!PanelLayoutStale(dir)) return;
    const int W = VIDGETWIDTH();
    dir->lay.iScreenWidth = W;
    SetWindow(dir);
    SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    dir->lay.iStartFile = 0;   // the cursor's entry is brought into view from the top
    VIDCLEARSCREEN(COLOR_DEFAULT);
}

void DrawEntries(DIR_INFO* dir) {
    Reposition(dir, 0);
    DrawFiles(dir);
    HighlightCursor(dir);
    ShowCursorInfo(dir);
}

// SetWindow is run again even after FitToScreen, since the headings and panes may have been
// toggled without a new window. An empty list shows "No files" and skips the cursor, which
// ShowCursorInfo and the highlight need an entry for.
void DrawAll(DIR_INFO* dir) {
    FitToScreen(dir);
    SetWindow(dir);
    DrawTopLine(dir);
    DrawBottomLines(dir);
    if (dir->cfg.fInfoHelp) DrawHeadings(dir);
    if (dir->lay.fAutoView) DrawAutoViewFrame(dir);
    else if (dir->cfg.fExtendedInfo) DrawInfoLabels(dir);
    if (dir->list.iNumFile == 0) {
        ClearWindow(&dir->lay.win_file, COLOR_DEFAULT);
        WriteClipped("No files", dir->lay.win_file.top, dir->lay.win_file.left, COLOR_DEFAULT, 8);
        return;
    }
    DrawEntries(dir);
}

// PAINT_ALL wins over PAINT_BOTTOM. The message comes last, because DrawBottomLines clears the
// message row.
void PaintAfterCommand(DIR_INFO* dir, const FilerPaint& paint) {
    if (paint.what & PAINT_ALL) DrawAll(dir);
    else if (paint.what & PAINT_BOTTOM) DrawBottomLines(dir);
    if (!paint.message.empty()) FilerStatus(dir, "%s", paint.message.c_str());
}

void PanelReading::Opened() {
    DrawTopLine(dir_);
    ClearWindow(&dir_->lay.win_file, COLOR_DEFAULT);
    DrawBottomLines(dir_);
}

void PanelReading::Reading() {
    VIDWRITESTRINGEOL("Reading directory...", dir_->lay.iMsgRow, 0, COLOR_TOP_BOTTOM,
                      dir_->lay.iScreenWidth - 1);
}

// The count is written at column 24, right after "Reading directory..." on the message row.
void PanelReading::Counted(int entries) {
    char buf[16];
    VIDWRITESTRING(num_fmt7(buf, entries), dir_->lay.iMsgRow, 24, COLOR_TOP_BOTTOM);
}

void PanelReading::Done() { DrawBottomLines(dir_); }

// The observer lives on this call's stack, so EnterPath's drawing ends when the call returns.
int ReadPath(DIR_INFO* dir, const char* newPath, int iPreserveDir) {
    PanelReading reading(dir);
    return EnterPath(dir, newPath, iPreserveDir, &reading);
}

// The current flags are kept; SetLayout may show fewer columns than asked when they do not fit.
FilerPaint SetColumns(DIR_INFO* dir, int n) {
    SetLayout(dir, dir->cfg.flDisplay, n);
    return {PAINT_ALL};
}

// The chosen columns and flags are stored apart from the ones in use, so that leaving extended
// info or auto view returns to this mode rather than to a layout that had to shrink.
FilerPaint CycleDisplayMode(DIR_INFO* dir) {
    dir->cfg.iInfoMode = (dir->cfg.iInfoMode + 1) % 4;
    const DISPLAY_MODE& m = display_modes[dir->cfg.iInfoMode];
    dir->cfg.iChosenCols = m.iCols;
    dir->cfg.flChosenDisplay = dir->list.iFSType == FS_FAT ? m.flFat : m.flOther;
    SetLayout(dir, dir->cfg.flChosenDisplay, dir->cfg.iChosenCols);
    return {PAINT_ALL};
}

// In auto view only the flag changes; the narrow layout stays until auto view ends. Entering
// extended info keeps the current flags and columns, which SetLayout cuts to fit the narrower
// window; leaving it goes back to the chosen mode.
FilerPaint ToggleExtendedInfo(DIR_INFO* dir) {
    dir->cfg.fExtendedInfo = !dir->cfg.fExtendedInfo;
    if (!dir->lay.fAutoView) {
        SetWindow(dir);
        if (!dir->cfg.fExtendedInfo) SetLayout(dir, dir->cfg.flChosenDisplay, dir->cfg.iChosenCols);
        else SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    }
    return {PAINT_ALL};
}

// Auto view shows one column of names only, with no fields, in its 21-column window; leaving it
// restores the chosen mode on the full width.
FilerPaint ToggleAutoView(DIR_INFO* dir) {
    if (dir->lay.fAutoView) {
        dir->lay.fAutoView = 0;
        SetWindow(dir);
        SetLayout(dir, dir->cfg.flChosenDisplay, dir->cfg.iChosenCols);
    } else {
        dir->lay.fAutoView = 1;
        SetWindow(dir);
        SetLayout(dir, 0, 1);
    }
    return {PAINT_ALL};
}
