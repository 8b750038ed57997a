// What the block table's counting shares between the block buffer (manip.cpp) and the long runs
// counted on two threads (countrun.cpp): the reading notice, one block's entry, the run itself.
#pragma once
#include <cstdint>

#include "lister/manip.h"

inline constexpr std::int64_t BLK_SLACK =
    SCAN_SLACK;                                    // bytes kept after a block's data for whole-word scans
inline constexpr std::int64_t CHUNK_BLOCKS = 32;   // blocks a long run reads at once

// Tells the view's reader (if any) that blocks are being read; one notice serves a run of reads.
// A run of many reads reports how far it has come, and one that may be stopped asks whether to.
struct ReadingNotice {
    ReadObserver* reader = nullptr;
    bool shown = false;
    bool may_stop = false;
    std::int64_t total = -1;   // bytes the run needs, -1 for a single read
    std::int64_t done = 0;
    bool stopped = false;
};

inline void ShowReading(ReadingNotice* rn) {
    if (rn == nullptr || rn->reader == nullptr) return;
    if (rn->shown && rn->total < 0) return;
    if (rn->reader->Reading(rn->done, rn->total, rn->may_stop) && rn->may_stop) rn->stopped = true;
    rn->shown = true;
}

inline void HideReading(ReadingNotice* rn) {
    if (rn == nullptr || !rn->shown) return;
    rn->reader->Finish();
    rn->shown = false;
}

// The table entry of a block from its data (with `more` bytes of the next block readable after
// it), given the entry of the block before (null for the first block). *head gets the bytes at
// its start that finish the previous block's last line.
FILE_BLK CountBlock(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                    const FILE_BLK* prev, std::int64_t* head);
// Where the first line starting in a block lies, given the entry of the block before: after the
// bytes that finish a character crossing the block end, and the rest of the line that runs on.
// May lie beyond datalen when that line takes a character crossing this block's end too.
// *col and *code describe the line as ScanLine does.
std::int64_t HeadOf(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                    const FILE_BLK& prev, int* col, int* code);
bool SameEntry(const FILE_BLK& a, const FILE_BLK& b);

// Told of each block a long run counts, on the thread that counts it (the helper's and the
// caller's at once): its number and data (`after` more bytes of the file readable after them, the
// next blocks'), the entry it was counted from (the block before's or a guess; null for block 0),
// its own entry and where its first line starts. A block counted again after a guess is told again.
class BlockWatcher {
public:
    virtual ~BlockWatcher() = default;
    virtual void Counted(const ScanOpts& o, std::int64_t b, const unsigned char* data, std::int64_t datalen,
                         std::int64_t after, const FILE_BLK* prev, const FILE_BLK& e, std::int64_t head) = 0;
};
// Watches the long runs counted from now on (null: none).
void WatchLongRuns(BlockWatcher* w);

// How a long run is shared out: segments of segment_chunks chunks; a helper thread takes
// segments too; with `ahead`, every segment after the first is counted from a guess and the
// segments are joined only once all are taken, as when a helper runs far ahead (tests).
struct CountOrder {
    std::int64_t segment_chunks = 16;
    bool helper = true;
    bool ahead = false;
};
// The order long runs are counted in (CountInSegmentsForTest changes it).
const CountOrder& CurrentCountOrder();

// Counts blocks [k, end) (whole blocks, k valid up to its entry before) in the given order,
// stopping once the table reaches line l_line (-1: count them all). Reports progress through rn
// as blocks [progress_first, ...) of the notice's total. 0, VIEW_STOPPED or VIEW_ABORT; the
// table's valid entries are a prefix however it ends, and no helper runs once it returns.
int CountLongRun(VIEW_INFO* fi, std::int64_t k, std::int64_t end, std::int64_t l_line,
                 std::int64_t progress_first, ReadingNotice* rn, const CountOrder& order);
