// Block buffer and line index of the viewer: blocks of the file in LRU buffers, line scanning.
#pragma once
#include <cstdint>
#include "lister/linescan.h"
#include "lister/lister.h"

// What the block buffer tells the screen while it reads; the viewer's status line implements it
// (viewstatus.h). The block buffer itself draws nothing and reads no keys.
struct ReadObserver {
    // Blocks of the file are being read: `done` bytes of the `total` that the work needs (total
    // -1 for a single block). With may_stop, returns true when the user asked to stop.
    virtual bool Reading(std::int64_t done, std::int64_t total, bool may_stop) = 0;
    // The reading notice goes: the bottom line gets back what it showed.
    virtual void Finish() = 0;
    // Piped input has brought `got` bytes so far; with `ask`, the user may be asked whether to
    // stop (true: stop and keep what came).
    virtual bool Piped(std::int64_t got, bool ask) = 0;

protected:
    ~ReadObserver() = default;
};

inline int LonelyOf(const FILE_BLK& e) { return e.ends_cr ? LONELY_CR : e.ends_lf ? LONELY_LF : LONELY_NONE; }
// The block's last line runs on into the next block (or its line end may pair with the next byte).
inline bool Continues(const FILE_BLK& e) { return e.tail_len != 0 || e.ends_cr || e.ends_lf; }

// ScanLine with the view's options. Empty data is a fault of the caller: a fatal report that names
// the view's top line.
int ScanForLine(const VIEW_INFO* fi, const unsigned char* data, std::int64_t datalen, std::int64_t more,
                int start_col, int used, int lonely, unsigned char* dest, int* col, int* code);

// Keeps max_width within 1..1000, tab_size within 0..16 and strip_bit8 at 0 or 1; called before
// the options are used for scanning.
void ClampOptions(VIEW_INFO* fi);

// Sizes the blocks from l_len and l_blk_limit and makes the block table, n_buffers buffers
// (one for a file held whole) and dirty_col. base_blk_size is the block size of a large file;
// tests pass small sizes.
// 0, or VIEW_RC_NO_MEMORY when the block table cannot be reserved (nothing is then made).
int AllocBlocks(VIEW_INFO* fi, int n_buffers, std::int64_t base_blk_size = BLK_SIZE_DEFAULT);

// The data has grown to new_len bytes (appended to; what was there is unchanged, so every line
// keeps its number and every position its byte). Blocks of a large file keep their size: the
// table grows and the old last block is read and scanned again. Data held as one block is
// laid out again for its new length (with n_buffers, base_blk_size as AllocBlocks takes them).
// The line count is unknown again until the end is scanned. 0, or VIEW_RC_NO_MEMORY when the
// table cannot grow (the view keeps its old length).
int GrowData(VIEW_INFO* fi, std::int64_t new_len, int n_buffers,
             std::int64_t base_blk_size = BLK_SIZE_DEFAULT);

// Releases what AllocBlocks made, and the search buffers when present.
void FreeBlocks(VIEW_INFO* fi);

// Reads standard input (fi->file.fh) whole into the single buffer, telling fi->file.reader how far it
// came. 0, or VIEW_ABORT when the read failed; *cut (may be null) gets why reading ended before
// the end of the input ("stopped", "out of memory"), or null.
// Reads up to n bytes at pos, fewer only where the file ends: the bytes read, or -1 on an error.
std::int64_t ReadUpTo(int fd, unsigned char* buf, std::int64_t n, std::int64_t pos);
// Reads exactly n bytes at pos; false on a short read or an error.
bool ReadAt(int fd, unsigned char* buf, std::int64_t n, std::int64_t pos);
// head_len bytes at head (at most 512 KiB) were read before and come first.
[[nodiscard]] int ReadStdin(VIEW_INFO* fi, const char** cut = nullptr, const unsigned char* head = nullptr,
                            std::int64_t head_len = 0);

// Makes block n present and scanned. 0 or VIEW_ABORT.
[[nodiscard]] int LoadBlk(VIEW_INFO* fi, std::int64_t blk_num, int silent);

// Finds the buffer of line l_line (blk_num -1) or of block blk_num (l_line -1).
// 0; 1 when the line lies beyond the end (the last line's block is given); or VIEW_ABORT.
[[nodiscard]] int FindBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num, int silent,
                          BLK_BUFFER** bb);

// Scans the index on, with the reading notice and its progress, until line l_line (blk_num -1;
// the end when it lies beyond) or block blk_num (l_line -1) is indexed. 0, VIEW_STOPPED when the
// user stopped it (ESC; the view stays where it was), or VIEW_ABORT.
[[nodiscard]] int ScanAhead(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num);

// The line holding the byte at file offset pos (0 <= pos < l_len) into *line, indexing up to it
// as ScanAhead does. 0, VIEW_STOPPED (*line unchanged) or VIEW_ABORT.
[[nodiscard]] int ScanToLineOf(VIEW_INFO* fi, std::int64_t pos, std::int64_t* line);

// Tests: long runs of blocks are counted on this thread alone, in segments of `chunks` chunks of
// 32 blocks, each after the first counted from a guess, all joined once counted, as when a
// second thread runs far ahead; 0 goes back to the normal counting.
void CountInSegmentsForTest(int chunks);

// The table entry of a block of datalen bytes (readable SCAN_SLACK bytes further, the first
// `more` of them the next block's) given the entry of the block before (null for the first):
// what scanning the block in the block buffer makes of it.
FILE_BLK CountBlockEntry(const ScanOpts& o, const unsigned char* data, std::int64_t datalen,
                         std::int64_t more, const FILE_BLK* prev);

// The buffer of block blk_num for the byte layouts: its data, indexed when the index reaches
// near it, else read directly without indexing the blocks before it. 0 or VIEW_ABORT.
[[nodiscard]] int FindDataBlk(VIEW_INFO* fi, std::int64_t blk_num, BLK_BUFFER** bb);
// The buffer has been indexed with the current table (its lines are known).
bool BlkIndexed(const VIEW_INFO* fi, const BLK_BUFFER* bb);

// Block and offset where line l_line starts. 0, 1 (beyond the end: the last line), VIEW_ABORT.
[[nodiscard]] int GetBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t* blk_num, std::int64_t* offset);

// Offset in bb where line l_line (within the buffer's range) starts.
std::int64_t LineToPos(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t l_line);

// The line holding byte `pos` of bb, the byte's display column, its offset within the line and
// its absolute position; each output may be null.
void PosToLine(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t pos, std::int64_t* l_line, int* printcol,
               int* line_off, std::int64_t* abs_pos);

// Copies line l_line (joined across a block boundary) into dest (LINE_BUF_SIZE bytes at least).
// *len gets its bytes, *col the column reached, *abs_pos its position; each may be null. Silent.
// 0, 1 (beyond the end), or VIEW_ABORT.
[[nodiscard]] int GetLine(VIEW_INFO* fi, unsigned char* dest, std::int64_t l_line, int* len, int* col,
                          std::int64_t* abs_pos);

// Absolute position of the first byte shown: the top line's start, or l_hex_pos (the last line's
// start when the top lies beyond the end). 0 or VIEW_ABORT.
[[nodiscard]] int FirstShownPos(VIEW_INFO* fi, std::int64_t* pos);

// After an option that changes line breaking: forgets the index and puts the top of the view
// back at the byte (blk_num, offset), as FirstShownPos gave it. 0, VIEW_ABORT, or VIEW_STOPPED
// when ESC stopped the scan (the top is then the last line counted).
[[nodiscard]] int Reindex(VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset);

// Absolute position of an offset in a buffer.
inline std::int64_t BlkPos(const VIEW_INFO* fi, const BLK_BUFFER* bb, std::int64_t offset) {
    return bb->blk_num * fi->file.blk_size + offset;
}

// Walks the lines of the data in order from a given line, each joined across block boundaries:
// the one way the renderer, the marks and the searches read successive lines.
class LineIter {
public:
    LineIter(VIEW_INFO* fi, bool silent) : fi_(fi), silent_(silent) {}
    // Starts at line `line`. 0, 1 (beyond the end), or VIEW_ABORT.
    [[nodiscard]] int Seek(std::int64_t line);
    // Starts at line `line`, which the caller knows starts at byte `off` of block `blk`.
    void SeekAt(std::int64_t line, std::int64_t blk, std::int64_t off) {
        line_ = line;
        blk_ = blk;
        off_ = off;
    }
    // The next line: its bytes into dest (LINE_BUF_SIZE bytes; may be null), their number in
    // *len, its absolute position in *pos and the column it reaches in *col (each may be null).
    // 0, 1 (no more lines), or VIEW_ABORT.
    [[nodiscard]] int Next(unsigned char* dest, int* len, std::int64_t* pos, int* col = nullptr);
    // The number of the line Next gives next.
    std::int64_t Line() const { return line_; }
    // Block and offset of that line's first byte.
    std::int64_t Block() const { return blk_; }
    std::int64_t Offset() const { return off_; }

private:
    VIEW_INFO* fi_;
    bool silent_;
    std::int64_t line_ = 0;
    std::int64_t blk_ = 0;   // block and offset of that line's first byte
    std::int64_t off_ = 0;
};
