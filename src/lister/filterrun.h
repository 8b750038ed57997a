// The filter's pass over a long run of blocks for a plain text: while the line index counts the
// blocks (on two threads), each block's lines are matched against the text from the bytes the
// count read, so the data is read once.
#pragma once
#include <cstdint>
#include <vector>

#include "lister/lister.h"

struct ViewFilter;

inline constexpr std::uint8_t SEEN_NOT = 0;    // not seen: matched line by line
inline constexpr std::uint8_t SEEN_DONE = 1;   // every line starting in the block decided
inline constexpr std::uint8_t SEEN_OPEN = 2;   // all but its last line, which runs on into the next
                                               // block and lacks the text in this one

inline constexpr std::uint8_t SEEN_HEAD_HAS = 1;    // the text stands in the bytes before the first line
inline constexpr std::uint8_t SEEN_TAIL_PART = 2;   // the block's part of the line that runs on ends
                                                    // with the text's first bytes (it lacks the text)

// What the pass found in one block.
struct SeenBlock {
    std::uint32_t shown = 0;   // shown lines starting in it (with SEEN_OPEN, but for the last)
    std::uint32_t head = 0;    // where its first line starts
    std::uint8_t state = SEEN_NOT;
    std::uint8_t flags = 0;
};

// The pass applies: a plain text without line ends, no eighth bit stripped, data counted in long runs.
bool CanCountAndMatch(const VIEW_INFO* fi, const ViewFilter* f);
// The blocks before it have valid entries in the line index.
std::int64_t IndexedEnd(const VIEW_INFO* fi);
// Matches blocks [from, to), whole and already in the index, on two threads: seen (a slot per
// block) gets what was found; a block that could not be read stays not seen.
void MatchIndexed(VIEW_INFO* fi, const ViewFilter* f, std::int64_t from, std::int64_t to,
                  std::vector<SeenBlock>* seen);
// Counts the line index on to the end of the data (with the reading notice, which ESC may stop)
// and fills seen (a slot per block) for the blocks counted. 0, VIEW_STOPPED or VIEW_ABORT.
int CountAndMatch(VIEW_INFO* fi, const ViewFilter* f, std::vector<SeenBlock>* seen);
// The shown lines starting in block b (whose entry must be valid) as the pass found them, its last
// line decided from the next block's slot or read again; false when the pass did not see the
// block (*rc then 0) or on a read error (*rc VIEW_ABORT).
bool SeenShown(VIEW_INFO* fi, const ViewFilter* f, const std::vector<SeenBlock>& seen, std::int64_t b,
               std::uint32_t* shown, int* rc);
