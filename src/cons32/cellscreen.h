// A cell array with the back-end primitives' effects, shared by the headless and terminal back-ends.
#pragma once
#include <cstdint>
#include <vector>

#include "cons32/cons32.h"

// Runs continue from the end of one row at the start of the next and stop at the last cell;
// a start outside the screen is refused with an error code.
struct CellScreen {
    unsigned cols = 80, rows = 25;
    std::vector<Cell> cells;
    VidCursorInfo cursor{-90, -100, 1, 0};
    unsigned curRow = 0, curCol = 0;

    void Resize(unsigned c, unsigned r, Cell fill);
    int Start(unsigned row, unsigned col, unsigned count, unsigned* n) const;   // clip a run

    int WrtNCell(const Cell* cell, unsigned count, unsigned row, unsigned col);
    int WrtCharStrAtt(const char* chars, unsigned count, unsigned row, unsigned col,
                      const unsigned char* attr);
    int WrtCellStr(const Cell* src, unsigned length, unsigned row, unsigned col);
    int ReadCellStr(Cell* dst, unsigned* length, unsigned row, unsigned col) const;
    int WrtNAttr(const unsigned char* attr, unsigned count, unsigned row, unsigned col);
    int ScrollUp(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                 std::uint16_t lines, const Cell* fill);
    int ScrollDown(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                   std::uint16_t lines, const Cell* fill);
    int SetCurPos(unsigned row, unsigned col);
};
