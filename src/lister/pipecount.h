// Piped input counted as it arrives: the block table's entries of the input (blocks of
// BLK_SIZE_DEFAULT bytes, as a large view makes them) counted while the bytes pass through
// memory on their way into the store, so that the line index never reads the temporary file back
// only to count lines.
#pragma once
#include <cstdint>

#include "lister/lister.h"

// The store counts the blocks of the bytes it takes from now on (from its first byte) with the
// view's options as they are now (ArrivedCountsTakeOptions takes up a change).
void CountAsItArrives(const VIEW_INFO* fi, PipeStore* store);

// The view's table from block k (valid entries before it) up to block end at most, from the
// entries counted on arrival where they describe the view's blocks: the first block still to
// count (k when there are none).
std::int64_t TakeArrivedCounts(VIEW_INFO* fi, std::int64_t k, std::int64_t end);

// After the view counted its blocks: when its options are not those the input is counted with
// (they changed), counting on arrival takes them up where the view's count reaches its last block.
void ArrivedCountsTakeOptions(const VIEW_INFO* fi);
