// The viewer's command loop: key tables and movement in the text layout.
#pragma once
#include "lister/lister.h"

// Reads keys and runs commands until the user leaves: 0, 1, 2, VIEW_RC_FIRST_DRAW or VIEW_ABORT.
[[nodiscard]] int ViewLoop(VIEW_INFO* fi);
