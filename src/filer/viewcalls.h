// Key commands of the file manager that call the viewer library: viewing a file and AutoView.
#pragma once
#include <string>

#include "filer/filer.h"

// Enter on a file: views it, then returns to the list, ends the program or reports the error.
FilerPaint ViewCursorFileKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
// v and F7: the quick view of the file under the cursor beside a one-column list, on or off.
FilerPaint AutoViewKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
// Why the viewer could not show name (its result code), as the system says it: "" when it
// cannot tell. A symbolic link that points nowhere says so.
std::string ViewErrorReason(const char* name, int code);
