// The viewer's top line (title, position, time, name) and bottom line (banner, messages, prompts).
#pragma once
#include <cstdint>
#include <ctime>

#include "lister/lister.h"
#include "lister/manip.h"

// Bottom line: messages ("* text *", for two seconds), prompts and the banner.
void ShowMessage(VIEW_INFO* fi, const char* text);
void ShowMessageF(VIEW_INFO* fi, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int Prompt(const VIEW_INFO* fi, const char* text);   // returns the column after the text
void WriteBanner(const VIEW_INFO* fi);
// Asks at the bottom line for a pattern of up to SEARCH_STR_MAX bytes whose history lives under
// `history` in the history file; the banner stands again afterwards. True when one was entered.
bool AskPattern(VIEW_INFO* fi, const char* prompt, const char* history, char* text);

// Top line: title, time and name; and the position fields for the top of the view at (block, offset).
void WriteTopLine(const VIEW_INFO* fi);
void WritePosition(const VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset);
// The top line, blank text rows and the banner of a view that starts.
void DrawFrame(VIEW_INFO* fi);

// The clock of message expiry (seconds); tests replace it. Null restores the real one.
void ViewSetClock(std::time_t (*now)());
std::time_t ViewNow();

// What the two forms of the program show differently (viewform_yew.cpp, viewform_single.cpp):
// the top line's title and the banner.
extern const char* const VIEW_TITLE;
extern const char* const VIEW_BANNER;

// After the user stopped a long scan: says so and keeps viewing (returns 0).
int StoppedScan(VIEW_INFO* fi);

// The reading notice on the bottom line, and the question whether to stop, for the block buffer.
// One per process (one view at a time); bound to the view that OpenView opens.
ReadObserver* StatusLineReader(VIEW_INFO* fi);
