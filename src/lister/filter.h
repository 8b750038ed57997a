// The filtered text layout: only the lines that match a pattern (or, after a leading '!', those
// that do not) are shown, each under its own line number.
//
// The filter keeps one count a block: the shown lines that start in it. Lines are found again
// inside a block by matching its lines once more, so memory follows the number of blocks scanned,
// never the number of lines shown.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lister/lister.h"

class RegexEngine;

struct ViewFilter {
    std::string text;   // the pattern as typed, with its '!'
    bool invert = false;
    std::unique_ptr<RegexEngine> re;
    std::string literal;   // the pattern's bytes when it is a plain text (matched without the engine)
    std::vector<std::uint32_t> counts;   // shown lines starting in each block scanned
    std::int64_t shown = 0;              // their sum
    std::int64_t lines = 0;              // lines scanned
    bool open_end = false;               // the last count is of the data's last block, which may still grow
    bool stopped = false;                // ESC ended the scan before the end of the data
    std::int64_t drawn_first = -1, drawn_last = -1;   // lines in the top and bottom rows drawn
    ~ViewFilter();
};

// The view shows filtered lines (text layout only; the byte layouts ignore the filter).
inline bool Filtered(const VIEW_INFO* fi) { return fi->filter != nullptr && fi->port.mode == MODE_TEXT; }

// Sets the filter (an empty text removes it) and scans the data with the progress line; ESC keeps
// what was found so far. null, or the compile error's text (nothing changes then).
// *rc gets 0 or VIEW_ABORT.
const char* SetFilter(VIEW_INFO* fi, const std::string& text, int* rc);
// Scans what the filter has not seen yet: data that arrived since (piped input, a growing file).
// 0 or VIEW_ABORT.
int ExtendFilter(VIEW_INFO* fi);
void ClearFilter(VIEW_INFO* fi);
// Counts again from the start (after the lines were broken anew). 0 or VIEW_ABORT.
int RescanFilter(VIEW_INFO* fi);
// Whether the line's bytes pass the filter.
bool FilterShows(const ViewFilter* f, const unsigned char* b, int n);

// The first shown line at or after `line` (*out), or before or at it. 0, 1 (none) or VIEW_ABORT.
int NextShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out);
int PrevShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out);
// Moves `steps` shown lines from `line` (negative: up); *out is where it stopped, *moved how far.
int StepShown(VIEW_INFO* fi, std::int64_t line, std::int64_t steps, std::int64_t* out, std::int64_t* moved);
// The shown line nearest to `line`. 0, 1 (none shown) or VIEW_ABORT.
int NearestShown(VIEW_INFO* fi, std::int64_t line, std::int64_t* out);

// The text rows of the filtered layout from l_top_start (brought onto a shown line, and back to
// the last screenful when too few lines follow it). 0 or VIEW_ABORT.
int WriteFilteredScreen(VIEW_INFO* fi);
// The banner row's text while the filter is set.
std::string FilterBanner(const VIEW_INFO* fi);
// Writes the shown lines whose first byte lies in [from, to) with `put`. 0, VIEW_ABORT, or the
// first non-zero result of put.
int ForEachShown(VIEW_INFO* fi, std::int64_t from, std::int64_t to,
                 int (*put)(void* ctx, const unsigned char* b, int n), void* ctx);

// Movement of the text layout over the shown lines, with the messages at either end.
int FilterHome(VIEW_INFO* fi);
int FilterUp(VIEW_INFO* fi);
int FilterDown(VIEW_INFO* fi);
int FilterPageUp(VIEW_INFO* fi);
int FilterPageDown(VIEW_INFO* fi);
int FilterEnd(VIEW_INFO* fi);

// Key command `&`.
int CmdFilter(VIEW_INFO* fi);
