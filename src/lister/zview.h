// Compressed files in the viewer: their decompressed text read through the block buffer, the
// first pass that decompresses once and counts the lines on the way, and the key that shows the
// compressed bytes instead.
#pragma once
#include <cstdint>

#include "lister/lister.h"

// Reads exactly n bytes at pos of the data as viewed (the text of a compressed file, else the
// file's own bytes): false on a short read or an error.
bool ReadData(const VIEW_FILE* f, unsigned char* buf, std::int64_t n, std::int64_t pos);

// A named file whose bytes are compressed is viewed as its text: sets f->zview (the text's length
// comes with ZViewFirstPass). Nothing for other data.
void ZViewOpen(VIEW_FILE* f);
// Releases f->zview.
void ZViewClose(VIEW_FILE* f);

// Before the first drawing: piped input that turns out compressed is moved to an unnamed
// temporary file and viewed as its text. Compressed data is then decompressed once, with the
// reading notice and ESC (the quick view only decompresses its first part); the block table gets
// the lines counted on the way, and the blocks are made again for the text's length. A message
// says why the text ends early (damage, ESC, a full file system). 0, or VIEW_ABORT when the
// blocks cannot be made.
[[nodiscard]] int ZViewFirstPass(VIEW_INFO* fi);

// Bytes of the indexes of a compressed file's text: restart points, the first pass's line
// count, and the block table; 0 for other data.
std::int64_t ZViewIndexBytes(const VIEW_FILE* f);

// The key `z`: the compressed bytes instead of the text, and back, from the top.
int ToggleCompressed(VIEW_INFO* fi);
