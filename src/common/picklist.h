// Pop-up pick list over a history list, anchored above the bottom screen line.
#pragma once
#include <string>
#include <vector>

#include "common/hist.h"

// Shows the entries of hst in a box near field column col and returns the chosen entry's index,
// or -1 when the user pressed ESC or the list is empty. The screen under the box is restored.
// With `deleted` given, Delete also ends the list: the entry under the bar is returned and
// *deleted set (false otherwise); without it Delete beeps.
int hist_pick(HIST* hst, int col, bool* deleted = nullptr);
// The same box over texts (the choices of a completion), the bar on the first; the chosen
// text's index, or -1.
int list_pick(const std::vector<std::string>& texts, int col);
