// Hex and dump layouts of the viewer: byte rows, whole screens, one-row scrolls and movement.
#pragma once
#include <cstdint>
#include "lister/lister.h"

inline constexpr int HEX_ROW_BUF = 512;   // room for one composed row
inline constexpr int HEX_WIDTH = 16;      // bytes per row of the hex layout
inline constexpr int DUMP_WIDTH = 64;     // bytes per row of the dump layout

// Composes one row of n bytes at position a into buf (HEX_ROW_BUF bytes); returns its length.
// With colors (HEX_ROW_BUF ints, may be null), gives each cell its colour number.
int ComposeHexRow(const VIEW_INFO* fi, char* buf, const unsigned char* b, int n, std::int64_t a, int* colors);

// Draws one row (n bytes at position a) on screen row r in the layout of hex_num.
void WriteHexRow(VIEW_INFO* fi, char* buf, const unsigned char* b, int n, std::int64_t a, int r);
// Draws every text row from l_hex_pos. 0 or VIEW_ABORT.
[[nodiscard]] int WriteHexScreen(VIEW_INFO* fi);
// One-row scrolls after the caller moved l_hex_pos by one row: Up (the Down key) draws the new
// bottom row, Down (the Up key) the new top row. 0 or VIEW_ABORT.
[[nodiscard]] int ScrollHexUp(VIEW_INFO* fi);
[[nodiscard]] int ScrollHexDown(VIEW_INFO* fi);

// Movement keys in the byte layouts. 0 or VIEW_ABORT.
[[nodiscard]] int HexHome(VIEW_INFO* fi);
[[nodiscard]] int HexUp(VIEW_INFO* fi);
[[nodiscard]] int HexPageUp(VIEW_INFO* fi);
[[nodiscard]] int HexDown(VIEW_INFO* fi);
[[nodiscard]] int HexPageDown(VIEW_INFO* fi);
[[nodiscard]] int HexEnd(VIEW_INFO* fi);

// "h" (width 16) and "d" (width 64): into that byte layout, between the two, or back to text.
[[nodiscard]] int ToggleLayout(VIEW_INFO* fi, int hex_width);
[[nodiscard]] int ToggleHex(VIEW_INFO* fi);
[[nodiscard]] int ToggleDump(VIEW_INFO* fi);

// l_hex_pos for a byte position: rounded down to a row, moved back a row at the end, at least 0.
std::int64_t HexRowOf(const VIEW_INFO* fi, std::int64_t pos);
