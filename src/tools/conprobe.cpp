// conprobe: draws boxes, glyphs and colours and echoes the PC bytes of each key, for terminal tests.
#include <cstdio>
#include <cstdlib>

#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "cons32/console_keys.h"

namespace {

const unsigned KEY_LOG_TOP = 12;

void DrawProbe() {
    VIDCLEARSCREEN(COLOR_DEFAULT);
    VIDWRITESTRINGEOL(" conprobe: q quits, L leaves the screen, S suspends, A fails an assertion", 0, 0,
                      COLOR_TOP_BOTTOM, VIDGETWIDTH() - 1);
    VIDDRAWFILLEDBOX(2, 2, 20, 5, 0x70, 0x70, BOX_SINGLE);
    VIDDRAWFILLEDBOX(24, 2, 20, 5, 0x1F, 0x1F, BOX_DOUBLE);
    VIDWRITESTRING("single", 4, 4, COLOR_DEFAULT);
    VIDWRITESTRING("double", 4, 26, COLOR_TOP_BOTTOM);
    VIDWRITECSTRING("~F1~:Default ~F2~:Cursor", 8, 2, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    const char arrows[] = {'\x18', ' ', '\x19', ' ', '\x1A', ' ', '\x1B', '\0'};
    VIDWRITESTRING("arrows:", 9, 2, COLOR_DEFAULT);
    VIDWRITESTRING(arrows, 9, 10, COLOR_DEFAULT);
    const char shades[] = {'\xB0', '\xB1', '\xB2', ' ', '\x11', '\xC4', '\xD9', '\0'};
    VIDWRITESTRING(shades, 9, 20, COLOR_DEFAULT);
    VIDWRITESTRING("ready", 10, 2, COLOR_DEFAULT);
}

}   // namespace

int main() {
    if (int rc = VIDSTART(1)) {
        std::fprintf(stderr, "conprobe: cannot start the console session (%d)\n", rc);
        return 1;
    }
    VIDSETCOLORS(DEFAULT_COLORS, NUM_COLORS);
    VIDCURSOROFF();
    DrawProbe();
    int row = KEY_LOG_TOP;
    unsigned count = 0;
    for (;;) {
        int key = con_getkey();
        if (key == 'q') break;
        if (key == 'A') YASSERT(key != 'A');
        if (key == 'L') {   // leave the last screen in the terminal
            VIDFINISH(1);
            return 0;
        }
        if (key == 'S') {   // hand the terminal back for a moment, as the editor start does
            VIDSUSPEND();
            std::fputs("suspended: press a key\n", stderr);
            int k = con_getch();   // one byte: the rest of an extended key stays pending
            VIDRESUME();
            char line[40];
            std::snprintf(line, sizeof line, "resumed after %02X", k);
            VIDWRITESTRINGEOL(line, 10, 2, COLOR_DEFAULT, 40);
            continue;
        }
        // Numbered, so a test can tell a repeated key from an old line.
        char line[40];
        ++count;
        if (key & KEY_EXT) std::snprintf(line, sizeof line, "%u KEY 00 %02X", count, key & 0xFF);
        else std::snprintf(line, sizeof line, "%u KEY %02X", count, key);
        if (row >= VIDGETHEIGHT() - 1) {
            VIDSCROLLUP(KEY_LOG_TOP, 0, VIDGETHEIGHT() - 2, VIDGETWIDTH() - 1, 1,
                        DEFAULT_COLORS[COLOR_DEFAULT]);
            row = VIDGETHEIGHT() - 2;
        }
        VIDWRITESTRINGEOL(line, row++, 2, COLOR_DEFAULT, 40);
    }
    VIDFINISH(0);
    return 0;
}
