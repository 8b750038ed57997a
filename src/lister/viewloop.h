// The viewer's command loop: key tables and movement in the text layout.
#pragma once
#include <vector>

#include "lister/lister.h"

// Reads keys and runs commands until the user leaves: 0, 1, 2, VIEW_RC_FIRST_DRAW or VIEW_ABORT.
[[nodiscard]] int ViewLoop(VIEW_INFO* fi);

// Starts reading standard input as it arrives (a file without a size is read whole, with the
// reading notice) and says how much came. 0, LIVE_LEFT when the user left before any input
// came, or VIEW_ABORT when the read failed.
[[nodiscard]] int ReadPipedInput(VIEW_INFO* fi);

// The help screen's rows, made from the key tables in their places: the keys and what they do.
struct ViewHelpRow {
    const char* key;
    const char* text;
};
std::vector<ViewHelpRow> ViewHelpRows();
