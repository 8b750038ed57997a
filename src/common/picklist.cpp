// Pop-up pick list: a framed box of history entries (or other texts) with a highlight bar,
// scrolled both ways.
#include "common/picklist.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "cons32/screenlayers.h"
#include "cons32/textcells.h"

namespace {

struct Pick {
    const char* const* entries;
    int count;
    int rows;         // list rows, fixed for the call
    int list_top;     // screen row of list row 0
    int list_left;    // first interior column
    int list_width;   // interior columns
    int first;        // entry on list row 0
    int sel;          // row of the bar
    int shift;        // leading columns hidden
    int step;         // sideways step
    int max_shift;
    unsigned char attr;       // colour 4's attribute
    unsigned char reversed;   // the bar's attribute
};

int Chosen(const Pick& p) { return p.first + p.sel; }
bool AtOldest(const Pick& p) { return Chosen(p) == 0; }
bool AtNewest(const Pick& p) { return Chosen(p) == p.count - 1; }

// Each row shows its entry from column `shift` on, cut or padded to the interior width; a wide
// character cut by the left edge leaves a blank.
void DrawList(const Pick& p) {
    for (int r = 0; r < p.rows; ++r) {
        const char* entry = p.entries[p.first + r];
        std::size_t len = std::strlen(entry);
        bool cut = false;
        std::size_t from = TextSkip(entry, len, unsigned(p.shift), &cut);
        int col = p.list_left, left = p.list_width;
        if (cut) {
            VIDWRITECHARN(' ', p.list_top + r, col++, COLOR_TOP_BOTTOM, 1);
            --left;
        }
        int n =
            left ? VIDWRITETEXTN(entry + from, len - from, p.list_top + r, col, COLOR_TOP_BOTTOM, left) : 0;
        if (n < left) VIDWRITECHARN(' ', p.list_top + r, col + n, COLOR_TOP_BOTTOM, left - n);
    }
}

void DrawBar(const Pick& p, bool on) {
    VIDWRTNATTR(on ? &p.reversed : &p.attr, p.list_width, p.list_top + p.sel, p.list_left);
}

// Key actions: each changes first, sel or shift, or nothing at a boundary (silently).
void KeyUp(Pick& p) {
    if (AtOldest(p)) return;
    if (p.sel == 0) --p.first;
    else --p.sel;
}
void KeyDown(Pick& p) {
    if (AtNewest(p)) return;
    if (p.sel == p.rows - 1) ++p.first;
    else ++p.sel;
}
void KeyPgUp(Pick& p) {
    if (AtOldest(p)) return;
    if (p.sel != 0) p.sel = 0;
    else p.first = std::max(0, p.first - (p.rows - 1));
}
void KeyPgDn(Pick& p) {
    if (AtNewest(p)) return;
    if (p.sel != p.rows - 1) p.sel = p.rows - 1;
    else p.first = std::min(p.first + (p.rows - 1), p.count - p.rows);
}
void KeyHome(Pick& p) {
    if (AtOldest(p)) return;
    p.first = 0;
    p.sel = 0;
}
void KeyEnd(Pick& p) {
    if (AtNewest(p)) return;
    p.first = p.count - p.rows;
    p.sel = p.rows - 1;
}
void KeyLeft(Pick& p) { p.shift = std::max(0, p.shift - p.step); }
void KeyRight(Pick& p) { p.shift = std::min(p.shift + p.step, p.max_shift); }

struct ExtKey {
    unsigned char scan;
    void (*run)(Pick&);
};
const ExtKey kExtKeys[] = {
    {SC_UP, KeyUp},     {SC_DOWN, KeyDown}, {SC_PGUP, KeyPgUp}, {SC_PGDN, KeyPgDn},
    {SC_HOME, KeyHome}, {SC_END, KeyEnd},   {SC_LEFT, KeyLeft}, {SC_RIGHT, KeyRight},
};

// Runs one extended key: the bar comes off, the state moves, the list is redrawn when the view
// changed, and the bar goes back on. Unknown keys beep.
void ExtendedKey(Pick& p, int scan) {
    for (const ExtKey& k : kExtKeys) {
        if (k.scan != scan) continue;
        Pick moved = p;
        k.run(moved);
        if (moved.first == p.first && moved.sel == p.sel && moved.shift == p.shift) return;
        DrawBar(p, false);
        bool redraw = moved.first != p.first || moved.shift != p.shift;
        p = moved;
        if (redraw) DrawList(p);
        DrawBar(p, true);
        return;
    }
    beep();
}

// The attribute of colour 4, learnt by writing one cell in it and reading the cell back
// (the colour table lives in the console library). The cell lies under the box about to be drawn.
unsigned char ColourAttr(int color, int row, int col) {
    VIDWRITECHARN(' ', row, col, color, 1);
    Cell cell = 0;
    unsigned length = sizeof cell;
    VIDREADCELLSTR(&cell, &length, row, col);
    return CellAttr(cell);
}

// The mouse: a notch of the wheel moves the bar three entries, a click puts it on the entry
// clicked, a double click there picks it (the key it stands for: Enter, else 0).
int Mouse(Pick& p, const MouseEvent& m) {
    if (m.kind == MouseEvent::WHEEL_UP || m.kind == MouseEvent::WHEEL_DOWN) {
        for (int i = 0; i < 3; ++i) ExtendedKey(p, m.kind == MouseEvent::WHEEL_UP ? SC_UP : SC_DOWN);
        return 0;
    }
    const int row = m.row - p.list_top;
    if (row < 0 || row >= p.rows || m.col < p.list_left || m.col >= p.list_left + p.list_width) return 0;
    if (row != p.sel) {
        DrawBar(p, false);
        p.sel = row;
        DrawBar(p, true);
    }
    return m.kind == MouseEvent::DOUBLE ? KEY_ENTER : 0;
}

// Places the box for the screen's size with entry `chosen` on the bar (as near row `sel` as the
// rows allow), saves what lies under it and draws it.
void Open(Pick& p, int max_len, int col, int chosen, int sel, VidSection* saved) {
    const int H = VIDGETHEIGHT(), W = VIDGETWIDTH();
    int top;
    if (p.count > H - 4) {
        top = 1;
        p.rows = H - 4;
    } else {
        top = H - p.count - 3;
        p.rows = p.count;
    }
    p.sel = std::clamp(sel, 0, p.rows - 1);
    p.first = std::clamp(chosen - p.sel, 0, p.count - p.rows);
    p.sel = chosen - p.first;
    int box_width, left;
    if (max_len > W - 4) {
        box_width = W - 2;
        left = 1;
    } else {
        box_width = max_len + 2;
        if (col + max_len + 4 < W) left = std::max(col - 1, 0);
        else left = (W - box_width) / 2;
    }
    left = std::max(left, 1);   // the box may not touch column 0
    const int box_height = p.rows + 2;

    p.list_top = top + 1;
    p.list_left = left + 1;
    p.list_width = box_width - 2;
    p.step = box_width / 8;
    p.max_shift = std::max(0, max_len - box_width + 2);
    p.shift = std::min(p.shift, p.max_shift);

    // Without a saved section (memory short) the list still works but restores nothing.
    if (VIDSAVESCREENSECTION(saved, left, top, box_width, box_height) != 0) saved->cells = nullptr;
    p.attr = ColourAttr(COLOR_TOP_BOTTOM, top, left);
    p.reversed = (unsigned char)(((p.attr & 7) << 4) | ((p.attr >> 4) & 15));
    VIDDRAWFILLEDBOX(left, top, box_width, box_height, p.attr, p.attr, BOX_SINGLE);
    DrawList(p);
    DrawBar(p, true);
}

}   // namespace

// The box over count entries of at most max_len bytes; the bar starts on the last entry, or on
// the first with fromTop. With deleted given, Delete ends the list as hist_pick says.
static int PickFrom(const char* const* entries, int count, int max_len, int col, bool fromTop,
                    bool* deleted) {
    if (deleted) *deleted = false;
    if (count == 0) return -1;
    if (VIDGETHEIGHT() < 5 || VIDGETWIDTH() < 5) return -1;   // no room for a box above the bottom line

    Pick p{};
    p.entries = entries;
    p.count = count;
    VidSection saved{};
    // Left by an exception (a quit, a test's script that runs out), what lay under the box is
    // released; every other way out puts it back first.
    struct Release {
        VidSection& s;
        ~Release() { std::free(s.cells); }
    } release{saved};
    if (fromTop) Open(p, max_len, col, 0, 0, &saved);
    else Open(p, max_len, col, count - 1, count - 1, &saved);
    // A resize puts back what lay under the box on the old screen and opens it again on the new.
    VidLayer layer([&] { Open(p, max_len, col, Chosen(p), p.sel, &saved); },
                   [&] { VIDRESTORESCREENSECTION(&saved); });

    for (;;) {
        int key = con_getkey_mouse();
        if (key == KEY_MOUSE) {
            key = Mouse(p, con_mouse());
            if (key == 0) continue;
        }
        if (key == (KEY_EXT | SC_DELETE) && deleted) {
            VIDRESTORESCREENSECTION(&saved);
            *deleted = true;
            return Chosen(p);
        } else if (key & KEY_EXT) {
            ExtendedKey(p, key & 0xFF);
        } else if (key == KEY_ENTER || key == KEY_ESC) {
            VIDRESTORESCREENSECTION(&saved);
            return key == KEY_ENTER ? Chosen(p) : -1;
        } else {
            beep();
        }
    }
}

int hist_pick(HIST* hst, int col, bool* deleted) {
    if (deleted) *deleted = false;
    if (!hst) return -1;
    // max_len in bytes: never fewer than the columns of an entry.
    return PickFrom(hst->entries, hst->next, hst->max_len, col, false, deleted);
}

int list_pick(const std::vector<std::string>& texts, int col) {
    std::vector<const char*> entries;
    int max_len = 0;
    for (const std::string& t : texts) {
        entries.push_back(t.c_str());
        max_len = std::max(max_len, int(TextColumns(t)));
    }
    return PickFrom(entries.data(), int(entries.size()), max_len, col, true, nullptr);
}
