// Line scanner and indexer of the viewer: pure functions over bytes, with their SIMD paths.
//
// Lines are display lines: they end at CR, LF, CR LF or LF CR, or are broken where the display
// width reaches max_width. Nothing here knows about blocks, buffers or the screen.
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

// Bytes a buffer must keep readable after its data: the indexer reads whole 64-byte words.
inline constexpr std::int64_t SCAN_SLACK = 64;

// Bytes that may follow data so that a UTF-8 character crossing its end can be read whole.
inline constexpr int SCAN_MORE_MAX = 3;

// A display line takes at most this many bytes per column of max_width (before its line end):
// zero-width characters would otherwise make a line of any length.
inline constexpr int LINE_BYTES_PER_COL = 4;

// Column after a TAB at column col: the next multiple of tab_size (tab_size > 0). The scanner,
// the text renderer and the search's column placement all expand tabs with it.
inline int TabStop(int col, int tab_size) {
    return (tab_size & (tab_size - 1)) == 0 ? (col | (tab_size - 1)) + 1 : (col / tab_size + 1) * tab_size;
}

// The options the scanner needs, taken once per scan of many lines.
struct ScanOpts {
    int max_width;
    int tab_size;
    unsigned char mask;   // 0x7F with strip_bit8, else 0xFF
    bool utf8;            // UTF-8 text: characters take their display width and are never split
    int byte_cap;         // bytes a line may take before its line end
    bool sgr = false;     // SGR sequences (ESC [ ... m) take no columns: they are drawn as colours
};
ScanOpts OptsOf(const VIEW_OPTS& v);
// The setting viewer.sgr_colors (yew.conf, on unless set to no): SGR sequences in text are drawn
// as colours and take no columns; off, their bytes show as glyphs.
bool ViewSgrColours();

// One line of p[0..n), n > 0, from column col, the line having taken `used` bytes before p, with
// no lonely line end. A UTF-8 character that starts before n is read whole from the `more`
// readable bytes after it (the next data's first bytes), so the bytes taken may exceed n. A
// character wider than the room left starts the next line (unless the line is at column 0).
// Returns the bytes taken; *col_out the column reached; *code a SCAN_ code. Copies nothing.
int ScanCore(const ScanOpts& o, const unsigned char* p, std::int64_t n, std::int64_t more, int col, int used,
             int* col_out, int* code);

// Scans one line of data[0..datalen), datalen > 0 (and `more` bytes after it, as ScanCore) from
// column start_col after `used` bytes of the line, in lonely state `lonely`; copies the bytes taken
// (bit 7 cleared with strip_bit8) to dest when given. Returns the bytes taken; *col gets the
// column reached and *code one of the SCAN_ codes.
int ScanLine(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
             int start_col, int used, int lonely, unsigned char* dest, int* col, int* code);

// The start of the line after the one that starts at data[pos] (pos < datalen), the lines split as
// IndexLines splits them (`more` bytes readable after datalen as there); -1 when that line does
// not end inside the data (it runs on, or its line end may pair with the next data's first byte).
std::int64_t NextLineStart(const ScanOpts& o, const unsigned char* data, std::int64_t pos,
                           std::int64_t datalen, std::int64_t more);

// Where the character holding byte pos of p starts, not before `from` (p readable up to avail).
std::int64_t CharStart(const ScanOpts& o, const unsigned char* p, std::int64_t from, std::int64_t pos,
                       std::int64_t avail);
// Bytes that a UTF-8 character at the end of p[0..n) lacks to be whole, by its first byte (0 to 3).
std::int64_t CharMissing(const unsigned char* p, std::int64_t n);
// Display columns of the character of n bytes at p.
int CharCols(const ScanOpts& o, const unsigned char* p, std::int64_t n);

// Line starts found by IndexLines: counted, the last one kept, and, when a cache is given, one
// recorded in it whenever a start lies at or beyond the next step of cache_step bytes.
struct LineStarts {
    std::int64_t* cache_line = nullptr;   // line numbers of recorded starts; null: only count
    std::int64_t* cache_pos = nullptr;    // their offsets
    int cache_max = 0;
    int cache_num = 0;
    std::int64_t cache_step = 1;
    std::int64_t first_line = 0;   // line number of the first start found
    std::int64_t count = 0;
    std::int64_t last = -1;
    std::int64_t next_cache = 0;

    bool WithCache() const { return cache_line != nullptr; }
    void Record(std::int64_t line_index, std::int64_t off);
    inline __attribute__((always_inline)) void Add(std::int64_t off) {
        if (cache_line != nullptr && off >= next_cache) Record(count, off);
        last = off;
        count++;
    }
};

// Splits data[from..datalen) into lines exactly as repeated ScanForLine calls from column 0
// would; data must be readable SCAN_SLACK bytes beyond datalen, of which the first `more` are the
// next data's. Returns where the last line stopped: datalen, or beyond it when its last
// character crosses the end. *col and *code describe the last line as ScanForLine's last call
// would (*col is the column after that character).
std::int64_t IndexLines(const ScanOpts& o, const unsigned char* data, std::int64_t from, std::int64_t datalen,
                        std::int64_t more, LineStarts* ls, int* col, int* code);
