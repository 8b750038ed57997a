// The viewer of the single-file form (yew-single): "YEW  " titles; "M" is an unknown key.
#include "common/lineinput.h"
#include "lister/viewcmds.h"
#include "lister/viewstatus.h"

const char* const VIEW_TITLE = "YEW  ";
const char* const VIEW_BANNER = "YEW   v0.04 (Alpha Sep 12 1995 - 21:25:54 )  F1 help, ESC back to the list";
const char* const VIEW_HELP_TITLE = "YEW   version 0.04 - file viewer by the YEW developers";

// No debug allocator here: the key shows its code and beeps like any key the viewer does not know.
int ViewMemoryList(VIEW_INFO* fi) {
    ShowMessageF(fi, "%d", 'M');
    beep();
    return 0;
}
