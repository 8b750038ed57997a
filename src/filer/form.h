// What differs between the program's two forms: yew (panelform_yew.cpp) and yew-single
// (panelform_single.cpp).
#pragma once
#include "filer/filer.h"

extern const char* const FORM_TITLE;         // start of the top line
extern const char* const FORM_HELP_BANNER;   // row 2 of the help screen
extern const bool FORM_FULL_HELP;            // the help shows the rows marked KF_HELP_FULL

// The editor this form starts on the file under the cursor: its program, the message when none
// is set, and its session type (EDITOR_... of filer/editor.h).
struct FORM_EDITOR {
    const char* szEditor;
    const char* szNotSet;
    int iType;
};
FORM_EDITOR FormEditor(const DIR_INFO* dir);

// ALT-m: the debug allocator's list on the normal terminal; a form without the debug allocator
// treats the key as unknown.
FilerPaint FormMemoryListKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
