// The multi-module form (yew): "YEW/2" titles, the full help table, ALT-m over the debug allocator.
#include "filer/form.h"

#include <cstdio>

#include "cons32/cons32.h"
#include "filer/editor.h"
#include "filer/scr.h"
#include "memtrace/memtrace.h"
#include "cons32/console_keys.h"

const char* const FORM_TITLE = "YEW/2";
const char* const FORM_HELP_BANNER = "YEW/2 version 0.04  -  a file manager and viewer for text terminals";

const HELP_ROW form_help_rows[] = {
    {"1 - 9", "Set number of columns"},
    {"ALT-f", "Cycle file display info"},
    {"s", "Set sort type"},
    {"f", "Set filespec"},
    {"x", "Toggle Extended Info"},
    {"i", "Invert filespec"},
    {"h", "Toggle information help"},
    {"v or F7", "Toggle AutoView"},
    {"<return>", "View file"},
    {"d or DEL", "Delete file"},
    {"r", "Rename file"},
    {"c", "Copy file"},
    {"p or \\", "Change path"},
    {"*", "Reread directory"},
    {"e", "Edit file"},
    {"ALT-m", "Display Memory Debug"},
    {"ALT-c", "Set Configuration"},
    {"ALT-d", "Update saved defaults"},
    {"ALT-x", "Exit and restore screen"},
    {"ALT-q", "Quit w/o restoring screen"},
    {"Ins/Space", "Mark or unmark entry"},
    {"+ or -", "Mark/unmark by filespec"},
    {"m", "Move file or marked"},
    {"n", "Make new folder"},
    {"/", "Find files"},
    {"Backspace", "Back from found list"},
};
const int form_num_help_rows = int(sizeof form_help_rows / sizeof form_help_rows[0]);

// The OS/2 editor, in the session type the configuration chose.
FORM_EDITOR FormEditor(const DIR_INFO* dir) {
    return {dir->cfg.szOS2Editor, "No editor for OS/2 set", dir->cfg.flOS2EditorFlags};
}

// The list goes to the standard error stream on the normal terminal: the full screen would hide it.
void FormMemoryListKey(DIR_INFO* dir, FILER_LOOP*, int) {
    VIDSUSPEND();
    DEBUG_MEMORY_DUMP();
    std::fputs("Press any key to continue...", stderr);
    std::fflush(stderr);
    (void)con_getkey();
    std::fputs("\n", stderr);
    VIDRESUME();
    DrawAll(dir);
}
