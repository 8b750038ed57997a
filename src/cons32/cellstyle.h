// Cell styles: colours beyond the 16 of an attribute byte (the xterm 256-colour palette and
// direct colours) and text effects, drawn as the terminal allows.
//
// A style is interned once and its number kept in the high half of the cell; the attribute byte
// beside it holds the nearest PC colours, which every back-end without styles shows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "cons32/cons32.h"

inline constexpr std::int32_t VID_COLOR_NONE = -1;   // the attribute's own colour
inline constexpr std::int32_t VID_RGB = 0x1000000;   // VID_RGB | 0xRRGGBB: a direct colour
// Other values 0 to 255 are the xterm palette: 0-7 black red green yellow blue magenta cyan
// white, 8-15 their bright forms, 16-231 a 6 x 6 x 6 cube, 232-255 greys.

enum : std::uint8_t {
    VID_BOLD = 0x01,
    VID_DIM = 0x02,
    VID_ITALIC = 0x04,
    VID_UNDERLINE = 0x08,
    VID_BLINK = 0x10,
    VID_REVERSE = 0x20,
};

struct VidStyle {
    std::int32_t fg = VID_COLOR_NONE;
    std::int32_t bg = VID_COLOR_NONE;
    std::uint8_t flags = 0;
    bool operator==(const VidStyle&) const = default;
    bool Plain() const { return fg == VID_COLOR_NONE && bg == VID_COLOR_NONE && flags == 0; }
};

// The style's number (1 and up), interned on first use; 0 for a plain style or when the table
// is full (the cells then keep only the nearest PC colours).
unsigned VidStyleNumber(const VidStyle& style);
// The style of a number, or null for 0 and numbers never given out.
const VidStyle* VidStyleOf(unsigned number);
inline const VidStyle* CellVidStyle(Cell c) { return VidStyleOf(CellStyle(c)); }

// RGB of a palette colour 0 to 255 (the xterm defaults), or of a direct colour.
std::uint32_t VidColorRgb(std::int32_t color);
// The nearest palette colour of 0 .. limit-1 (limit 16 or 256) to a colour.
int VidNearestColor(std::int32_t color, int limit);
// The PC attribute nearest to the style drawn over base: bold brightens a basic foreground,
// reverse swaps the two colours.
unsigned char VidStyleAttr(const VidStyle& style, unsigned char base);

// Gives count cells from (row, col) the style over what they show: their characters stay, their
// attribute becomes the nearest PC attribute. A plain style drops the cells' style and keeps
// their attribute. Runs stop at the end of the row. Returns 0 or the back-end's error code.
int VIDSTYLECELLS(const VidStyle& style, int count, int row, int col);

// Applies SGR parameters ("01;34", "38;5;208", "38;2;255;128;0", "0" ...: the text between
// ESC [ and m, or an LS_COLORS value) to *style: 0 resets, 1 2 3 4 5 7 set the effects and 22 23
// 24 25 27 clear them, 30-37 39 40-47 49 90-97 100-107 the basic colours, 38 and 48 with 5;N or
// 2;R;G;B the extended ones. Parameters it does not know are passed over. False when the text
// holds something other than digits, ';' and ':'.
bool VidApplySgr(VidStyle* style, const char* params, std::size_t n);

// Bytes of the SGR sequence (ESC [ parameters m, the parameters digits, ';' and ':') that starts
// at p, within n bytes; 0 when none starts there or it is cut off by n or longer than 64 bytes.
int VidSgrLength(const unsigned char* p, std::size_t n);
