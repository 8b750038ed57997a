// The viewer's records: settings (INST_DATA), the view instance (VIEW_INFO) and the block buffers.
#pragma once
#include <cstdint>
#include <ctime>

#include "lister/textview.h"

struct HIST;           // history list of the common services
struct ReadObserver;   // told about long reads (manip.h)
struct ZView;          // compressed data viewed as its text (zview.h)
struct ViewFilter;     // the lines shown by the filter (filter.h)
class PipeStore;       // piped input held as it arrives (pipespill.h)
struct LiveState;      // data read as it arrives, growth and follow mode (liveview.h)

// Layouts of a view.
inline constexpr int MODE_TEXT = 86;
inline constexpr int MODE_HEX = 87;   // hex (16 bytes a row) and dump (64) differ by hex_num

// Kinds of search pattern and directions.
inline constexpr int SEARCH_NONE = 20;
inline constexpr int SEARCH_CASE = 21;
inline constexpr int SEARCH_NOCASE = 22;
inline constexpr int SEARCH_REGEXP = 23;
inline constexpr int SEARCH_FORWARDS = 99;
inline constexpr int SEARCH_BACKWARDS = 100;

inline constexpr int SIDEWAYS_STEP = 10;        // horizontal scroll step, in columns
inline constexpr int SEARCH_STR_MAX = 255;      // longest search pattern, in bytes
inline constexpr int SEARCH_FIELD_WIDTH = 40;   // columns of the text and expression prompts' field
inline constexpr int HEX_BYTES_MAX = 40;        // longest hex search pattern, in bytes
inline constexpr int N_BOOKMARKS = 10;

// The user stopped a long scan: the view stays where it was. Never leaves the viewer.
inline constexpr int VIEW_STOPPED = 0x7FFFFFFD;

// A line number past any file: End and search set l_top_start to it and let the clamp
// land on the last screenful (64-bit line numbers, so 0x7FFFFFFF would not do).
inline constexpr std::int64_t LINE_PAST_END = INT64_MAX;

// Block buffer sizes.
inline constexpr std::int64_t BLK_SIZE_DEFAULT = 8192;     // bytes per block of a large file
inline constexpr std::int64_t BLK_LIMIT_DEFAULT = 65536;   // files up to this are one block
inline constexpr int BLK_BUFFERS_VIEW = 8;                 // buffers for TEXTVIEW
inline constexpr int BLK_BUFFERS_QUICK = 2;                // buffers for TEXTVIEWQUICK
inline constexpr int CACHE_STEP = 128;                     // bytes per line-start cache entry
inline constexpr int LINE_BUF_SIZE = 4096;                 // room for one display line (4 bytes a column)

// Limits applied to the display options before use (the configuration file is not trusted).
inline constexpr int MAX_WIDTH_MIN = 1;
inline constexpr int MAX_WIDTH_MAX = 1000;
inline constexpr int TAB_SIZE_MAX = 16;
inline constexpr int STATUS_SAVE_MAX = 512;   // columns of the bottom line saved around "* Reading *"

// Regular-expression search buffers.
inline constexpr int REGBUF_LINES = 50;
inline constexpr int REGBUF_SIZE = 16384;

// The display options: what the line scanner and the renderers read.
struct VIEW_OPTS {
    int tab_size;
    int strip_bit8;
    int show_crlf;
    int ctrl_blank;
    int lineno_width;
    int max_width;
    int wrap;   // 1: lines break at the screen's width, also after a resize (not stored)
};

// The search pattern: kind, text and direction (handed on from view to view).
struct SEARCH_PATTERN {
    int search_type;
    char search_str[SEARCH_STR_MAX + 1];
    int search_len;
    int search_dir;
    int regexp_len;
};

// The viewer's history lists (owned by the library, shared by its records).
struct VIEW_HISTS {
    HIST* search_hst_txt;
    HIST* search_hst_hex;
    HIST* search_hst_val;
    HIST* goto_hst;
    HIST* hstWriteMarked;
    bool operator==(const VIEW_HISTS&) const = default;
};

// Settings one view hands on to the next, and the saved defaults.
struct INST_DATA {
    VIEW_HISTS hists;
    VIEW_OPTS opts;
    SEARCH_PATTERN pat;
};

// What the scan of one block learnt about its end; one entry per block of the file (16 bytes).
struct FILE_BLK {
    std::int64_t l_last_line;      // last line starting in the block, or the line running through it
    std::int32_t tail_len;         // bytes in this block of a last line that does not end here
    std::int16_t tail_col;         // display column reached at the end of that line
    std::uint8_t ends_cr : 1;      // last byte is a CR whose LF partner may start the next block
    std::uint8_t ends_lf : 1;      // last byte is such an LF
    std::uint8_t valid : 1;        // filled by a scan with the current options
    std::uint8_t spill : 2;        // bytes of the next block that finish this block's last character
    std::uint8_t spill_cols : 2;   // columns of that character
};
static_assert(sizeof(FILE_BLK) == 16, "the block table costs 16 bytes per block");

// One block in memory.
struct BLK_BUFFER {
    std::int64_t blk_num;        // block held, -1 when free
    std::int64_t l_first_line;   // first line starting in the block
    std::int64_t l_last_line;    // last line starting in the block
    std::int64_t head_len;       // bytes at the start finishing the previous block's last line
    std::int64_t tail_len;
    std::int64_t tail_col;
    std::int64_t datalen;         // bytes held
    std::int64_t ext;             // bytes after them that start the next block (a character may cross)
    std::int64_t* l_cache_line;   // cache_max line numbers of cached line starts
    std::int64_t* cache_pos;      // their offsets in the block
    int cache_max;
    int cache_num;
    int cache_ready;           // the cache has been filled since the block was scanned
    std::int64_t cache_step;   // bytes per cache entry (grows with standard input)
    std::int64_t last_use;     // usage clock at last use
    unsigned char* data;       // the block's bytes as in the file
    std::int64_t mapped;       // size of data's own mapping (standard input), 0: allocated
    int scanned;   // the data has been scanned into lines (the byte layouts read blocks unscanned)
};

struct FILE_BUFFER {
    BLK_BUFFER* blk_buffers;
    int n_blk_buffers;
};

// The data and its line index.
struct VIEW_FILE {
    int fh;                     // file descriptor of the file or of standard input
    std::int64_t l_len;         // bytes of data
    std::int64_t l_blk_limit;   // a file no longer than this is one block
    int in_stdin;
    char* name;               // own copy of the name, or "<STDIN>"
    struct tm file_time;      // last write (local), or the start of the view for stdin
    std::int64_t l_n_lines;   // lines, -1 until the end has been scanned
    std::int64_t blk_size;    // bytes per block
    FILE_BLK* file_blks;      // n_file_blks entries
    std::int64_t n_file_blks;
    FILE_BUFFER* file_buffer;
    std::int64_t usage_clock;   // block usage clock
    std::int64_t l_blk_reads;   // blocks read from the file so far (diagnostics, benchmarks)
    ReadObserver* reader;       // shows reading on the screen, null to read silently
    ZView* zview;               // compressed data read as its text, null for other data
    PipeStore* pipe;            // piped input read as it arrives (it holds the bytes), null for other data
    LiveState* live;            // reading as data arrives and follow mode, null when neither runs
    std::int64_t l_reach;       // end of the furthest block read for the view (how far it has looked)
};

// Standard input (or a file without a size) read whole into one block, the way the block buffer
// holds no other data.
inline bool HeldWhole(const VIEW_FILE& f) { return f.in_stdin && f.pipe == nullptr; }

// What the screen shows and where.
struct VIEWPORT {
    int mode;                   // MODE_TEXT or MODE_HEX
    std::int64_t l_top_start;   // line in the top text row (-1 in the byte layouts: not known yet)
    int left_start;             // first column shown, a multiple of SIDEWAYS_STEP
    std::int64_t l_hex_pos;     // first byte of the top byte row, a multiple of hex_num
    int hex_num;                // bytes per byte row: 16 hex, 64 dump
    int Disp_Start_Row;
    int Disp_Width;
    int Disp_Height;
    int Status_Row;
    int* dirty_col;           // Disp_Height entries: column after the last cell written
    std::time_t msg_expiry;   // when a message may give way to the banner, 0 for none
    int quick_mode;
    int quick_t, quick_r, quick_l, quick_b;
};

// The current match and the regular-expression buffers.
struct SEARCH_STATE {
    std::int64_t l_search_line;       // line of the current match, -1 for none
    std::int64_t l_search_pos;        // position of its first byte, -1 for none
    int search_pos;                   // offset of the match within its line
    std::int64_t* iRegBufLineStart;   // regular-expression line table, none at first
    int iRegBufLineMax;               // its capacity (REGBUF_LINES)
    char* cRegBuf;                    // regular-expression text buffer, none at first
    int iRegBufMax;                   // its capacity (REGBUF_SIZE)
    int open_search;                  // SEARCH_CASE or SEARCH_REGEXP: run once the view is drawn
};

// Marked text and bookmarks.
struct VIEW_MARKS {
    std::int64_t lMarkStart;               // first marked position, -1 for none
    std::int64_t lMarkEnd;                 // position after the marked text, -1 for none
    std::int64_t bookmarks[N_BOOKMARKS];   // -1 for unset
};

// The view instance: built when a view opens, released before the entry point returns.
struct VIEW_INFO {
    VIEW_FILE file;
    VIEW_OPTS opts;
    VIEWPORT port;
    SEARCH_PATTERN pat;
    SEARCH_STATE search;
    VIEW_MARKS marks;
    VIEW_HISTS hists;
    ViewFilter* filter;   // null: every line is shown
};
