// The viewer of the multi-module form (yew): "YEW/2" titles and "M" over the debug allocator.
#include <cstdio>

#include "common/messages.h"
#include "cons32/cons32.h"
#include "lister/viewcmds.h"
#include "lister/viewstatus.h"
#include "memtrace/memtrace.h"
#include "cons32/console_keys.h"

const char* const VIEW_TITLE = "YEW/2";
const char* const VIEW_BANNER = "YEW/2 v0.04 (Alpha Sep 12 1995 - 22:16:45 )  F1 help, ESC back to the list";
const char* const VIEW_HELP_TITLE = "YEW/2 version 0.04 - file viewer by the YEW developers";

// Prints the debug allocator's list on the normal terminal and waits for a key.
int ViewMemoryList(VIEW_INFO*) {
    show_on_normal_terminal([] { (void)DEBUG_MEMORY_DUMP(); });
    return 0;
}
