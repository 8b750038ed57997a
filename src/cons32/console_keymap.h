// Translation of terminal key input (bytes and escape sequences) into the PC key byte stream.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct Key;

// Decodes the key at the start of buf[0..len) and appends its PC bytes to out (nothing for a key
// with no PC form). Returns the bytes used, or 0 when the bytes so far may still grow into a
// longer sequence; with final set (no more bytes came within the escape delay) it always uses
// at least one byte when len > 0.
std::size_t KeyDecode(const unsigned char* buf, std::size_t len, bool final, std::string& out);
// The same, as key values: a typed character is one Key, a mouse report (xterm's SGR form
// ESC [ < b ; x ; y M, or the older ESC [ M b x y) a mouse Key; releases and motion give none.
std::size_t KeyDecodeKeys(const unsigned char* buf, std::size_t len, bool final, std::vector<Key>& out);

// Adds the sequences the terminal's description gives for the keys of the table: lookup returns
// the string of a terminfo capability name, or null. Entries from the description take
// precedence over the built-in sequences.
void KeyMapLoadTerminfo(const char* (*lookup)(const char* capname));

// Back to the built-in sequences only.
void KeyMapReset();
