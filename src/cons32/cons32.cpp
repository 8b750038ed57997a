// Portable layer of the console library: session state, colour table, writers, regions, cursor.
#include "cons32/cons32.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cons32/backend.h"
#include "cons32/cellstyle.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"

namespace {

// Session state, one per process.
int VidStarted = 0;
// Screen size in columns and rows: 80 x 25 until VIDSTART, and later VIDRESIZE, take the
// back-end's mode.
int VidWidth = 80;
int VidHeight = 25;
// Bytes of the whole screen as getBuf reports them; VIDSAVESCREEN allocates this many bytes, and
// VIDFINISH and the restore functions require it to be nonzero.
unsigned VideoLen = 0;
Cell* ScreenBuf = nullptr;
// The screen saved by VIDSTART(1), later restored or dropped by VIDFINISH.
VidScreen* SavedScreen = nullptr;
bool MouseWanted = false;   // the program asked for mouse reporting
// Colour table: a colour number indexes it, and the low byte of the entry is the attribute
// written. iNumColorsAttr counts the valid entries.
int* iColorsAttr = nullptr;
int iNumColorsAttr = 0;
int iColorsCapacity = 0;   // entries the storage holds (a smaller count keeps the storage)

// The back-end every call goes through; it stays null until Be() or VidUseBackend sets it.
const VidBackend* Current = nullptr;

// Cells in one stack buffer. A highlight string is cut at this many visible cells, and the cell
// writers send longer runs in chunks of this size.
enum { CSTRING_CELLS = 512 };
const unsigned char BLANK = 0x20;

// Picks the terminal back-end on first use, so code that wants another one must call VidUseBackend
// before anything reaches Be().
const VidBackend* Be() {
    if (!Current) Current = VidTerminalBackend();
    return Current;
}

// The attribute of a colour number. A number outside the storage gives light grey on black
// instead of reading past the table.
unsigned char ColorAttr(int color) {
    // The bound is the storage's capacity, not iNumColorsAttr. With DEFAULT_COLORS loaded, colour
    // 0 gives 112 (0x70) and colour 3 gives 0x07.
    if (color < 0 || color >= iColorsCapacity) return 0x07;
    return (unsigned char)(iColorsAttr[color] & 0xFF);
}

// The back-end takes unsigned positions and counts; a negative one reaches it as a huge value.
unsigned U(int v) { return static_cast<unsigned>(v); }

// Preconditions every positioned writer shares: a started session, a loaded colour table and a
// start cell on the screen. The run's length is not checked here.
void CheckWriter(int row, int col) {
    YASSERT(VidStarted == 1);
    YASSERT(iColorsAttr != NULL);
    YASSERT_TEXT(row >= 0 && row < VidHeight, "row < VidHeight");
    YASSERT_TEXT(col >= 0 && col < VidWidth, "col < VidWidth");
}

// The end column of the EOL writers: a negative one fails as the blanking past the text does.
void CheckEol(int row, int col, int eol) {
    CheckWriter(row, col);
    YASSERT_TEXT(eol >= 0, "rightcol < VidWidth");
    // At least the start column lies within the field, so the blanking after the text never gets a
    // negative count.
    YASSERT(col <= eol);
}

// Expands a highlight string into cells; returns the cell count (at most CSTRING_CELLS).
int ExpandCString(const char* str, int normal, int high, Cell* out) {
    // '~' and '|' toggle between the two attributes and take no cell. For example, "a~b~c" gives
    // three cells, with 'b' in the high colour. When both colours map to the same attribute, the
    // toggles change nothing visible.
    unsigned char normalAttr = ColorAttr(normal), highAttr = ColorAttr(high);
    unsigned char attr = normalAttr;
    int n = 0;
    for (const unsigned char* p = (const unsigned char*)str; *p; ++p) {
        if (*p == '~' || *p == '|') {
            attr = (attr == normalAttr) ? highAttr : normalAttr;
            continue;
        }
        // Stops the whole scan at the cap, so markers after it are never seen either.
        if (n == CSTRING_CELLS) break;
        // A null out only counts, which is how VIDCSTRINGLEN measures a string.
        if (out) out[n] = MakeCell(*p, attr);
        ++n;
    }
    return n;
}

// Blanks columns leftcol..rightcol of a row in a colour, as VIDCLEAREOL does.
int BlankSpan(int row, int leftcol, int rightcol, int color) {
    // The caller gives leftcol <= rightcol. For example, text of 5 cells at column 10 with eol 19
    // blanks columns 15 to 19, which is five cells.
    YASSERT_TEXT(rightcol >= 0 && rightcol < VidWidth, "rightcol < VidWidth");
    Cell blank = MakeCell(BLANK, ColorAttr(color));
    return Be()->wrtNCell(&blank, U(rightcol - leftcol + 1), U(row), U(leftcol));
}

// Shared by VIDSCROLLUP and VIDSCROLLDOWN. fill_attr is a raw attribute byte, not a colour number,
// so it skips the colour table.
int Scroll(bool up, int top, int left, int bot, int right, int lines, int fill_attr) {
    YASSERT(VidStarted == 1);
    YASSERT_TEXT(top >= 0 && top < VidHeight, "top < VidHeight");
    YASSERT_TEXT(left >= 0 && left < VidWidth, "left < VidWidth");
    YASSERT_TEXT(bot >= 0 && bot < VidHeight, "bot < VidHeight");
    YASSERT_TEXT(right >= 0 && right < VidWidth, "right < VidWidth");
    if (top > bot || left > right) return 0;   // an empty rectangle moves nothing
    Cell fill = MakeCell(BLANK, (unsigned char)fill_attr);
    // The back-end takes 16 bits; a larger (or negative) count still means "everything".
    std::uint16_t n = U(lines) > 0xFFFF ? 0xFFFF : std::uint16_t(lines);
    if (up) return Be()->scrollRectUp(U(top), U(left), U(bot), U(right), n, &fill);
    return Be()->scrollRectDown(U(top), U(left), U(bot), U(right), n, &fill);
}

// Width is always 1. Negative start and end are percentages of the cell, and attr -1 hides the
// cursor (see VidCursorInfo).
int SetCursorShape(std::int16_t start, std::int16_t end, std::int16_t attr) {
    VidCursorInfo info{start, end, 1, attr};
    return Be()->setCurType(&info);
}

}   // namespace

// A null backend makes the next Be() fall back to the terminal back-end.
void VidUseBackend(const VidBackend* backend) { Current = backend; }
const VidBackend* VidCurrentBackend() { return Be(); }

// ---- Session

int VIDSTART(int save_screen) {
    // The order matters: attach, then getMode, then getBuf. If either of the last two fails, the
    // back-end is detached and the session stays unstarted.
    YASSERT(VidStarted == 0);
    YASSERT((save_screen == 0) || (save_screen == 1));
    const VidBackend* be = Be();
    if (be->attach) {
        if (int rc = be->attach()) return rc;
    }
    VidMode mode;
    if (int rc = be->getMode(&mode)) {
        if (be->detach) be->detach(0);
        return rc;
    }
    VidWidth = mode.cols;
    VidHeight = mode.rows;
    // A first estimate of the size; the length getBuf reports replaces it.
    VideoLen = U(VidWidth * VidHeight) * CELL_SIZE;
    unsigned len = 0;
    if (int rc = be->getBuf(&ScreenBuf, &len)) {
        if (be->detach) be->detach(0);
        return rc;
    }
    VideoLen = len;
    VidStarted = 1;
    // Tells the text layer whether the screen shows only code page 437, before any text is
    // converted.
    TextSetCp437Screen(be->cp437Only);
    // Mouse reporting asked for before the session began is turned on now.
    if (MouseWanted && be->mouse) be->mouse(true);
    if (save_screen == 1) {
        SavedScreen = (VidScreen*)std::calloc(1, sizeof(VidScreen));
        // The session is already started when this returns 1.
        if (!SavedScreen) return 1;
        VIDSAVESCREEN(SavedScreen);   // a failed save is not reported
    }
    return 0;
}

// A nonzero leave drops the saved screen and leaves the display as it is; 0 paints the saved
// screen back first.
int VIDFINISH(int leave) {
    YASSERT(VidStarted == 1);
    YASSERT(VideoLen != 0);
    if (SavedScreen) {
        if (leave != 0) {
            std::free(SavedScreen->cells);
            SavedScreen->cells = nullptr;
        } else {
            VIDRESTORESCREEN(SavedScreen);
        }
        std::free(SavedScreen);
        SavedScreen = nullptr;
    }
    // Cleared before detach, so the session counts as finished even while the back-end is still
    // detaching.
    VidStarted = 0;
    if (Be()->detach) Be()->detach(leave);
    return 0;
}

int VIDISSTARTED() { return VidStarted; }
int VIDGETWIDTH() { return VidWidth; }
int VIDGETHEIGHT() { return VidHeight; }

// New storage is taken only when count exceeds the current count, not the capacity. For example,
// 7, then 5 (storage kept, capacity 7), then 6 frees it and allocates 6 entries.
void VIDSETCOLORS(const int* colors, int count) {
    if (iColorsAttr && iNumColorsAttr < count) {
        std::free(iColorsAttr);
        iColorsAttr = nullptr;
        iColorsCapacity = 0;
    }
    if (!iColorsAttr) {
        // A count of 0 with no storage allocates nothing, and the assertion below then fails.
        iColorsAttr = count > 0 ? (int*)std::malloc(sizeof(int) * std::size_t(count)) : nullptr;
        iColorsCapacity = iColorsAttr ? count : 0;
    }
    YASSERT(iColorsAttr != NULL);
    std::memcpy(iColorsAttr, colors, sizeof(int) * std::size_t(count));
    iNumColorsAttr = count;
}

void VIDSETCOLOR(int value, int iColorNum) {
    YASSERT(iColorsAttr != NULL);
    YASSERT(iColorNum >= 0);
    // The bound is the loaded count, so entries kept beyond it from a larger table cannot be set.
    YASSERT(iColorNum < iNumColorsAttr);
    iColorsAttr[iColorNum] = value;
}

int VIDSUSPEND() {
    // Without a session or the back-end hook, this succeeds and does nothing.
    if (!VidStarted || !Be()->suspend) return 0;
    return Be()->suspend();
}

int VIDRESUME() {
    if (!VidStarted || !Be()->resume) return 0;
    return Be()->resume();
}

void VIDFLUSH() {
    if (VidStarted && Be()->flush) Be()->flush();
}

void VIDSETMOUSE(int on) {
    // Kept even without a session, so that VIDSTART applies it.
    MouseWanted = on != 0;
    if (VidStarted && Be()->mouse) Be()->mouse(MouseWanted);
}

// ---- Text writers

int VIDWRITESTRINGN(const char* str, int row, int col, int color, int n) {
    // Writes n bytes in one attribute straight to the back-end. n is not clipped to the row.
    CheckWriter(row, col);
    unsigned char attr = ColorAttr(color);
    return Be()->wrtCharStrAtt(str, U(n), U(row), U(col), &attr);
}

int VIDWRITESTRING(const char* str, int row, int col, int color) {
    return VIDWRITESTRINGN(str, row, col, color, int(std::strlen(str)));
}

int VIDWRITESTRINGMAXN(const char* str, int row, int col, int color, int maxn) {
    // strnlen stops at maxn bytes or at the terminating NUL, whichever comes first.
    return VIDWRITESTRINGN(str, row, col, color, int(strnlen(str, U(maxn))));
}

int VIDWRITESTRINGEOL(const char* str, int row, int col, int color, int eol) {
    CheckEol(row, col, eol);
    int n = int(std::strlen(str));
    // When the text reaches past eol, only the eol - col + 1 bytes that fit are written and
    // nothing is blanked. For example, col 10, eol 19 and 12 bytes give 10 bytes written.
    if (col + n > eol) return VIDWRITESTRINGN(str, row, col, color, eol - col + 1);
    // An empty text skips the write and only blanks.
    int rc = n ? VIDWRITESTRINGN(str, row, col, color, n) : 0;
    if (rc != 0) return rc;
    return BlankSpan(row, col + n, eol, color);
}

// A text longer than col + 1 would start left of column 0: its tail is shown, still ending at col.
int VIDWRITESTRINGJUSTIFYRIGHT(const char* str, int row, int col, int color) {
    CheckWriter(row, col);
    int n = int(std::strlen(str));
    // For example, col 9 with "abcdefghijkl" (12 > 10) writes "cdefghijkl" from column 0, so it
    // ends at column 9.
    if (n > col + 1) return VIDWRITESTRINGN(str + (n - (col + 1)), row, 0, color, col + 1);
    return VIDWRITESTRINGN(str, row, col - n + 1, color, n);
}

int VIDWRITECSTRING(const char* str, int row, int col, int normal, int high) {
    CheckWriter(row, col);
    Cell cells[CSTRING_CELLS];
    int n = ExpandCString(str, normal, high, cells);
    // Run lengths go to the back-end in bytes, so the cell count is scaled by CELL_SIZE.
    return Be()->wrtCellStr(cells, U(n) * CELL_SIZE, U(row), U(col));
}

int VIDWRITECSTRINGEOL(const char* str, int row, int col, int normal, int high, int eol) {
    CheckEol(row, col, eol);
    Cell cells[CSTRING_CELLS];
    int n = ExpandCString(str, normal, high, cells);
    if (col + n > eol) return Be()->wrtCellStr(cells, U(eol - col + 1) * CELL_SIZE, U(row), U(col));
    int rc = n ? Be()->wrtCellStr(cells, U(n) * CELL_SIZE, U(row), U(col)) : 0;
    if (rc != 0) return rc;
    return BlankSpan(row, col + n, eol, normal);
}

int VIDWRITECSTRINGJUSTIFYRIGHT(const char* str, int row, int col, int normal, int high) {
    CheckWriter(row, col);
    Cell cells[CSTRING_CELLS];
    int n = ExpandCString(str, normal, high, cells);
    // The same tail rule as the plain writer, counted in visible cells because the markers are
    // already gone.
    if (n > col + 1) return Be()->wrtCellStr(cells + (n - (col + 1)), U(col + 1) * CELL_SIZE, U(row), 0);
    return Be()->wrtCellStr(cells, U(n) * CELL_SIZE, U(row), U(col - n + 1));
}

int VIDCSTRINGLEN(const char* str) {
    YASSERT(iColorsAttr != NULL);
    // Returns the visible length: markers are not counted and the result is capped at
    // CSTRING_CELLS.
    return ExpandCString(str, 0, 0, nullptr);
}

int VIDWRITECHARN(unsigned char ch, int row, int col, int color, int count) {
    CheckWriter(row, col);
    Cell cell = MakeCell(ch, ColorAttr(color));
    return Be()->wrtNCell(&cell, U(count), U(row), U(col));
}

int VIDWRITETEXTN(const char* str, std::size_t len, int row, int col, int color, int maxcols) {
    CheckWriter(row, col);
    // Clipped to the columns right of col. For example, width 80, col 75 and maxcols 20 give 5.
    // The buffer cap of 512 applies below.
    maxcols = std::min(maxcols, VidWidth - col);
    if (maxcols <= 0 || len == 0) return 0;
    Cell cells[CSTRING_CELLS];
    unsigned n = TextToCells(str, len, ColorAttr(color), cells, U(std::min<int>(maxcols, CSTRING_CELLS)));
    // The write's result is not checked; the count of cells TextToCells produced is returned
    // either way.
    if (n) Be()->wrtCellStr(cells, n * CELL_SIZE, U(row), U(col));
    return int(n);
}

int VIDWRITETEXT(const char* str, int row, int col, int color, int maxcols) {
    return VIDWRITETEXTN(str, std::strlen(str), row, col, color, maxcols);
}

int VIDWRITETEXTEOL(const char* str, int row, int col, int color, int eol) {
    CheckEol(row, col, eol);
    // Writes at most the field's width. A return that reaches past eol means the field is full and
    // needs no blanks.
    int n = VIDWRITETEXT(str, row, col, color, eol - col + 1);
    if (col + n > eol) return 0;
    return BlankSpan(row, col + n, eol, color);
}

int VIDWRITECELLS(const Cell* cells, int n, int row, int col, int color) {
    CheckWriter(row, col);
    unsigned char attr = ColorAttr(color);
    Cell run[CSTRING_CELLS];
    for (int done = 0; done < n;) {
        int k = std::min<int>(n - done, CSTRING_CELLS);
        // Each cell keeps its character and flags; CellWithAttr replaces its attribute and drops
        // any style.
        for (int i = 0; i < k; ++i) run[i] = CellWithAttr(cells[done + i], attr);
        // Stops at the first failing chunk; the chunks before it stay drawn.
        if (int rc = Be()->wrtCellStr(run, U(k) * CELL_SIZE, U(row), U(col + done))) return rc;
        done += k;
    }
    return 0;
}

int VIDSTYLECELLS(const VidStyle& style, int count, int row, int col) {
    CheckWriter(row, col);
    // Clipped to the row, so a run never wraps onto the next one.
    count = std::min(count, VidWidth - col);
    // Interned once for the whole run. When the table is full the number is 0 and the cells get
    // only the attribute.
    const unsigned number = VidStyleNumber(style);
    Cell run[CSTRING_CELLS];
    for (int done = 0; done < count;) {
        const int k = std::min<int>(count - done, CSTRING_CELLS);
        unsigned len = U(k) * CELL_SIZE;
        // Read, change, write back: each cell's current attribute is the base the style is drawn
        // over.
        if (int rc = Be()->readCellStr(run, &len, U(row), U(col + done))) return rc;
        for (int i = 0; i < k; ++i) {
            const unsigned char base = CellAttr(run[i]);
            // A plain style keeps each cell's attribute and clears its style number. Otherwise the
            // attribute becomes the nearest PC attribute to the style over that cell's own
            // colours.
            run[i] = style.Plain() ? CellWithAttr(run[i], base)
                                   : CellWithStyle(run[i], number, VidStyleAttr(style, base));
        }
        if (int rc = Be()->wrtCellStr(run, U(k) * CELL_SIZE, U(row), U(col + done))) return rc;
        done += k;
    }
    return 0;
}

// ---- Clearing

int VIDCLEARSCREEN(int color) {
    YASSERT(VidStarted == 1);
    YASSERT(iColorsAttr != NULL);
    Cell blank = MakeCell(BLANK, ColorAttr(color));
    // The whole screen is written as one run from the top-left cell.
    return Be()->wrtNCell(&blank, U(VidWidth * VidHeight), 0, 0);
}

int VIDCLEARLINE(int row, int color) {
    YASSERT(VidStarted == 1);
    YASSERT(iColorsAttr != NULL);
    Cell blank = MakeCell(BLANK, ColorAttr(color));
    // row is not range-checked here; it reaches the back-end as an unsigned value.
    return Be()->wrtNCell(&blank, U(VidWidth), U(row), 0);
}

int VIDCLEAREOL(int row, int leftcol, int rightcol, int color) {
    YASSERT(VidStarted == 1);
    // Comparing as unsigned also rejects a negative leftcol: -1 becomes 0xFFFFFFFF, which exceeds
    // any rightcol.
    YASSERT_TEXT(U(leftcol) <= U(rightcol), "leftcol <= rightcol");
    YASSERT_TEXT(rightcol >= 0 && rightcol < VidWidth, "rightcol < VidWidth");
    YASSERT(iColorsAttr != NULL);
    Cell blank = MakeCell(BLANK, ColorAttr(color));
    return Be()->wrtNCell(&blank, U(rightcol - leftcol + 1), U(row), U(leftcol));
}

// ---- Cells and attributes

int VIDWRTNATTR(const unsigned char* attr, int count, int row, int col) {
    // These pass-through functions check no session or range. Lengths are in bytes, counts in
    // cells.
    return Be()->wrtNAttr(attr, U(count), U(row), U(col));
}

int VIDWRTCELLSTR(const Cell* cells, unsigned length, int row, int col) {
    return Be()->wrtCellStr(cells, length, U(row), U(col));
}

int VIDREADCELLSTR(Cell* cells, unsigned* length, int row, int col) {
    return Be()->readCellStr(cells, length, U(row), U(col));
}

// ---- Saved screens and sections

int VIDSAVESCREEN(VidScreen* scr) {
    YASSERT(VideoLen != 0);
    // The cells belong to the record until VIDRESTORESCREEN frees them. Read failures below are
    // not reported.
    scr->cells = (Cell*)std::malloc(VideoLen);
    if (!scr->cells) return 1;
    // The size is recorded so that a restore after a resize can copy only the part that overlaps.
    scr->width = VidWidth;
    scr->height = VidHeight;
    unsigned len = VideoLen;
    Be()->readCellStr(scr->cells, &len, 0, 0);
    Be()->getCurType(&scr->cursor);
    unsigned row = 0, col = 0;
    Be()->getCurPos(&row, &col);
    scr->row = int(row);
    scr->col = int(col);
    return 0;
}

int VIDRESTORESCREEN(VidScreen* scr) {
    YASSERT(VideoLen != 0);
    YASSERT(VidStarted == 1);
    if (!scr->cells) return 1;
    // A record with no size, or one of the current size, is written back whole.
    if ((scr->width == 0 && scr->height == 0) || (scr->width == VidWidth && scr->height == VidHeight)) {
        Be()->wrtCellStr(scr->cells, VideoLen, 0, 0);
    } else {   // saved before a resize: the part that is still on the screen, blanks elsewhere
        Cell blank = MakeCell(BLANK, 0x07);
        Be()->wrtNCell(&blank, VidWidth * VidHeight, 0, 0);
        // For example, a 100 x 30 record on an 80 x 25 screen copies 80 cells of each of the first
        // 25 rows, stepping 100 cells per saved row.
        int w = std::min(scr->width, VidWidth), h = std::min(scr->height, VidHeight);
        for (int r = 0; r < h; ++r)
            Be()->wrtCellStr(scr->cells + std::size_t(r) * std::size_t(scr->width), U(w) * CELL_SIZE, U(r),
                             0);
    }
    Be()->setCurType(&scr->cursor);
    // Cursor is clamped onto the screen. A negative saved position turns into a huge unsigned
    // value and clamps to the last row or column.
    Be()->setCurPos(std::min(U(scr->row), U(VidHeight - 1)), std::min(U(scr->col), U(VidWidth - 1)));
    std::free(scr->cells);
    scr->cells = nullptr;
    return 0;
}

int VIDSAVESCREENSECTION(VidSection* sec, int x, int y, int w, int h) {
    YASSERT(VidStarted == 1);
    // Row 0 and column 0 are rejected, and so are empty sizes. The right and bottom edges are not
    // checked against the screen.
    YASSERT(x > 0);
    YASSERT(y > 0);
    YASSERT(w > 0);
    YASSERT(h > 0);
    sec->x = x;
    sec->y = y;
    sec->w = w;
    sec->h = h;
    sec->cells = (Cell*)std::calloc(std::size_t(w) * std::size_t(h), sizeof(Cell));
    if (!sec->cells) return 1;
    for (int row = y; row < y + h; ++row) {
        unsigned len = U(w) * CELL_SIZE;
        // One back-end read per row, w cells each, stored row after row.
        Be()->readCellStr(sec->cells + std::size_t(row - y) * w, &len, U(row), U(x));
    }
    return 0;
}

// A record that holds no cells (never saved, or restored already) changes nothing.
int VIDRESTORESCREENSECTION(VidSection* sec) {
    YASSERT(VidStarted == 1);
    if (!sec->cells) return 0;
    for (int row = sec->y; row < sec->y + sec->h; ++row)
        Be()->wrtCellStr(sec->cells + std::size_t(row - sec->y) * sec->w, U(sec->w) * CELL_SIZE, U(row),
                         U(sec->x));
    std::free(sec->cells);
    sec->cells = nullptr;
    return 0;
}

// ---- Boxes

namespace {
struct BoxChars {
    unsigned char tl, tr, bl, br, horiz, vert;
};
// Code page 437 bytes for the corners, the horizontal edge and the vertical edge; MakeCell
// converts them to characters.
const BoxChars BOX_SINGLE_CHARS = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
const BoxChars BOX_DOUBLE_CHARS = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
}   // namespace

int VIDDRAWFILLEDBOX(int x, int y, int w, int h, int frame_attr, int fill_attr, int box_type) {
    YASSERT(VidStarted == 1);
    // At least 3 x 3, so the inner width and height are at least 1. Row 0 and column 0 are
    // excluded.
    YASSERT_TEXT(w >= 3, "w > 0");
    YASSERT_TEXT(h >= 3, "h > 0");
    YASSERT(x > 0);
    YASSERT(y > 0);
    YASSERT_TEXT(x + w <= VidWidth, "x+w < VidWidth");
    YASSERT_TEXT(y + h <= VidHeight, "y+h < VidHeight");
    YASSERT((box_type == BOX_SINGLE) || (box_type == BOX_DOUBLE));
    const BoxChars& bc = box_type == BOX_SINGLE ? BOX_SINGLE_CHARS : BOX_DOUBLE_CHARS;
    // frame_attr and fill_attr are raw attribute bytes, not colour numbers. Back-end errors in the
    // writes are ignored, so this always returns 0.
    unsigned char fa = (unsigned char)frame_attr;
    const VidBackend* be = Be();
    auto put = [&](unsigned char ch, unsigned char attr, int count, int row, int col) {
        Cell c = MakeCell(ch, attr);
        be->wrtNCell(&c, U(count), U(row), U(col));
    };
    int inner = w - 2;
    put(bc.tl, fa, 1, y, x);
    put(bc.horiz, fa, inner, y, x + 1);
    put(bc.tr, fa, 1, y, x + w - 1);
    // For example, h = 4 fills rows y+1 and y+2 with a vertical edge, inner blanks and a vertical
    // edge.
    for (int row = y + 1; row <= y + h - 2; ++row) {
        put(bc.vert, fa, 1, row, x);
        put(BLANK, (unsigned char)fill_attr, inner, row, x + 1);
        put(bc.vert, fa, 1, row, x + w - 1);
    }
    put(bc.bl, fa, 1, y + h - 1, x);
    put(bc.horiz, fa, inner, y + h - 1, x + 1);
    put(bc.br, fa, 1, y + h - 1, x + w - 1);
    return 0;
}

// ---- Scrolling

int VIDSCROLLUP(int top, int left, int bot, int right, int lines, int fill_attr) {
    return Scroll(true, top, left, bot, right, lines, fill_attr);
}

int VIDSCROLLDOWN(int top, int left, int bot, int right, int lines, int fill_attr) {
    return Scroll(false, top, left, bot, right, lines, fill_attr);
}

// ---- Cursor

int VIDCURSORON(int type) {
    YASSERT(VidStarted == 1);
    YASSERT((type == CUR_NORMAL) || (type == CUR_LARGE));
    return type == CUR_NORMAL ? SetCursorShape(-90, -100, 0) : SetCursorShape(0, -100, 0);
}

int VIDCURSOROFF() {
    YASSERT(VidStarted == 1);
    // attr -1 hides the cursor and keeps the normal shape.
    return SetCursorShape(-90, -100, -1);
}

int VIDGETCURTYPE(VidCursorInfo* info) { return Be()->getCurType(info); }
int VIDSETCURTYPE(const VidCursorInfo* info) { return Be()->setCurType(info); }
int VIDSETCURPOS(int row, int col) { return Be()->setCurPos(U(row), U(col)); }
int VIDGETCURPOS(int* row, int* col) {
    unsigned r = 0, c = 0;
    // row and col are written even when the back-end call fails.
    const int rc = Be()->getCurPos(&r, &c);
    *row = int(r);
    *col = int(c);
    return rc;
}

// ---- Resize

int VIDRESIZEPENDING() {
    if (VidStarted != 1 || !Be()->newSize) return 0;
    unsigned cols = 0, rows = 0;
    // Only the back-end's answer is returned; the size it reports is not used here.
    return Be()->newSize(&cols, &rows);
}

int VIDRESIZE() {
    // Steps run in order: newSize, resize, getMode, getBuf. The first failure returns 0, and the
    // session's size changes only once all four have succeeded.
    if (VidStarted != 1 || !Be()->newSize || !Be()->resize) return 0;
    unsigned cols = 0, rows = 0;
    if (!Be()->newSize(&cols, &rows)) return 0;
    if (Be()->resize(cols, rows) != 0) return 0;
    VidMode mode;
    if (Be()->getMode(&mode) != 0) return 0;
    unsigned len = 0;
    if (Be()->getBuf(&ScreenBuf, &len) != 0) return 0;
    VidWidth = mode.cols;
    VidHeight = mode.rows;
    VideoLen = len;
    return 1;
}
