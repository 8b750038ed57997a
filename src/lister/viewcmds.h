// The viewer's dialog commands: options, "Goto: ", the wrap toggle, the help screen and "M".
#pragma once
#include "lister/lister.h"

// Commands: 0 or VIEW_ABORT.
[[nodiscard]] int ViewHelp(VIEW_INFO* fi);
[[nodiscard]] int OptionsDialog(VIEW_INFO* fi);
[[nodiscard]] int GotoLine(VIEW_INFO* fi);
[[nodiscard]] int ToggleWrap(VIEW_INFO* fi);
// The screen changed size: the view is laid out for it and drawn again, keeping its top line
// and modes (wrapped lines break at the new width).
[[nodiscard]] int FitViewToScreen(VIEW_INFO* fi);

// The data changed under the view (read again from its start, or the other form of a compressed
// file): the view goes to the top, and the marks, bookmarks and last match are forgotten.
void ForgetPlaces(VIEW_INFO* fi);

// What the two forms of the program show and do differently (viewform_yew.cpp,
// viewform_single.cpp): the help title and the "M" key.
extern const char* const VIEW_HELP_TITLE;
[[nodiscard]] int ViewMemoryList(VIEW_INFO* fi);
