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

// The primitives that a back-end keeping its cells in the CellScreen S forwards to it unchanged
// (the headless and the terminal back-ends): its VidBackend takes them, and adds its own mode,
// buffer and session hooks.
template <CellScreen& S>
struct CellPrimitives {
    static int WrtNCell(const Cell* c, unsigned n, unsigned r, unsigned col) {
        return S.WrtNCell(c, n, r, col);
    }
    static int WrtCharStrAtt(const char* s, unsigned n, unsigned r, unsigned c, const unsigned char* a) {
        return S.WrtCharStrAtt(s, n, r, c, a);
    }
    static int WrtCellStr(const Cell* s, unsigned len, unsigned r, unsigned c) {
        return S.WrtCellStr(s, len, r, c);
    }
    static int ReadCellStr(Cell* d, unsigned* len, unsigned r, unsigned c) {
        return S.ReadCellStr(d, len, r, c);
    }
    static int WrtNAttr(const unsigned char* a, unsigned n, unsigned r, unsigned c) {
        return S.WrtNAttr(a, n, r, c);
    }
    static int GetCurType(VidCursorInfo* info) {
        *info = S.cursor;
        return 0;
    }
    static int SetCurType(const VidCursorInfo* info) {
        S.cursor = *info;
        return 0;
    }
    static int GetCurPos(unsigned* r, unsigned* c) {
        *r = S.curRow;
        *c = S.curCol;
        return 0;
    }
    static int SetCurPos(unsigned r, unsigned c) { return S.SetCurPos(r, c); }
    static int ScrollUp(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r, std::uint16_t n,
                        const Cell* f) {
        return S.ScrollUp(t, l, b, r, n, f);
    }
    static int ScrollDown(std::uint16_t t, std::uint16_t l, std::uint16_t b, std::uint16_t r, std::uint16_t n,
                          const Cell* f) {
        return S.ScrollDown(t, l, b, r, n, f);
    }
};
