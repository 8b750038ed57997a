// The primitives a screen back-end offers the portable layer of cons32.
#pragma once
#include <cstdint>
#include <string>
#include "cons32/cons32.h"

struct VidMode {
    std::uint16_t size = 34;   // set by the caller
    std::uint16_t cols = 0;
    std::uint16_t rows = 0;
};

// One back-end: every primitive returns 0 or an error code that the portable layer passes on.
// Runs continue from the end of one row at the start of the next; nothing is written off screen.
struct VidBackend {
    const char* name;
    int (*getMode)(VidMode* mode);
    int (*getBuf)(Cell** buf, unsigned* length);
    int (*wrtNCell)(const Cell* cell, unsigned count, unsigned row, unsigned col);
    int (*wrtCharStrAtt)(const char* chars, unsigned count, unsigned row, unsigned col,
                         const unsigned char* attr);
    int (*wrtCellStr)(const Cell* cells, unsigned length, unsigned row, unsigned col);
    int (*readCellStr)(Cell* cells, unsigned* length, unsigned row, unsigned col);
    int (*wrtNAttr)(const unsigned char* attr, unsigned count, unsigned row, unsigned col);
    int (*getCurType)(VidCursorInfo* info);
    int (*setCurType)(const VidCursorInfo* info);
    int (*getCurPos)(unsigned* row, unsigned* col);
    int (*setCurPos)(unsigned row, unsigned col);
    int (*scrollRectUp)(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                        std::uint16_t lines, const Cell* fill);
    int (*scrollRectDown)(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                          std::uint16_t lines, const Cell* fill);
    // Session hooks outside the primitives: enter/leave full-screen mode, push changes out.
    int (*attach)();             // called by VIDSTART before the mode query
    void (*detach)(int leave);   // called by VIDFINISH after the restore
    void (*flush)();             // paint changed cells (before blocking key reads)
    void (*bell)();              // refused key tone and error tone
    // Optional hooks (may be null): async-signal-safe terminal restore for fatal paths, and
    // leaving/re-entering full-screen mode around a child program that shares the terminal.
    void (*emergencyRestore)();
    int (*suspend)();
    int (*resume)();
    // The screen shows code page 437 glyphs only (a PC text memory keeps a byte a cell).
    bool cp437Only = false;
    // Optional resize hooks: newSize is 1 (with the size) when the display has another usable
    // size than the cells; resize gives the cells that size, all blank.
    int (*newSize)(unsigned* cols, unsigned* rows);
    int (*resize)(unsigned cols, unsigned rows);
    // Optional: mouse reporting on or off (where the display can report the mouse at all).
    void (*mouse)(bool on);
};

// The least screen a session starts on and lays itself out for.
inline constexpr unsigned VID_MIN_COLS = 80, VID_MIN_ROWS = 24;

// Error codes of the back-ends (the video services' numbers).
enum { VID_ERROR_MODE = 355, VID_ERROR_ROW = 358, VID_ERROR_COL = 357, VID_ERROR_TERMINAL = 465 };

// Selects the back-end used by the next VIDSTART (the terminal one unless a test picks another).
void VidUseBackend(const VidBackend* backend);
const VidBackend* VidCurrentBackend();

// The built-in back-ends.
const VidBackend* VidTerminalBackend();
const VidBackend* VidHeadlessBackend();

// Headless back-end controls for tests: its size (before VIDSTART) and direct cell access.
// The cells survive VIDFINISH and a later VIDSTART of the same size (like a real screen);
// the bell count starts at 0 with every session.
void HeadlessSetSize(unsigned cols, unsigned rows);
// The display's size changes during a session: VIDRESIZEPENDING reports it (when at least
// 80 x 24) and VIDRESIZE takes it. A key script can do this between keys (KeyScriptResize).
void HeadlessResize(unsigned cols, unsigned rows);
Cell HeadlessCell(unsigned row, unsigned col);
unsigned HeadlessBellCount();
// The characters of columns col .. col+n-1 of a row (n 0: to the end of the row) as code page 437
// bytes, one a cell ('?' for a character the code page has not).
std::string HeadlessRowText(unsigned row, unsigned col = 0, unsigned n = 0);
// The same columns as UTF-8 text (the right half of a wide character adds nothing).
std::string HeadlessRowUtf8(unsigned row, unsigned col = 0, unsigned n = 0);
void HeadlessCursorPos(unsigned* row, unsigned* col);
// Back to a blank 80 x 25 screen (attribute 0x07), cursor at (0, 0) shown as an underline.
void HeadlessReset();
