// Headless back-end: a cell array with no terminal, for screen tests.
#include <algorithm>

#include "cons32/backend.h"
#include "cons32/cellscreen.h"
#include "cons32/textcells.h"

namespace {

const Cell BLANK_CELL = MakeCell(0x20, 0x07);

CellScreen Screen;
unsigned WantCols = 80, WantRows = 25;
unsigned Bells = 0;

int Attach() {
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

int WrtNCell(const Cell* c, unsigned n, unsigned r, unsigned col) { return Screen.WrtNCell(c, n, r, col); }
int WrtCharStrAtt(const char* s, unsigned n, unsigned r, unsigned c, const unsigned char* a) {
    return Screen.WrtCharStrAtt(s, n, r, c, a);
}
int WrtCellStr(const Cell* s, unsigned len, unsigned r, unsigned c) {
    return Screen.WrtCellStr(s, len, r, c);
}
int ReadCellStr(Cell* d, unsigned* len, unsigned r, unsigned c) { return Screen.ReadCellStr(d, len, r, c); }
int WrtNAttr(const unsigned char* a, unsigned n, unsigned r, unsigned c) {
    return Screen.WrtNAttr(a, n, r, c);
}
int GetCurType(VidCursorInfo* info) {
    *info = Screen.cursor;
    return 0;
}
int SetCurType(const VidCursorInfo* info) {
    Screen.cursor = *info;
    return 0;
}
int GetCurPos(unsigned* r, unsigned* c) {
    *r = Screen.curRow;
    *c = Screen.curCol;
    return 0;
}
int SetCurPos(unsigned r, unsigned c) { return Screen.SetCurPos(r, c); }
int ScrollUp(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r, std::uint16_t n,
             const Cell* f) {
    return Screen.ScrollUp(t, l, b, r, n, f);
}
int ScrollDown(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r, std::uint16_t n,
               const Cell* f) {
    return Screen.ScrollDown(t, l, b, r, n, f);
}
int NewSize(unsigned* cols, unsigned* rows) {
    if (WantCols < VID_MIN_COLS || WantRows < VID_MIN_ROWS)
        return 0;   // too small: the session keeps its size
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
    .wrtNCell = WrtNCell,
    .wrtCharStrAtt = WrtCharStrAtt,
    .wrtCellStr = WrtCellStr,
    .readCellStr = ReadCellStr,
    .wrtNAttr = WrtNAttr,
    .getCurType = GetCurType,
    .setCurType = SetCurType,
    .getCurPos = GetCurPos,
    .setCurPos = SetCurPos,
    .scrollRectUp = ScrollUp,
    .scrollRectDown = ScrollDown,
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

void HeadlessResize(unsigned cols, unsigned rows) { HeadlessSetSize(cols, rows); }

Cell HeadlessCell(unsigned row, unsigned col) {
    if (row >= Screen.rows || col >= Screen.cols || Screen.cells.empty()) return 0;
    return Screen.cells[std::size_t(row) * Screen.cols + col];
}

unsigned HeadlessBellCount() { return Bells; }

std::string HeadlessRowText(unsigned row, unsigned col, unsigned n) {
    std::string text;
    if (row >= Screen.rows || col >= Screen.cols || Screen.cells.empty()) return text;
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
    Screen.Resize(WantCols, WantRows, BLANK_CELL);
    Bells = 0;
}
