// Text rendering of the viewer: whole screens, single rows, one-row scrolls, the text area.
#pragma once
#include <cstdint>
#include "lister/lister.h"

// Draws the whole view in its layout. 0 or VIEW_ABORT.
[[nodiscard]] int Redraw(VIEW_INFO* fi);
// Draws every text row from l_top_start (the last screenful when that lies beyond the end).
[[nodiscard]] int WriteTextScreen(VIEW_INFO* fi);
// Draws one line (bytes b[0..n), line number k, absolute position a) on screen row r.
void WriteTextLine(VIEW_INFO* fi, const unsigned char* b, int n, std::int64_t k, std::int64_t a, int r);
// One-row scrolls after the caller moved l_top_start by one: Up draws the new top row, Down the
// new bottom row. 0 or VIEW_ABORT.
[[nodiscard]] int ScrollTextDown(VIEW_INFO* fi);
[[nodiscard]] int ScrollTextUp(VIEW_INFO* fi);
// Brings l_top_start into range (a large value lands on the last screenful once the end is known).
void ClampTop(VIEW_INFO* fi);
// Blanks every text row and forgets what they held.
void ClearText(VIEW_INFO* fi);
// Number of decimal digits of n (n >= 0).
int DecimalDigits(std::int64_t n);
