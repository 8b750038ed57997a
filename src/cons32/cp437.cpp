// Code page 437 glyph table and its reverse lookup for keyboard input.
#include "cons32/cp437.h"

// Characters below 0x80 give 0, since only the upper half is searched; the scan takes the first
// byte whose glyph matches.
unsigned char UnicodeToCp437(char32_t ch) {
    if (ch < 0x80) return 0;
    for (int b = 0x80; b < 0x100; ++b)
        if (CP437_UNICODE[b] == ch) return (unsigned char)b;
    return 0;
}

int Utf8Encode(char32_t ch, char* out) {
    if (ch < 0x80) {
        out[0] = char(ch);
        return 1;
    }
    // Two-byte form, e.g. U+00E9: 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
    if (ch < 0x800) {
        out[0] = char(0xC0 | (ch >> 6));
        out[1] = char(0x80 | (ch & 0x3F));
        return 2;
    }
    if (ch < 0x10000) {
        out[0] = char(0xE0 | (ch >> 12));
        out[1] = char(0x80 | ((ch >> 6) & 0x3F));
        out[2] = char(0x80 | (ch & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (ch >> 18));
    out[1] = char(0x80 | ((ch >> 12) & 0x3F));
    out[2] = char(0x80 | ((ch >> 6) & 0x3F));
    out[3] = char(0x80 | (ch & 0x3F));
    return 4;
}

// Returns 0 for 0, printable ASCII as itself, else the first byte from 1 up whose glyph matches
// (control-range symbols included), or -1 when none does.
int Cp437Byte(char32_t ch) {
    if (ch == 0) return 0;
    if (ch >= 0x20 && ch < 0x7F) return int(ch);
    for (int b = 1; b < 0x100; ++b)
        if (CP437_UNICODE[b] == ch) return b;
    return -1;
}
