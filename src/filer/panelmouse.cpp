// The mouse in the panel.
#include "filer/panelmouse.h"

#include "common/settings.h"
#include "cons32/cons32.h"
#include "filer/cursor.h"
#include "filer/scr.h"

namespace {

constexpr const char* SETTING = "mouse";
constexpr int WHEEL_LINES = 3;
constexpr int PATH_COL = 28;   // where the top line's path starts

// The entry shown at a cell of the file window, or -1.
int EntryAt(const DIR_INFO* dir, int row, int col) {
    const WINRECT& w = dir->lay.win_file;
    if (row < w.top || row >= w.top + w.rows || col < w.left || col >= w.left + w.width) return -1;
    // A zero column width would make the division above fail.
    if (dir->lay.iColWidth <= 0) return -1;
    // Entries fill each column from top to bottom. For example, with rows=20, iColWidth=25 and
    // left=0, a click at column 60, three rows down, gives 60/25=2 and 2*20+3=43, so the entry is
    // iStartFile+43.
    const int d = (col - w.left) / dir->lay.iColWidth * w.rows + (row - w.top);
    const int entry = dir->lay.iStartFile + d;
    return entry < dir->list.iNumFile ? entry : -1;
}

}   // namespace

void PanelMouseSetting() {
    settings_register_bool(SETTING, true);
    VIDSETMOUSE(settings_get_bool(SETTING));
}

void PanelMouse(DIR_INFO* dir, FILER_LOOP* loop, const MouseEvent& m) {
    switch (m.kind) {
        case MouseEvent::WHEEL_UP:
        case MouseEvent::WHEEL_DOWN:
            // Each notch goes through the dispatcher as three arrow keys, so scrolling takes the
            // same path as the keyboard.
            for (int i = 0; i < WHEEL_LINES; ++i)
                FilerDispatch(dir, loop, KEY_EXT | (m.kind == MouseEvent::WHEEL_UP ? SC_UP : SC_DOWN));
            return;
        case MouseEvent::CLICK:
        case MouseEvent::DOUBLE: {
            // A click on the top line at or after PATH_COL acts as the key p.
            if (m.row == 0 && m.col >= PATH_COL) {
                FilerDispatch(dir, loop, 'p');
                return;
            }
            const int entry = EntryAt(dir, m.row, m.col);
            if (entry < 0) return;
            // The cursor is redrawn only when it moves. A double click then sends Enter for the
            // entry now under it.
            if (entry != dir->lay.iCursorFile) {
                UnhighlightCursor(dir);
                dir->lay.iCursorFile = entry;
                HighlightCursor(dir);
                ShowCursorInfo(dir);
            }
            if (m.kind == MouseEvent::DOUBLE) FilerDispatch(dir, loop, KEY_ENTER);
            return;
        }
    }
}
