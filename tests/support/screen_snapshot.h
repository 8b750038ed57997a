// The headless screen as it stood when a prompt or list waited for its last scripted key.
#pragma once
#include <string>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"

struct ScreenSnapshot {
    std::vector<Cell> cells;
    unsigned cols = 0;
    unsigned row = 0, col = 0;   // the cursor
    VidCursorInfo cursor{};

    bool empty() const { return cells.empty(); }
    Cell At(unsigned r, unsigned c) const { return cells[r * cols + c]; }
    std::string Text(unsigned r, unsigned c, unsigned n) const {
        std::string s;
        for (unsigned i = 0; i < n; ++i) s += char(CellCp437(At(r, c + i)));
        return s;
    }
};

// Every cell of the headless screen, row by row.
inline std::vector<Cell> HeadlessScreen() {
    std::vector<Cell> cells;
    for (int r = 0; r < VIDGETHEIGHT(); ++r)
        for (int c = 0; c < VIDGETWIDTH(); ++c) cells.push_back(HeadlessCell(r, c));
    return cells;
}

// The headless back-end whose flush, which runs before every key read, takes the snapshot while
// one scripted key is left (the ESC that ends the prompt).
inline ScreenSnapshot snap;

inline void UseSnapshottingBackend() {
    static VidBackend snapping;
    snapping = *VidHeadlessBackend();
    snapping.flush = [] {
        const VidBackend* headless = VidHeadlessBackend();
        if (headless->flush) headless->flush();
        if (KeyScriptRemaining() != 1) return;
        snap.cols = VIDGETWIDTH();
        snap.cells = HeadlessScreen();
        HeadlessCursorPos(&snap.row, &snap.col);
        headless->getCurType(&snap.cursor);
    };
    VidUseBackend(&snapping);
}
