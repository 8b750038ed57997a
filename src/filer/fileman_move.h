// The commands on marked entries and whole folders (copy, move, delete) and the new folder command.
#pragma once
#include "filer/filer.h"

// Key-table handlers.
void CopyKey(DIR_INFO* dir, FILER_LOOP* loop, int key);        // c: marked entries, a folder, or a file
void DeleteKey(DIR_INFO* dir, FILER_LOOP* loop, int key);      // d, Delete
void MoveKey(DIR_INFO* dir, FILER_LOOP* loop, int key);        // m
void NewFolderKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // n

// The commands behind the keys (screen tests call them directly).
int CopyEntriesCommand(DIR_INFO* dir);     // the marked entries, else the folder under the cursor
int DeleteEntriesCommand(DIR_INFO* dir);   // the marked entries, else the folder under the cursor
int MoveCommand(DIR_INFO* dir);            // the marked entries, else the entry under the cursor
int NewFolderCommand(DIR_INFO* dir);
