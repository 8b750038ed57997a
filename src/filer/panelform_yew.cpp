// The multi-module form (yew): "YEW/2" titles, the full help table, ALT-m over the debug allocator.
#include "filer/form.h"

#include <cstdio>

#include "common/messages.h"
#include "cons32/cons32.h"
#include "filer/editor.h"
#include "filer/scr.h"
#include "memtrace/memtrace.h"
#include "cons32/console_keys.h"

const char* const FORM_TITLE = "YEW/2";
const char* const FORM_HELP_BANNER = "YEW/2 version 0.04  -  a file manager and viewer for text terminals";

const bool FORM_FULL_HELP = true;

// The OS/2 editor, in the session type the configuration chose.
FORM_EDITOR FormEditor(const DIR_INFO* dir) {
    return {dir->cfg.szOS2Editor, "No editor for OS/2 set", dir->cfg.flOS2EditorFlags};
}

// The list goes to the standard error stream on the normal terminal: the full screen would hide it.
FilerPaint FormMemoryListKey(DIR_INFO* dir, FILER_LOOP*, int) {
    show_on_normal_terminal([] { (void)DEBUG_MEMORY_DUMP(); });
    return {PAINT_ALL};
}
