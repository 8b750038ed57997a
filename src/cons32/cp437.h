// Code page 437: the Unicode glyph of every byte, and the way back for typed characters.
#pragma once

// The glyph of each byte 0x00-0xFF, with the PC's symbols for the control range (0x00 a blank).
extern const char32_t CP437_UNICODE[256];

// The byte 0x80-0xFF that shows the character, or 0 when code page 437 has none.
unsigned char UnicodeToCp437(char32_t ch);

// Encodes one character as UTF-8 into out (at least 4 bytes); returns the byte count.
int Utf8Encode(char32_t ch, char* out);
