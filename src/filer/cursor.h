// Cursor movement over the file window and its scrolling.
#pragma once
#include <string>

#include "filer/filer.h"

void CursorDown(DIR_INFO* dir);
void CursorUp(DIR_INFO* dir);
void CursorRight(DIR_INFO* dir);
void CursorLeft(DIR_INFO* dir);
void PageDown(DIR_INFO* dir);
void PageUp(DIR_INFO* dir);
void CursorHome(DIR_INFO* dir);
void CursorEnd(DIR_INFO* dir);
void JumpToLetter(DIR_INFO* dir, int letter);
// The next entry whose name starts with text (a typed character's UTF-8 bytes), exactly.
void JumpToText(DIR_INFO* dir, const std::string& text);
void Reposition(DIR_INFO* dir, int redraw);
// The first window cell of the End key's window (also used after removing an entry).
int EndStart(const DIR_INFO* dir);
// After the list was read again: the window laid out around the cursor's entry, which stays in
// view, with no empty rows while entries exist above the window. Draws nothing.
void FitWindowToCursor(DIR_INFO* dir);
