// Direct text-video back-end: a PC colour text memory and the BIOS state beside it, shown on a
// Linux virtual console's /dev/vcsaN or copied to the terminal.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cons32/backend.h"

// Cursor shape words: first scan line in the high byte, last in the low byte.
enum : std::uint16_t {
    CURSOR_SHAPE_UNDERLINE = 0x0607,   // scan lines 6 to 7 of an 8-line cell
    CURSOR_SHAPE_BLOCK = 0x0007,       // lines 0 to 7
    CURSOR_SHAPE_HIDDEN = 0x2000,
};

// What the video BIOS keeps in its data area: the back-end reads the screen size, cursor position
// and cursor shape from here.
struct BiosState {
    std::uint16_t cols = 80;                           // text columns (0x44A)
    std::uint8_t rowsMinus1 = 24;                      // rows - 1 (0x484); 0 is read as 25 rows
    std::uint8_t curCol = 0, curRow = 0;               // page-0 cursor position, 0-based (0x450)
    std::uint16_t curShape = CURSOR_SHAPE_UNDERLINE;   // cursor shape word (0x460)
};

// A colour text memory: cells row after row (each a code page 437 glyph and an attribute byte, as
// a PC keeps them), and the BIOS.
struct TextMemory {
    Cell* cells = nullptr;
    std::size_t count = 0;   // cells in the memory
    BiosState bios;
};

// Where the next session's text memory lives and is shown.
enum class DosScreen {
    Auto,       // the virtual console's /dev/vcsaN when it may be written, else the terminal
    Vcsa,       // the virtual console only (VIDSTART fails elsewhere)
    Terminal,   // a memory image copied to the terminal through the terminal back-end
    Image,      // a memory image of the given size shown nowhere (tests)
};
// Image takes cols x rows; a vcsa path replaces the virtual console's own device.
void DosSelectScreen(DosScreen where, unsigned cols = 80, unsigned rows = 25, const char* vcsa = nullptr);

// The back-end the memory is copied to and keys and terminal modes go through: the terminal
// back-end unless a test picks another (null puts the terminal back).
void DosSetPainter(const VidBackend* painter);

const VidBackend* VidDosBackend();

// The text memory of the session (also after VIDFINISH, until the next VIDSTART).
TextMemory* DosTextMemory();
// The screen the last VIDSTART chose (never Auto).
DosScreen DosScreenInUse();
