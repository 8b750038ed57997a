// What the files of the search share: its messages, the look for ESC, progress, fetching blocks,
// and recording and showing a match.
#pragma once
#include <cstdint>

#include "lister/lister.h"
#include "lister/search.h"

namespace searchimpl {

inline constexpr char MSG_SEARCHING[] = "Searching...  Press <ESC> To Abort";
inline constexpr char MSG_SEARCHING_PCT[] = "Searching...  Press <ESC> To Abort  (%2d%%)";
inline constexpr char MSG_RE_SEARCHING[] = "Searching for regular expression...  Press <ESC> To Abort";
inline constexpr char MSG_RE_SEARCHING_PCT[] =
    "Searching for regular expression...  Press <ESC> To Abort  (%2d%%)";
inline constexpr char MSG_NOT_FOUND[] = "Pattern not found";
inline constexpr char MSG_ABORTED[] = "Search Aborted";

inline constexpr int PROGRESS_STEP = 5;   // percent between progress messages
inline constexpr std::int64_t RE_PROGRESS_BYTES = 65536;

// ASCII a-z as A-Z.
inline unsigned char Fold(unsigned char c) {
    return (unsigned char)(c - 'a') < 26 ? (unsigned char)(c - 32) : c;
}

inline bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
inline int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Reads one waiting key, if any; true when it was ESC. Other keys are dropped.
bool AbortRequested();
// "Pattern not found" and "Search Aborted": result 1.
int NotFound(VIEW_INFO* fi);
int Aborted(VIEW_INFO* fi);
// Shows progress when it has grown by a step since last shown.
void Progress(VIEW_INFO* fi, const char* fmt, int pct, int* last_shown);
// Fetches block n for the search; anything but success or a failed read is an internal fault.
int Fetch(VIEW_INFO* fi, std::int64_t n, BLK_BUFFER** bb);
// The match starts at byte `off` of the buffer (of block n): record it and show it.
int Found(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t off);
int FoundIn(VIEW_INFO* fi, std::int64_t n, std::int64_t off);
// Display column of byte `off` of a line's bytes (tabs and UTF-8 characters as the text layout
// counts them).
int ColumnOf(const VIEW_INFO* fi, const unsigned char* line, int off);

// What a look through the file's bytes, read directly, came to.
enum RawResult { RAW_FOUND, RAW_NONE, RAW_ABORTED, RAW_UNREAD };

}   // namespace searchimpl
