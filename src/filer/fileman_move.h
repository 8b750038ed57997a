// The commands on marked entries and whole folders (copy, move, delete) and the new folder command.
#pragma once
#include "filer/filer.h"

// Key-table handlers.
FilerPaint CopyKey(DIR_INFO* dir, FILER_LOOP* loop, int key);        // c: marked entries, a folder, or a file
FilerPaint DeleteKey(DIR_INFO* dir, FILER_LOOP* loop, int key);      // d, Delete
FilerPaint MoveKey(DIR_INFO* dir, FILER_LOOP* loop, int key);        // m
FilerPaint NewFolderKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // n

// The commands behind the keys; each returns what the loop paints afterwards.
FilerPaint CopyEntriesCommand(DIR_INFO* dir);     // the marked entries, else the folder under the cursor
FilerPaint DeleteEntriesCommand(DIR_INFO* dir);   // the marked entries, else the folder under the cursor
FilerPaint MoveCommand(DIR_INFO* dir);            // the marked entries, else the entry under the cursor
FilerPaint NewFolderCommand(DIR_INFO* dir);
