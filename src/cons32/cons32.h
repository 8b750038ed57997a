// Console library: session, colour table, text writers, regions, boxes, scrolling and cursor.
#pragma once
#include <cstdint>

#include <cstddef>

#include "cons32/cp437.h"

// A cell: a character (a Unicode code point) in the low 21 bits, three flags, the attribute in
// bits 24 to 31, and above them the number of a style (colours beyond the attribute's, see
// cellstyle.h; 0 for none). A character followed by combining marks is kept in a table of
// clusters; the cell holds its index. A wide character takes its cell and the next one, which is
// marked as its right half.
using Cell = std::uint64_t;
inline constexpr unsigned CELL_SIZE = sizeof(Cell);   // run lengths of the cell services are in bytes
inline constexpr Cell CELL_CHAR_MASK = 0x1FFFFF;
inline constexpr Cell CELL_CLUSTER = 1u << 21;   // the character field is a cluster index
inline constexpr Cell CELL_WIDE = 1u << 22;      // left half of a two-column character
inline constexpr Cell CELL_RIGHT = 1u << 23;     // right half of the two-column character before it
inline constexpr Cell CELL_CONTENT = 0xFFFFFF;   // everything but the attribute and the style
inline constexpr unsigned CELL_STYLE_SHIFT = 32;

// The glyph of a code page 437 byte (YEW's own texts and glyph bytes); byte 0 stays 0, a blank.
inline constexpr char32_t Cp437Char(unsigned char ch) { return ch ? CP437_UNICODE[ch] : 0; }
inline constexpr Cell MakeCell(unsigned char ch, unsigned char attr) {
    return Cell(Cp437Char(ch)) | (Cell(attr) << 24);
}
inline constexpr Cell MakeCharCell(char32_t ch, Cell flags, unsigned char attr) {
    return (Cell(ch) & CELL_CHAR_MASK) | flags | (Cell(attr) << 24);
}
inline constexpr char32_t CellChar(Cell c) { return c & CELL_CHAR_MASK; }
inline constexpr unsigned char CellAttr(Cell c) { return (unsigned char)(c >> 24); }
// The cell in another attribute: a style it had is dropped.
inline constexpr Cell CellWithAttr(Cell c, unsigned char attr) {
    return (c & CELL_CONTENT) | (Cell(attr) << 24);
}
inline constexpr unsigned CellStyle(Cell c) { return unsigned(c >> CELL_STYLE_SHIFT); }
inline constexpr Cell CellWithStyle(Cell c, unsigned style, unsigned char attr) {
    return CellWithAttr(c, attr) | (Cell(style) << CELL_STYLE_SHIFT);
}
// The code page 437 byte a cell shows ('?' for a character the code page has not).
unsigned char CellCp437(Cell c);

enum {
    COLOR_DEFAULT = 0,
    COLOR_FOUND_LINE = 1,
    COLOR_FOUND_TEXT = 2,
    COLOR_MARKED_TEXT = 3,
    COLOR_TOP_BOTTOM = 4,
    COLOR_CURSOR = 5,
    COLOR_HI_INTENSITY = 6,
    NUM_COLORS = 7,
};
// The colour table a program starts with, before its settings are read.
inline constexpr int DEFAULT_COLORS[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

enum { BOX_SINGLE = 10, BOX_DOUBLE = 11 };
enum { CUR_NORMAL = 10, CUR_LARGE = 11 };

struct VidCursorInfo {
    std::int16_t start;   // scan line when >= 0, percentage of the cell when negative
    std::int16_t end;
    std::int16_t width;
    std::int16_t attr;   // -1 hides the cursor
};

struct VidScreen {
    Cell* cells = nullptr;
    VidCursorInfo cursor{};
    int row = 0;
    int col = 0;
    int width = 0, height = 0;   // the screen's size when saved
};

struct VidSection {
    Cell* cells = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
};

// Session
int VIDSTART(int save_screen);
int VIDFINISH(int leave);
int VIDISSTARTED();
int VIDGETWIDTH();
int VIDGETHEIGHT();
void VIDSETCOLORS(const int* colors, int count);
void VIDSETCOLOR(int value, int iColorNum);

// Text writers (colour arguments are colour numbers)
int VIDWRITESTRING(const char* str, int row, int col, int color);
int VIDWRITESTRINGN(const char* str, int row, int col, int color, int n);
int VIDWRITESTRINGMAXN(const char* str, int row, int col, int color, int maxn);
int VIDWRITESTRINGEOL(const char* str, int row, int col, int color, int eol);
int VIDWRITESTRINGJUSTIFYRIGHT(const char* str, int row, int col, int color);
int VIDWRITECSTRING(const char* str, int row, int col, int normal, int high);
int VIDWRITECSTRINGEOL(const char* str, int row, int col, int normal, int high, int eol);
int VIDWRITECSTRINGJUSTIFYRIGHT(const char* str, int row, int col, int normal, int high);
int VIDCSTRINGLEN(const char* str);
int VIDWRITECHARN(unsigned char ch, int row, int col, int color, int count);

// Writers of outside text (names, paths, typed text): UTF-8, or one byte a cell with
// YEW_CHARSET=cp437. They draw at most maxcols columns and never split a character: a wide
// character with one column left shows as a blank. They return the columns drawn.
int VIDWRITETEXTN(const char* str, std::size_t len, int row, int col, int color, int maxcols);
int VIDWRITETEXT(const char* str, int row, int col, int color, int maxcols);
// The text, then blanks up to column eol.
int VIDWRITETEXTEOL(const char* str, int row, int col, int color, int eol);
// Writes n cells (characters made by TextToCells, say) in a colour: their attributes are replaced.
int VIDWRITECELLS(const Cell* cells, int n, int row, int col, int color);

// Clearing
int VIDCLEARSCREEN(int color);
int VIDCLEARLINE(int row, int color);
int VIDCLEAREOL(int row, int leftcol, int rightcol, int color);

// Cells and attributes (back-end operations, exported as they are)
int VIDWRTNATTR(const unsigned char* attr, int count, int row, int col);
int VIDWRTCELLSTR(const Cell* cells, unsigned length, int row, int col);
int VIDREADCELLSTR(Cell* cells, unsigned* length, int row, int col);

// Regions, boxes, scrolling, cursor
int VIDSAVESCREEN(VidScreen* scr);
int VIDRESTORESCREEN(VidScreen* scr);
int VIDSAVESCREENSECTION(VidSection* sec, int x, int y, int w, int h);
int VIDRESTORESCREENSECTION(VidSection* sec);
int VIDDRAWFILLEDBOX(int x, int y, int w, int h, int frame_attr, int fill_attr, int box_type);
int VIDSCROLLUP(int top, int left, int bot, int right, int lines, int fill_attr);
int VIDSCROLLDOWN(int top, int left, int bot, int right, int lines, int fill_attr);
int VIDCURSORON(int type);
int VIDCURSOROFF();
int VIDGETCURTYPE(VidCursorInfo* info);
int VIDSETCURTYPE(const VidCursorInfo* info);
int VIDSETCURPOS(int row, int col);
int VIDGETCURPOS(int* row, int* col);

// Terminal hand-over (not part of the video services): VIDSUSPEND puts the terminal back in its
// normal mode for a child program or a report on stderr; VIDRESUME returns to full screen and
// repaints every cell. VIDFLUSH paints pending changes now. All three do nothing without a session.
int VIDSUSPEND();
int VIDRESUME();
void VIDFLUSH();
// Mouse reporting (not part of the video services): asked for by the program, kept for later
// sessions, and sent where the terminal reports the mouse (clicks and the wheel arrive as
// KEY_MOUSE, console_keys.h); Shift with the mouse keeps the terminal's own selection.
void VIDSETMOUSE(int on);

// Resize (not part of the video services). The display may change size while the session runs;
// the session keeps its size until the owner of the screen layout takes the new one.
// VIDRESIZEPENDING is 1 when the display has another usable size (at least 80 x 24) than the
// session. VIDRESIZE takes it: the session's width, height and cells change (all blank), and the
// caller lays out and draws everything again; 1 when the size changed, else 0. A whole screen
// saved at another size is restored where it overlaps the new one.
int VIDRESIZEPENDING();
int VIDRESIZE();
