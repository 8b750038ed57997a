// Every match on a text row: the search pattern's matches in the found-text colour (the setting
// viewer.highlight_all, `*`), and up to eight highlight patterns (`#`), each in its own colour.
#pragma once
#include <string>
#include <vector>

#include "cons32/cellstyle.h"
#include "lister/lister.h"

inline constexpr int HIGHLIGHT_MAX = 8;
inline constexpr int HIGHLIGHT_FOUND = -1;   // kind of a span of the search pattern

// Bytes [from, to) of a line matched by the search pattern (kind HIGHLIGHT_FOUND) or by highlight
// pattern `kind` (0 .. HIGHLIGHT_MAX - 1).
struct HiSpan {
    int from, to, kind;
};

// The spans of the line's bytes b[0, n), in order of the patterns and then of the line; nothing
// when neither kind of highlighting is on.
void LineHighlights(const VIEW_INFO* fi, const unsigned char* b, int n, std::vector<HiSpan>* out);
// The colour of highlight pattern i.
const VidStyle& HighlightStyle(int i);

// Matches of the search pattern other than the current one are coloured.
bool HighlightAllOn();
// The patterns highlighted, oldest first.
std::vector<std::string> HighlightPatterns();
// Adds a pattern (regular-expression syntax of the search); null, or the message why not.
const char* AddHighlight(const std::string& pattern);
void RemoveHighlight(int i);
void ClearHighlights();

// Key commands: `*` switches highlighting every match; `#` asks for a pattern to highlight, or with
// an empty entry lists the patterns (Delete removes one).
int CmdToggleHighlightAll(VIEW_INFO* fi);
int CmdHighlight(VIEW_INFO* fi);
