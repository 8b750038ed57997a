// Block buffer and line index of the viewer: blocks of the file in LRU buffers, line scanning.
#pragma once
#include <cstdint>
#include "lister/lister.h"

// Lonely line-end states: what the previous data ended with.
inline constexpr int LONELY_NONE = 0;
inline constexpr int LONELY_CR = 1;
inline constexpr int LONELY_LF = 2;

// Codes of ScanForLine: how the scanned line ended.
inline constexpr int SCAN_LINE_DONE = 0;    // line end taken, or broken at max_width
inline constexpr int SCAN_UNFINISHED = 1;   // data ran out inside the line
inline constexpr int SCAN_ENDS_CR = 2;      // data ended with a CR whose LF may follow
inline constexpr int SCAN_ENDS_LF = 3;      // data ended with an LF whose CR may follow

// Keeps max_width within 1..1000, tab_size within 0..16 and Disp_Width within the bottom-line
// save; called before the options are used for scanning.
void ClampOptions(VIEW_INFO* fi);

// Sizes the blocks from l_len and l_blk_limit and makes the block table, n_buffers buffers
// (one for a file held whole) and dirty_col. base_blk_size is the block size of a large file;
// tests pass small sizes.
void AllocBlocks(VIEW_INFO* fi, int n_buffers, std::int64_t base_blk_size = BLK_SIZE_DEFAULT);

// Releases what AllocBlocks made, and the search buffers when present.
void FreeBlocks(VIEW_INFO* fi);

// Reads standard input (fi->fh) whole into the single buffer, with the spinner on the bottom
// line. 0, or VIEW_ABORT when the read failed.
int ReadStdin(VIEW_INFO* fi);

// Scans one line of data[0..datalen) from column start_col in lonely state `lonely`; copies the
// bytes taken (bit 7 cleared with strip_bit8) to dest when given. Returns the bytes taken;
// *col gets the column reached and *code one of the SCAN_ codes.
int ScanForLine(const VIEW_INFO* fi, const unsigned char* data, std::int64_t datalen, int start_col,
                int lonely, unsigned char* dest, int* col, int* code);

// Makes block n present and scanned. 0 or VIEW_ABORT.
int LoadBlk(VIEW_INFO* fi, std::int64_t blk_num, int silent);

// Finds the buffer of line l_line (blk_num -1) or of block blk_num (l_line -1).
// 0; 1 when the line lies beyond the end (the last line's block is given); or VIEW_ABORT.
int FindBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t blk_num, int silent, BLK_BUFFER** bb);

// Block and offset where line l_line starts. 0, 1 (beyond the end: the last line), VIEW_ABORT.
int GetBlk(VIEW_INFO* fi, std::int64_t l_line, std::int64_t* blk_num, std::int64_t* offset);

// Offset in bb where line l_line (within the buffer's range) starts.
std::int64_t LineToPos(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t l_line);

// The line holding byte `pos` of bb, the byte's display column, its offset within the line and
// its absolute position; each output may be null.
void PosToLine(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t pos, std::int64_t* l_line, int* printcol,
               int* line_off, std::int64_t* abs_pos);

// Copies line l_line (joined across a block boundary) into dest (LINE_BUF_SIZE bytes at least).
// *len gets its bytes, *col the column reached, *abs_pos its position; each may be null. Silent.
// 0, 1 (beyond the end), or VIEW_ABORT.
int GetLine(VIEW_INFO* fi, unsigned char* dest, std::int64_t l_line, int* len, int* col,
            std::int64_t* abs_pos);

// Block and offset of the top of the view (the top line's start, or l_hex_pos). 0 or VIEW_ABORT.
int SaveTopPos(VIEW_INFO* fi, std::int64_t* blk_num, std::int64_t* offset);

// After an option that changes line breaking: forgets the index and puts the top of the view
// back at the byte (blk_num, offset). 0 or VIEW_ABORT.
int Reindex(VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset);

// Absolute position of an offset in a buffer.
inline std::int64_t BlkPos(const VIEW_INFO* fi, const BLK_BUFFER* bb, std::int64_t offset) {
    return bb->blk_num * fi->blk_size + offset;
}
