// The cell array behind the headless and terminal back-ends: runs, clipping and rectangle scrolls.
#include "cons32/cellscreen.h"

#include <algorithm>
#include <cstring>

#include "cons32/backend.h"

// Every cell is reset to the fill, so nothing of the old contents survives. The cursor is pulled
// inside the new bounds, to 0 on a zero size; with a cursor at row 24, a resize to 20 rows puts it
// at row 19.
void CellScreen::Resize(unsigned c, unsigned r, Cell fill) {
    cols = c;
    rows = r;
    cells.assign(std::size_t(c) * r, fill);
    curRow = std::min(curRow, r ? r - 1 : 0);
    curCol = std::min(curCol, c ? c - 1 : 0);
}

// Checks a run's start and clips its length at the last cell of the screen.
int CellScreen::Start(unsigned row, unsigned col, unsigned count, unsigned* n) const {
    // A cell array whose size does not match rows times cols, such as the empty one before the
    // first Resize, is refused like a bad row.
    if (row >= rows || cells.size() != std::size_t(rows) * cols) return VID_ERROR_ROW;
    if (col >= cols) return VID_ERROR_COL;
    // The room is counted to the end of the whole screen, not the row, so runs wrap. With 80
    // columns and 25 rows, a run of 20 at row 24, column 70 has 10 cells left and is cut to 10.
    std::size_t left = cells.size() - (std::size_t(row) * cols + col);
    *n = unsigned(std::min<std::size_t>(count, left));
    return 0;
}

int CellScreen::WrtNCell(const Cell* cell, unsigned count, unsigned row, unsigned col) {
    unsigned n;
    if (int rc = Start(row, col, count, &n)) return rc;
    std::fill_n(cells.begin() + std::size_t(row) * cols + col, n, *cell);
    return 0;
}

int CellScreen::WrtCharStrAtt(const char* chars, unsigned count, unsigned row, unsigned col,
                              const unsigned char* attr) {
    unsigned n;
    if (int rc = Start(row, col, count, &n)) return rc;
    Cell* dst = cells.data() + std::size_t(row) * cols + col;
    for (unsigned i = 0; i < n; ++i) dst[i] = MakeCell((unsigned char)chars[i], *attr);
    return 0;
}

int CellScreen::WrtCellStr(const Cell* src, unsigned length, unsigned row, unsigned col) {
    unsigned n;
    // The length is in bytes and is divided by CELL_SIZE into cells; any remainder is dropped.
    if (int rc = Start(row, col, length / CELL_SIZE, &n)) return rc;
    std::memcpy(cells.data() + std::size_t(row) * cols + col, src, std::size_t(n) * sizeof(Cell));
    return 0;
}

int CellScreen::ReadCellStr(Cell* dst, unsigned* length, unsigned row, unsigned col) const {
    unsigned n;
    if (int rc = Start(row, col, *length / CELL_SIZE, &n)) return rc;
    std::memcpy(dst, cells.data() + std::size_t(row) * cols + col, std::size_t(n) * sizeof(Cell));
    *length = n * CELL_SIZE;
    return 0;
}

int CellScreen::WrtNAttr(const unsigned char* attr, unsigned count, unsigned row, unsigned col) {
    unsigned n;
    if (int rc = Start(row, col, count, &n)) return rc;
    Cell* dst = cells.data() + std::size_t(row) * cols + col;
    // The character is kept and only the attribute changes.
    for (unsigned i = 0; i < n; ++i) dst[i] = CellWithAttr(dst[i], *attr);
    return 0;
}

namespace {
// Clips a scroll rectangle to the screen; false when nothing of it lies on the screen.
bool ClipRect(const CellScreen& s, unsigned& top, unsigned& left, unsigned& bot, unsigned& right) {
    if (s.cells.size() != std::size_t(s.rows) * s.cols) return false;
    // Only the bottom and right edges are clipped; the top-left corner must already lie on the
    // screen.
    if (top >= s.rows || left >= s.cols || top > bot || left > right) return false;
    bot = std::min(bot, s.rows - 1);
    right = std::min(right, s.cols - 1);
    return true;
}
}   // namespace

int CellScreen::ScrollUp(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r,
                         std::uint16_t lines, const Cell* fill) {
    unsigned top = t, left = l, bot = b, right = r;
    if (!ClipRect(*this, top, left, bot, right)) return 0;
    unsigned w = right - left + 1;
    for (unsigned row = top; row <= bot; ++row) {
        Cell* dst = cells.data() + std::size_t(row) * cols + left;
        if (row + lines <= bot)
            std::memmove(dst, cells.data() + std::size_t(row + lines) * cols + left, w * sizeof(Cell));
        else std::fill_n(dst, w, *fill);
    }
    return 0;
}

int CellScreen::ScrollDown(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r,
                           std::uint16_t lines, const Cell* fill) {
    unsigned top = t, left = l, bot = b, right = r;
    if (!ClipRect(*this, top, left, bot, right)) return 0;
    unsigned w = right - left + 1;
    // Walks from the bottom up so that rows above are read before they are overwritten.
    for (unsigned row = bot + 1; row-- > top;) {
        Cell* dst = cells.data() + std::size_t(row) * cols + left;
        if (row >= top + lines)
            std::memmove(dst, cells.data() + std::size_t(row - lines) * cols + left, w * sizeof(Cell));
        else std::fill_n(dst, w, *fill);
    }
    return 0;
}

// Out-of-range positions are refused and the cursor stays where it was.
int CellScreen::SetCurPos(unsigned row, unsigned col) {
    if (row >= rows) return VID_ERROR_ROW;
    if (col >= cols) return VID_ERROR_COL;
    curRow = row;
    curCol = col;
    return 0;
}
