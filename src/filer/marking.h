// Marked entries of the panel: marking keys, the count on the message row, keeping marks over a
// re-read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "filer/filer.h"

// Number of marked entries and the bytes of the marked files.
int MarkedCount(const DIR_INFO* dir, std::uint64_t* bytes = nullptr);
// Names of the marked entries, in panel order.
std::vector<std::string> MarkedNames(const DIR_INFO* dir);
// Marks the entries with these names (the others keep their marks).
void MarkNames(DIR_INFO* dir, const std::vector<std::string>& names);
// Clears the marks of the entries with these names.
void UnmarkNames(DIR_INFO* dir, const std::vector<std::string>& names);
// Writes "N marked, S bytes" at column 0 of the message row when any entry is marked.
void DrawMarkedCount(DIR_INFO* dir);

// Key-table handlers.
FilerPaint ToggleMarkKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // Insert, Space
FilerPaint MarkBySpecKey(DIR_INFO* dir, FILER_LOOP* loop, int key);   // + marks, - unmarks
