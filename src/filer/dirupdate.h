// Changes of single entries applied to the sorted entry list of a directory record, so that a
// change in a large folder costs a look-up and a move of pointers instead of a whole re-read.
#pragma once
#include <string>
#include <vector>

#include "filer/filer.h"

enum {
    UPDATE_NO_FILTER = 0x01,   // list every name given (the file specifications are not applied)
};

// Reads each named entry afresh (names relative to the current directory, which is the record's
// folder) and puts it in its sorted place, or takes it out when it is gone. The cursor stays on
// its entry, or goes to the one that followed it when it went; marks stay on entries that remain;
// the window stays where it was (the caller's redraw brings a cursor outside it into view).
// Returns how many entries were added, changed or removed; *marksLost (when given) counts the
// marked entries that left the list.
int UpdateEntries(DIR_INFO* dir, const std::vector<std::string>& names, int flags = 0,
                  int* marksLost = nullptr);

// Index of the entry named exactly name, or -1. Sorted by name or extension it is a binary search.
int FindEntryByName(const DIR_INFO* dir, const char* name);

// Puts one new entry in its sorted place (the list must be sorted); returns its index.
int InsertSorted(DIR_INFO* dir, FILE_INFO* file);
// Puts new entries in their sorted places (a merge when they are many); the cursor stays on its
// entry. The vector is used up.
void InsertEntries(DIR_INFO* dir, std::vector<FILE_INFO*>* fresh);
