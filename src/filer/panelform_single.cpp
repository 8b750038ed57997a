// The single-file form (yew-single): "YEW  " titles, 18 help rows, no debug allocator behind ALT-m.
#include "filer/form.h"

#include "filer/editor.h"

const char* const FORM_TITLE = "YEW  ";
const char* const FORM_HELP_BANNER = "YEW   version 0.04  -  a file manager and viewer for text terminals";

// The help leaves out "c" (the key still copies) and ALT-m.
const bool FORM_FULL_HELP = false;

// The DOS editor, always run as a child on this screen and waited for; the session type of the
// configuration is kept and saved but has no effect here.
FORM_EDITOR FormEditor(const DIR_INFO* dir) {
    return {dir->cfg.szDOSEditor, "No editor for DOS set", EDITOR_SAME_SCREEN};
}

FilerPaint FormMemoryListKey(DIR_INFO* dir, FILER_LOOP*, int key) {
    UnknownKey(dir, key);
    return {};
}
