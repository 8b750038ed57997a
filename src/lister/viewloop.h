// The viewer's command loop: key tables and movement in the text layout.
#pragma once
#include "lister/lister.h"

// Reads keys and runs commands until the user leaves: 0, 1, 2, VIEW_RC_FIRST_DRAW or VIEW_ABORT.
[[nodiscard]] int ViewLoop(VIEW_INFO* fi);

// Reads piped input (or a file without a size) whole, with the reading notice, and says how
// much came. 0, or VIEW_ABORT when the read failed.
[[nodiscard]] int ReadPipedInput(VIEW_INFO* fi);
