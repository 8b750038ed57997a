// Outside text (names, paths, file text, typed text) as screen characters: UTF-8 decoding,
// display columns and cells. With YEW_CHARSET=cp437 every byte is one column showing its code
// page 437 glyph.
#pragma once
#include <cstddef>
#include <string>

#include "cons32/cons32.h"

// True unless YEW_CHARSET=cp437 (read once); tests may set it.
bool TextUtf8();
void TextSetUtf8(bool on);
// Set by VIDSTART: a screen that shows code page 437 glyphs only (the single-file program's text
// memory). Characters it cannot show are drawn as the glyphs of their bytes.
void TextSetCp437Screen(bool on);
// The character s[0..n) is whole UTF-8 that this screen cannot show (code page 437 only): its
// code point, else 0. Typed text refuses such a character instead of writing a name nobody typed.
char32_t TextUnshowable(const char* s, std::size_t n);
// Character classes of the C library (regular expressions) under a UTF-8 LC_CTYPE, so that `.`
// takes one character; "C" with YEW_CHARSET=cp437 or where no UTF-8 locale exists. Only LC_CTYPE
// changes: numbers, messages and collation stay "C".
void TextSetLocale();

// One character of text at p (n >= 1 bytes there).
struct TextChar {
    char32_t ch;    // the code point, or the byte when glyph is set
    unsigned len;   // bytes it takes, 1 to 4
    int width;      // columns: 0 (joins the character before), 1 or 2
    bool glyph;     // shown as the code page 437 glyph of one byte
};
TextChar TextDecode(const char* p, std::size_t n);

// The columns a code point takes on the terminal (wcwidth under UTF-8): -1 when it is not printable.
int CharColumns(char32_t ch);

// Display columns of n bytes of text.
unsigned TextColumns(const char* s, std::size_t n);
unsigned TextColumns(const std::string& s);
// Bytes of the longest start of the text that fits in cols columns (with the marks that join its
// last character); *used gets its columns.
std::size_t TextFit(const char* s, std::size_t n, unsigned cols, unsigned* used = nullptr);
// Bytes to pass over to skip cols columns; a wide character across the edge is passed over too
// and *cut is set (its right half is a blank column).
std::size_t TextSkip(const char* s, std::size_t n, unsigned cols, bool* cut = nullptr);
// The longest start of the text of at most limit bytes that ends between two characters.
std::size_t TextByteCut(const char* s, std::size_t n, std::size_t limit);
// Bytes of the character before position at (the start of the one that ends there).
std::size_t TextPrevStart(const char* s, std::size_t at);
// Bytes of the character at position at, with the marks that join it.
std::size_t TextCharLen(const char* s, std::size_t n, std::size_t at);

// Cells of the text, at most maxcols of them; a wide character that does not fit shows as a
// blank. Returns the cells written.
unsigned TextToCells(const char* s, std::size_t n, unsigned char attr, Cell* out, unsigned maxcols);

// The characters of a cell (a cluster gives its base and marks); returns the count (at most 8).
unsigned CellChars(Cell c, char32_t* out);
// Appends the UTF-8 of a cell's characters (nothing for the right half of a wide character).
void CellAppendUtf8(Cell c, std::string& out);
