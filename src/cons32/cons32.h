// Console library: session, colour table, text writers, regions, boxes, scrolling and cursor.
#pragma once
#include <cstdint>

using Cell = std::uint16_t;   // character (code page 437) in the low byte, attribute in the high byte

inline constexpr Cell MakeCell(unsigned char ch, unsigned char attr) { return Cell(ch | (attr << 8)); }
inline constexpr unsigned char CellChar(Cell c) { return c & 0xFF; }
inline constexpr unsigned char CellAttr(Cell c) { return c >> 8; }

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
};

struct VidSection {
    Cell* cells = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
};

// Session
int VIDSTART(int save_screen);
int VIDFINISH(int leave);
int VIDISSTARTED();
unsigned VIDGETWIDTH();
unsigned VIDGETHEIGHT();
void VIDSETCOLORS(const int* colors, int count);
void VIDSETCOLOR(int value, int iColorNum);

// Text writers (colour arguments are colour numbers)
int VIDWRITESTRING(const char* str, unsigned row, unsigned col, int color);
int VIDWRITESTRINGN(const char* str, unsigned row, unsigned col, int color, unsigned n);
int VIDWRITESTRINGMAXN(const char* str, unsigned row, unsigned col, int color, unsigned maxn);
int VIDWRITESTRINGEOL(const char* str, unsigned row, unsigned col, int color, unsigned eol);
int VIDWRITESTRINGJUSTIFYRIGHT(const char* str, unsigned row, unsigned col, int color);
int VIDWRITECSTRING(const char* str, unsigned row, unsigned col, int normal, int high);
int VIDWRITECSTRINGEOL(const char* str, unsigned row, unsigned col, int normal, int high, unsigned eol);
int VIDWRITECSTRINGJUSTIFYRIGHT(const char* str, unsigned row, unsigned col, int normal, int high);
int VIDCSTRINGLEN(const char* str);
int VIDWRITECHARN(unsigned char ch, unsigned row, unsigned col, int color, unsigned count);

// Clearing
int VIDCLEARSCREEN(int color);
int VIDCLEARLINE(unsigned row, int color);
int VIDCLEAREOL(unsigned row, unsigned leftcol, unsigned rightcol, int color);

// Cells and attributes (back-end operations, exported as they are)
int VIDWRTNATTR(const unsigned char* attr, unsigned count, unsigned row, unsigned col);
int VIDWRTCELLSTR(const Cell* cells, unsigned length, unsigned row, unsigned col);
int VIDREADCELLSTR(Cell* cells, unsigned* length, unsigned row, unsigned col);

// Regions, boxes, scrolling, cursor
int VIDSAVESCREEN(VidScreen* scr);
int VIDRESTORESCREEN(VidScreen* scr);
int VIDSAVESCREENSECTION(VidSection* sec, int x, int y, int w, int h);
int VIDRESTORESCREENSECTION(VidSection* sec);
int VIDDRAWFILLEDBOX(int x, int y, int w, int h, int frame_attr, int fill_attr, int box_type);
int VIDSCROLLUP(unsigned top, unsigned left, unsigned bot, unsigned right, unsigned lines, int fill_attr);
int VIDSCROLLDOWN(unsigned top, unsigned left, unsigned bot, unsigned right, unsigned lines, int fill_attr);
int VIDCURSORON(int type);
int VIDCURSOROFF();
int VIDGETCURTYPE(VidCursorInfo* info);
int VIDSETCURTYPE(const VidCursorInfo* info);
int VIDSETCURPOS(unsigned row, unsigned col);

// Terminal hand-over (not part of the video services): VIDSUSPEND puts the terminal back in its
// normal mode for a child program or a report on stderr; VIDRESUME returns to full screen and
// repaints every cell. VIDFLUSH paints pending changes now. All three do nothing without a session.
int VIDSUSPEND();
int VIDRESUME();
void VIDFLUSH();
