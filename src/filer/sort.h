// Sorting of the entry list and the date and time forms of the panel.
#pragma once
#include <cstdint>
#include "filer/filer.h"

void SortDir(DIR_INFO* dir);
// CompareFiles from now on orders as the record's sort key and order (SortDir sets them too).
void SortUse(const DIR_INFO* dir);
int CompareFiles(const FILE_INFO* a, const FILE_INFO* b);
int CompareStamps(std::uint16_t dateA, std::uint16_t timeA, std::uint16_t dateB, std::uint16_t timeB);
FilerPaint PromptSort(DIR_INFO* dir);
// Buffers need 9 characters for a date and 11 for a time; FormatStamp's buffer 20.
char* FormatDate(char* buffer, std::uint16_t date, int compact, int dayFirst);
char* FormatTime(char* buffer, std::uint16_t time, int compact, int twelveHour);
int FormatStamp(const DIR_INFO* dir, char* buffer, std::uint16_t date, std::uint16_t time);
// FormatStamp with explicit display flags (the information pane formats with the flags clear).
int FormatStampFlags(const DIR_INFO* dir, int flags, char* buffer, std::uint16_t date, std::uint16_t time);
