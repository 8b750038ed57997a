// The single-file form (yew-single): "YEW  " titles, 18 help rows, no debug allocator behind ALT-m.
#include "filer/form.h"

#include "filer/editor.h"

const char* const FORM_TITLE = "YEW  ";
const char* const FORM_HELP_BANNER = "YEW   version 0.04  -  a file manager and viewer for text terminals";

// Without "c" (the key still copies) and without ALT-m.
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
    {"p or \\", "Change path"},
    {"*", "Reread directory"},
    {"e", "Edit file"},
    {"ALT-c", "Set Configuration"},
    {"ALT-d", "Update saved defaults"},
    {"ALT-x", "Exit and restore screen"},
    {"ALT-q", "Quit w/o restoring screen"},
};
const int form_num_help_rows = int(sizeof form_help_rows / sizeof form_help_rows[0]);

// The DOS editor, always run as a child on this screen and waited for; the session type of the
// configuration is kept and saved but has no effect here.
FORM_EDITOR FormEditor(const DIR_INFO* dir) {
    return {dir->cfg.szDOSEditor, "No editor for DOS set", EDITOR_SAME_SCREEN};
}

void FormMemoryListKey(DIR_INFO* dir, FILER_LOOP*, int key) { UnknownKey(dir, key); }
