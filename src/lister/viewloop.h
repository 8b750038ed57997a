// The viewer's command loop, its commands, and the top and bottom lines.
#pragma once
#include <cstdint>
#include <ctime>
#include "lister/lister.h"

// Reads keys and runs commands until the user leaves: 0, 1, 2, VIEW_RC_FIRST_DRAW or VIEW_ABORT.
int ViewLoop(VIEW_INFO* fi);

// Bottom line: messages ("* text *", for two seconds), prompts and the banner.
void ShowMessage(VIEW_INFO* fi, const char* text);
void ShowMessageF(VIEW_INFO* fi, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int Prompt(VIEW_INFO* fi, const char* text);   // returns the column after the text
void WriteBanner(VIEW_INFO* fi);

// Top line: title, time and name; and the position fields for the top of the view at (block, offset).
void WriteTopLine(VIEW_INFO* fi);
void WritePosition(VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset);
// The top line, blank text rows and the banner of a view that starts.
void DrawFrame(VIEW_INFO* fi);

// Commands: 0 or VIEW_ABORT.
int ViewHelp(VIEW_INFO* fi);
int OptionsDialog(VIEW_INFO* fi);
int GotoLine(VIEW_INFO* fi);
int ToggleWrap(VIEW_INFO* fi);

// The clock of message expiry (seconds); tests replace it. Null restores the real one.
void ViewSetClock(std::time_t (*now)());
std::time_t ViewNow();

// What the two forms of the program show and do differently (form_yew.cpp, form_single.cpp):
// the top line's title, the banner, the help title and the "M" key.
extern const char* const VIEW_TITLE;
extern const char* const VIEW_BANNER;
extern const char* const VIEW_HELP_TITLE;
int ViewMemoryList(VIEW_INFO* fi);
