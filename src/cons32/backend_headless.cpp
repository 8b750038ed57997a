// Headless back-end: a cell array with no terminal, for screen tests.
#include <algorithm>

#include "cons32/backend.h"
#include "cons32/cellscreen.h"
#include "cons32/textcells.h"

namespace {

// The blank that fills every cell a resize creates: a space with attribute 0x07.
const Cell BLANK_CELL = MakeCell(0x20, 0x07);

// Screen outlives sessions, so its cells stay readable after VIDFINISH; WantCols and WantRows are
// the size the next Attach or NewSize asks for.
CellScreen Screen;
unsigned WantCols = 80, WantRows = 25;
unsigned Bells = 0;

int Attach() {
    // A screen that already has the wanted size is kept as it is, so cells survive from one
    // session to the next. Any other size is rebuilt all blank.
    if (Screen.cells.empty() || Screen.cols != WantCols || Screen.rows != WantRows)
        Screen.Resize(WantCols, WantRows, BLANK_CELL);
    Bells = 0;
    return 0;
}

int GetMode(VidMode* mode) {
    mode->cols = std::uint16_t(Screen.cols);
    mode->rows = std::uint16_t(Screen.rows);
    return 0;
}

int GetBuf(Cell** buf, unsigned* length) {
    *buf = Screen.cells.data();
    *length = unsigned(Screen.cells.size() * CELL_SIZE);
    return 0;
}

using Prims = CellPrimitives<Screen>;

int NewSize(unsigned* cols, unsigned* rows) {
    // A size below 80 x 24 is never offered, so HeadlessResize(70, 30) leaves the session at its
    // current size.
    if (WantCols < VID_MIN_COLS || WantRows < VID_MIN_ROWS)
        return 0;   // too small: the session keeps its size
    // Only a change is reported: on an 80 x 25 screen, HeadlessResize(100, 30) gives 1 with 100
    // and 30.
    if (WantCols == Screen.cols && WantRows == Screen.rows) return 0;
    *cols = WantCols;
    *rows = WantRows;
    return 1;
}
int Resize(unsigned cols, unsigned rows) {
    Screen.Resize(cols, rows, BLANK_CELL);
    return 0;
}
void Detach(int) {}
void Flush() {}
void Bell() { ++Bells; }

const VidBackend Headless = {
    .name = "headless",
    .getMode = GetMode,
    .getBuf = GetBuf,
    .wrtNCell = Prims::WrtNCell,
    .wrtCharStrAtt = Prims::WrtCharStrAtt,
    .wrtCellStr = Prims::WrtCellStr,
    .readCellStr = Prims::ReadCellStr,
    .wrtNAttr = Prims::WrtNAttr,
    .getCurType = Prims::GetCurType,
    .setCurType = Prims::SetCurType,
    .getCurPos = Prims::GetCurPos,
    .setCurPos = Prims::SetCurPos,
    .scrollRectUp = Prims::ScrollUp,
    .scrollRectDown = Prims::ScrollDown,
    .attach = Attach,
    .detach = Detach,
    .flush = Flush,
    .bell = Bell,
    .emergencyRestore = nullptr,
    .suspend = nullptr,
    .resume = nullptr,
    .newSize = NewSize,
    .resize = Resize,
    .mouse = nullptr,
};

}   // namespace

const VidBackend* VidHeadlessBackend() { return &Headless; }

void HeadlessSetSize(unsigned cols, unsigned rows) {
    WantCols = cols;
    WantRows = rows;
}

// Only the wanted size is recorded. During a session the cells change when the portable layer
// calls NewSize and then Resize; before one, Attach takes the size.
void HeadlessResize(unsigned cols, unsigned rows) { HeadlessSetSize(cols, rows); }

Cell HeadlessCell(unsigned row, unsigned col) {
    // Out-of-range positions, and a screen no session has built yet, read as cell 0.
    if (row >= Screen.rows || col >= Screen.cols || Screen.cells.empty()) return 0;
    return Screen.cells[std::size_t(row) * Screen.cols + col];
}

unsigned HeadlessBellCount() { return Bells; }

std::string HeadlessRowText(unsigned row, unsigned col, unsigned n) {
    std::string text;
    if (row >= Screen.rows || col >= Screen.cols || Screen.cells.empty()) return text;
    // The end is clipped to the row: col 75 with n 10 on 80 columns reads columns 75 to 79.
    unsigned end = n ? std::min(Screen.cols, col + n) : Screen.cols;
    for (unsigned c = col; c < end; ++c)
        text += char(CellCp437(Screen.cells[std::size_t(row) * Screen.cols + c]));
    return text;
}

std::string HeadlessRowUtf8(unsigned row, unsigned col, unsigned n) {
    std::string text;
    if (row >= Screen.rows || col >= Screen.cols || Screen.cells.empty()) return text;
    unsigned end = n ? std::min(Screen.cols, col + n) : Screen.cols;
    for (unsigned c = col; c < end; ++c)
        CellAppendUtf8(Screen.cells[std::size_t(row) * Screen.cols + c], text);
    return text;
}

void HeadlessCursorPos(unsigned* row, unsigned* col) {
    *row = Screen.curRow;
    *col = Screen.curCol;
}

void HeadlessReset() {
    WantCols = 80;
    WantRows = 25;
    Screen.cursor = VidCursorInfo{-90, -100, 1, 0};
    Screen.curRow = Screen.curCol = 0;
    // The wanted size is set before the resize, so the next Attach at that size keeps these blank
    // cells.
    Screen.Resize(WantCols, WantRows, BLANK_CELL);
    Bells = 0;
}
