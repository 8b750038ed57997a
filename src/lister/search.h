// Search in the viewer: text, hex, value and regular-expression searches over the block buffer.
#pragma once
#include <cstdint>
#include "lister/bytescan.h"
#include "lister/lister.h"
#include "lister/regex_prepare.h"

// ---- Commands (prompt, parse, search from the top of the view, redraw).
// Each returns 0 done, 1 not found or abandoned, or VIEW_ABORT from a failed block read.
int search_text(VIEW_INFO* fi, int type, int dir);   // type SEARCH_CASE, SEARCH_NOCASE or SEARCH_REGEXP
int search_hex(VIEW_INFO* fi, int dir);
int search_value(VIEW_INFO* fi, int dir);
// The pattern set (text or regular expression), searched forward from the top of the view and
// shown, as after the search prompts.
int search_start(VIEW_INFO* fi, int type);
int search_again(VIEW_INFO* fi);           // F3: the last search again, in search_dir
int search_again_reverse(VIEW_INFO* fi);   // Shift-F3: the other direction, search_dir kept

// ---- The engine: from file offset `offset`, sets the match fields and shows the match.
int search_forward(VIEW_INFO* fi, std::int64_t offset);
int search_backward(VIEW_INFO* fi, std::int64_t offset);
int search_regexp(VIEW_INFO* fi, std::int64_t offset);
// The last match that a forward scan from the file's start finds at or before `offset`.
int search_regexp_backward(VIEW_INFO* fi, std::int64_t offset);

// Moves the view so that the match (at screen column `col` of its line) is visible and says so.
void search_show_found(VIEW_INFO* fi, int col);

// ---- Parsers of the prompts' texts.
// Value text ("0x1F", "65", "0x102S"): the value's 4 bytes (2 with S), least significant first.
// Returns the byte count, or 0 with *bad the first invalid character.
int ParseValue(const char* text, unsigned char* out, char* bad);
// Hex text ("41 4 2", "ABC"): digits in pairs, spaces skipped, at most 40 bytes. Returns the count.
int ParseHex(const char* text, unsigned char* out);

// ---- Regular-expression glue (syntax, escapes and messages in regex_prepare.h).
// The search runs the engine only on chunks of lines that hold a run of bytes every match must
// contain; off, it runs on every chunk (to compare the two in tests).
void SetRegexpFilter(bool on);

// ---- Key commands of the loop (one per key).
int CmdScan(VIEW_INFO* fi);                 // s or /
int CmdScanReverse(VIEW_INFO* fi);          // ?
int CmdFind(VIEW_INFO* fi);                 // f or backslash
int CmdFindReverse(VIEW_INFO* fi);          // vertical bar
int CmdRegexp(VIEW_INFO* fi);               // r
int CmdRegexpReverse(VIEW_INFO* fi);        // R
int CmdHexSearch(VIEW_INFO* fi);            // .
int CmdHexSearchReverse(VIEW_INFO* fi);     // >
int CmdValueSearch(VIEW_INFO* fi);          // ,
int CmdValueSearchReverse(VIEW_INFO* fi);   // <
