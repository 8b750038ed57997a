// Block buffer tests: the line scanner, block sizing, block boundaries, reindexing, failures.
#include "lister/test_manip_support.h"

#include <cstring>
#include <thread>

#include "cons32/textcells.h"

namespace {

std::string Rep(char c, int n) { return std::string((size_t)n, c); }

// ---- ScanForLine ----------------------------------------------------------------------------

struct ScanCase {
    // One call of ScanForLine takes a start column, the pending lone line end, the width, the tab
    // size and the strip flag. It is expected to return taken (bytes consumed), col (the column
    // reached) and code (how the scan stopped).
    const char* what;
    std::string data;
    int start_col, lonely, max_width, tab_size, strip;
    int taken, col, code;
};

// Line-end bytes take no column, so "abc\r\ndef" takes 5 bytes and reaches column 3. A line end as
// the last byte gives SCAN_ENDS_CR or SCAN_ENDS_LF, since its partner may come with later data.
// With LONELY_CR or LONELY_LF only the matching partner is taken. Anything else ends the line with
// nothing taken. A tab from column 995 with size 16 reaches (995 / 16 + 1) x 16 = 1,008, past the
// width, and ends the line.
const ScanCase kScanCases[] = {
    {"LF ends a line", "abc\ndef", 0, 0, 1000, 4, 0, 4, 3, SCAN_LINE_DONE},
    {"CR LF is one line end", "abc\r\ndef", 0, 0, 1000, 4, 0, 5, 3, SCAN_LINE_DONE},
    {"LF CR is one line end", "abc\n\rdef", 0, 0, 1000, 4, 0, 5, 3, SCAN_LINE_DONE},
    {"CR CR is two line ends", "abc\r\rx", 0, 0, 1000, 4, 0, 4, 3, SCAN_LINE_DONE},
    {"LF LF is two line ends", "abc\n\nx", 0, 0, 1000, 4, 0, 4, 3, SCAN_LINE_DONE},
    {"CR at the end may pair later", "abc\r", 0, 0, 1000, 4, 0, 4, 3, SCAN_ENDS_CR},
    {"LF at the end may pair later", "abc\n", 0, 0, 1000, 4, 0, 4, 3, SCAN_ENDS_LF},
    {"data runs out", "abc", 0, 0, 1000, 4, 0, 3, 3, SCAN_UNFINISHED},
    {"lonely CR takes its LF", "\nabc", 0, LONELY_CR, 1000, 4, 0, 1, 0, SCAN_LINE_DONE},
    {"lonely CR leaves a CR", "\rabc", 0, LONELY_CR, 1000, 4, 0, 0, 0, SCAN_LINE_DONE},
    {"lonely LF takes its CR", "\rabc", 0, LONELY_LF, 1000, 4, 0, 1, 0, SCAN_LINE_DONE},
    {"lonely LF leaves an LF", "\nabc", 0, LONELY_LF, 1000, 4, 0, 0, 0, SCAN_LINE_DONE},
    {"lonely CR before text", "abc", 0, LONELY_CR, 1000, 4, 0, 0, 0, SCAN_LINE_DONE},
    {"broken at the width", "abcdefg", 0, 0, 5, 4, 0, 5, 5, SCAN_LINE_DONE},
    {"line end after a full width stays", "abcde\n", 0, 0, 5, 4, 0, 5, 5, SCAN_LINE_DONE},
    {"width counts from the start column", "abcdefg", 3, 0, 5, 4, 0, 2, 5, SCAN_LINE_DONE},
    {"tab to the next stop", "\tx\ny", 0, 0, 1000, 4, 0, 3, 5, SCAN_LINE_DONE},
    {"tab from a start column", "\t", 3, 0, 1000, 4, 0, 1, 4, SCAN_UNFINISHED},
    {"tab on a stop goes a whole step", "\t", 4, 0, 1000, 4, 0, 1, 8, SCAN_UNFINISHED},
    {"tab size 0 is one column", "\tx\ny", 0, 0, 1000, 0, 0, 3, 2, SCAN_LINE_DONE},
    {"tab at column 995 passes the width", "\tabc", 995, 0, 1000, 16, 0, 1, 1008, SCAN_LINE_DONE},
    {"2,500 bytes break at 1,000", Rep('x', 2500), 0, 0, 1000, 4, 0, 1000, 1000, SCAN_LINE_DONE},
    {"long run then CR LF", Rep('a', 37) + "\r\nz", 0, 0, 1000, 4, 0, 39, 37, SCAN_LINE_DONE},
    {"tab after a long run", Rep('a', 33) + "\tb", 0, 0, 1000, 8, 0, 35, 41, SCAN_UNFINISHED},
    {"bit 7 kept: 0x8A is text", "ab\x8a", 0, 0, 1000, 4, 0, 3, 3, SCAN_UNFINISHED},
    {"bit 7 stripped: 0x8A is LF", "ab\x8a", 0, 0, 1000, 4, 1, 3, 2, SCAN_ENDS_LF},
    {"bit 7 stripped: 0x8D 0x8A pair",
     "\x8d\x8a"
     "c",
     0, 0, 1000, 4, 1, 2, 0, SCAN_LINE_DONE},
    {"bit 7 stripped: 0x89 is a tab", Rep('q', 20) + "\x89z", 0, 0, 1000, 8, 1, 22, 25, SCAN_UNFINISHED},
    {"stripped lonely partner", "\x8a", 0, LONELY_CR, 1000, 4, 1, 1, 0, SCAN_LINE_DONE},
    {"width 1", "ab", 0, 0, 1, 4, 0, 1, 1, SCAN_LINE_DONE},
};

// Each case runs once counting only and once copying into dest. Both runs must agree, and the copy
// must hold exactly the taken bytes, masked to 7 bits when stripping.
TEST(ManipScan, CasesWithAndWithoutCopy) {
    for (const ScanCase& c : kScanCases) {
        SCOPED_TRACE(c.what);
        VIEW_INFO vi{};
        vi.opts.max_width = c.max_width;
        vi.opts.tab_size = c.tab_size;
        vi.opts.strip_bit8 = c.strip;
        const auto* p = reinterpret_cast<const unsigned char*>(c.data.data());
        // Outputs start at -1, so any output the scanner leaves unset fails the check.
        int col = -1, code = -1;
        int taken = ScanForLine(&vi, p, (std::int64_t)c.data.size(), 0, c.start_col, 0, c.lonely, nullptr,
                                &col, &code);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(code, c.code);

        // 2,600 bytes hold the largest take: 1,000 bytes, from the 2,500-byte case. 0xEE marks
        // bytes that were not written.
        unsigned char dest[2600];
        std::memset(dest, 0xEE, sizeof dest);
        int col2 = -1, code2 = -1;
        int taken2 = ScanForLine(&vi, p, (std::int64_t)c.data.size(), 0, c.start_col, 0, c.lonely, dest,
                                 &col2, &code2);
        EXPECT_EQ(taken2, c.taken);
        EXPECT_EQ(col2, c.col);
        EXPECT_EQ(code2, c.code);
        for (int i = 0; i < taken2; i++)
            EXPECT_EQ(dest[i], (unsigned char)(p[i] & (c.strip ? 0x7F : 0xFF))) << "byte " << i;
        EXPECT_EQ(dest[taken2], 0xEE) << "nothing copied beyond the bytes taken";
    }
}

// UTF-8 lines: `data` holds the line's bytes, then `more` bytes of the data after it.
struct Utf8ScanCase {
    const char* what;
    std::string data;
    int more, start_col, used, max_width, tab_size;
    int taken, col, code;
};

// The byte limit is 4 x max_width, so width 2 gives 8. An e and three two-byte marks take 7 bytes;
// a fourth mark would make 9, so the line ends at column 1. With used 5, the first mark reaches 7
// and the second would reach 9. From column 6 with width 8, one wide character reaches 8 and the
// next does not fit. A character crossing n is taken whole, so taken may exceed n by up to more.
const Utf8ScanCase kUtf8ScanCases[] = {
    {"é is one column", "caf\xC3\xA9!", 0, 0, 0, 1000, 4, 6, 5, SCAN_UNFINISHED},
    {"a wide character at the last column starts the next line", "abcd\xE6\x97\xA5", 0, 0, 0, 5, 4, 4, 4,
     SCAN_LINE_DONE},
    {"a wide character that just fits", "abc\xE6\x97\xA5x", 0, 0, 0, 5, 4, 6, 5, SCAN_LINE_DONE},
    {"a wide character at column 0 always goes", "\xE6\x97\xA5", 0, 0, 0, 1, 4, 3, 2, SCAN_LINE_DONE},
    {"a combining mark takes no column", "e\xCC\x81x", 0, 0, 0, 2, 4, 4, 2, SCAN_LINE_DONE},
    {"emoji are two columns", "\xF0\x9F\x8E\x89.", 0, 0, 0, 1000, 4, 5, 3, SCAN_UNFINISHED},
    {"invalid and cut bytes are one column each",
     "\xFF\xE6\x97"
     "a",
     0, 0, 0, 1000, 4, 4, 4, SCAN_UNFINISHED},
    {"a C1 control shows as its two bytes", "\xC2\x85", 0, 0, 0, 1000, 4, 2, 2, SCAN_UNFINISHED},
    {"a character crossing the end is read whole", "ab\xE6\x97\xA5", 2, 0, 0, 1000, 4, 5, 4, SCAN_UNFINISHED},
    {"a crossing character that does not fit stays", "ab\xE6\x97\xA5", 2, 0, 0, 3, 4, 2, 2, SCAN_LINE_DONE},
    {"columns count on from the start column", "\xE6\x97\xA5\xE6\x97\xA5", 0, 6, 9, 8, 4, 3, 8,
     SCAN_LINE_DONE},
    {"tab stops count columns, not bytes", "\xC3\xA9\tx", 0, 0, 0, 1000, 4, 4, 5, SCAN_UNFINISHED},
    {"at most 4 bytes a column", "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81x", 0, 0, 0, 2, 4, 7, 1, SCAN_LINE_DONE},
    {"the bytes before count against the limit", "\xCC\x81\xCC\x81x", 0, 1, 5, 2, 4, 2, 1, SCAN_LINE_DONE},
    {"the line end may follow a full line", "e\xCC\x81\xCC\x81\xCC\x81\nx", 0, 0, 0, 2, 4, 8, 1,
     SCAN_LINE_DONE},
};

TEST(ManipScan, Utf8CharactersTakeTheirColumns) {
    // The UTF-8 switch is shared state. It is turned on for the cases and restored at the end, so
    // later tests find it as it was.
    const bool was = TextUtf8();
    TextSetUtf8(true);
    for (const Utf8ScanCase& c : kUtf8ScanCases) {
        SCOPED_TRACE(c.what);
        VIEW_INFO vi{};
        vi.opts.max_width = c.max_width;
        vi.opts.tab_size = c.tab_size;
        const auto* p = reinterpret_cast<const unsigned char*>(c.data.data());
        // n stops short of the last `more` bytes, which stay readable beyond it.
        const std::int64_t n = (std::int64_t)c.data.size() - c.more;
        unsigned char dest[64];
        std::memset(dest, 0xEE, sizeof dest);
        int col = -1, code = -1;
        int taken = ScanForLine(&vi, p, n, c.more, c.start_col, c.used, LONELY_NONE, dest, &col, &code);
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(code, c.code);
        // The copy holds the taken bytes unmasked, including any taken past n.
        EXPECT_EQ(std::string((char*)dest, (size_t)taken), c.data.substr(0, (size_t)taken));
    }
    // With YEW_CHARSET=cp437 every byte is one column.
    TextSetUtf8(false);
    VIEW_INFO vi{};
    vi.opts.max_width = 1000;
    vi.opts.tab_size = 4;
    int col = -1, code = -1;
    // With UTF-8 off, the two bytes of é are two columns, so five bytes reach column 5.
    EXPECT_EQ(
        ScanForLine(&vi, (const unsigned char*)"caf\xC3\xA9", 5, 0, 0, 0, LONELY_NONE, nullptr, &col, &code),
        5);
    EXPECT_EQ(col, 5);
    TextSetUtf8(was);
}

// A scan of zero bytes does not give an empty result: the process exits with status 1, and the
// report names l_top_start. The death test checks both the status and the text.
TEST(ManipScanDeath, EmptyDataIsAFatalReport) {
    VIEW_INFO vi{};
    vi.opts.max_width = 1000;
    vi.port.l_top_start = 7;
    unsigned char b = 'x';
    int col, code;
    EXPECT_EXIT(ScanForLine(&vi, &b, 0, 0, 0, 0, 0, nullptr, &col, &code), ::testing::ExitedWithCode(1),
                "Datalen = 0 in ScanForLine\nl_top_start:7");
}

// ---- Block sizes ----------------------------------------------------------------------------

struct SizeCase {
    // A file length and the number of buffers asked for, with the block size, block count and
    // buffer count AllocBlocks should choose.
    std::int64_t l_len;
    int request;
    std::int64_t blk_size, n_blks;
    int n_bufs;
};

// In these cases a file up to 65,536 bytes is one block of whole KiB, at least 8,192: 10,000 gives
// 10,240, while 0 and 100 give 8,192. Beyond that, blocks are 8,192 bytes and the count rounds up,
// so 65,537 needs 9 and 100,000 needs 13. The buffer count is the request capped by the block
// count.
TEST(ManipAlloc, BlockSizesAndBufferCounts) {
    const SizeCase cases[] = {
        {65536, 8, 65536, 1, 1},
        {65537, 8, 8192, 9, 8},
        {10 * 1000, 8, 10 * 1024, 1, 1},
        {100, 8, 8192, 1, 1},
        {0, 8, 8192, 1, 1},
        {100000, 2, 8192, 13, 2},
        {10LL << 30, 8, 8192, 1310720, 8},   // 10 GiB: 64-bit block numbers
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.l_len);
        VIEW_INFO vi{};
        TestView::InitView(&vi, -1, c.l_len, TestView::Options{});
        AllocBlocks(&vi, c.request);
        EXPECT_EQ(vi.file.blk_size, c.blk_size);
        EXPECT_EQ(vi.file.n_file_blks, c.n_blks);
        ASSERT_EQ(vi.file.file_buffer->n_blk_buffers, c.n_bufs);
        // cache_max is blk_size / 128, which is 64 for a block of 8,192.
        EXPECT_EQ(vi.file.file_buffer->blk_buffers[0].cache_max, (int)(c.blk_size / 128));
        // A fresh buffer holds no block (-1), and the last table entry is not yet valid because
        // nothing has been scanned.
        EXPECT_EQ(vi.file.file_buffer->blk_buffers[0].blk_num, -1);
        EXPECT_EQ(vi.file.file_blks[c.n_blks - 1].valid, 0);
        // Every row's dirty column starts at the full width, so the first drawing covers whole
        // rows.
        for (int i = 0; i < vi.port.Disp_Height; i++) EXPECT_EQ(vi.port.dirty_col[i], vi.port.Disp_Width);
        FreeBlocks(&vi);
    }
}

// A width below 1 becomes 1 and one above 1,000 becomes 1,000. A negative tab size becomes 0 and
// one above 16 becomes 16, while 0 is kept.
TEST(ManipAlloc, OptionsFromTheConfigurationAreClamped) {
    const struct {
        int max_width, tab_size, want_width, want_tab;
    } cases[] = {
        {0, -3, 1, 0},
        {-50, 40, 1, 16},
        {5000, 8, 1000, 8},
        {80, 0, 80, 0},
    };
    for (const auto& c : cases) {
        TestView::Options o;
        o.max_width = c.max_width;
        o.tab_size = c.tab_size;
        TestView t("some text\n", o);
        EXPECT_EQ(t.vi.opts.max_width, c.want_width);
        EXPECT_EQ(t.vi.opts.tab_size, c.want_tab);
        std::int64_t blk, off;
        EXPECT_EQ(GetBlk(&t.vi, 0, &blk, &off), 0);   // scanning ends whatever was configured
    }
}

// ---- Block boundaries -----------------------------------------------------------------------

struct BoundaryCase {
    // Bookkeeping at the edge between blocks 0 and 1. tail_len and tail_col are the bytes and the
    // column of the line still open at the end of block 0. ends_cr and ends_lf flag a final CR or
    // LF there. head_len is how many bytes of block 1 finish that line.
    const char* what;
    std::string data;
    std::int64_t blk_size;
    // Entry of block 0 and buffer of block 1.
    std::int64_t last_line0;
    int tail_len0, tail_col0, ends_cr0, ends_lf0;
    std::int64_t head_len1, first_line1;
    std::int64_t n_lines;
};

// Blocks are 4 bytes. In "abc\r\ndef", block 0 ends on CR and block 1's leading LF is its partner,
// so head_len is 1 and there are 2 lines. In "abc\r\rdef", the second CR starts an empty line,
// giving 3. In "ab\tc\tx\n", block 0 ends at column 5 (a, b, a tab to 4, c).
const BoundaryCase kBoundaryCases[] = {
    {"CR | LF is one line end", "abc\r\ndef", 4, 0, 4, 3, 1, 0, 1, 1, 2},
    {"LF | CR is one line end", "abc\n\rdef", 4, 0, 4, 3, 0, 1, 1, 1, 2},
    {"CR | CR is two line ends", "abc\r\rdef", 4, 0, 4, 3, 1, 0, 0, 1, 3},
    {"LF | LF is two line ends", "abc\n\ndef", 4, 0, 4, 3, 0, 1, 0, 1, 3},
    {"CR | text", "abc\rdef", 4, 0, 4, 3, 1, 0, 0, 1, 2},
    {"CR LF | text", "ab\r\ndef", 4, 0, 0, 0, 0, 0, 0, 1, 2},
    {"line runs on", "abcdefgh\n", 4, 0, 4, 4, 0, 0, 4, 1, 1},
    {"line runs on and ends", "abcdef\nxy", 4, 0, 4, 4, 0, 0, 3, 1, 2},
    {"tab columns count on", "ab\tc\tx\n", 4, 0, 4, 5, 0, 0, 3, 1, 1},
};

TEST(ManipBoundary, LineEndPairsAcrossBlocks) {
    for (const BoundaryCase& c : kBoundaryCases) {
        SCOPED_TRACE(c.what);
        TestView::Options o;
        o.blk_size = c.blk_size;
        o.blk_limit = 0;
        o.tab_size = 4;
        TestView t(c.data, o);
        BLK_BUFFER* bb = nullptr;
        // With line -1, the block is chosen by its number.
        ASSERT_EQ(FindBlk(&t.vi, -1, 1, 1, &bb), 0);
        const FILE_BLK& e0 = t.vi.file.file_blks[0];
        EXPECT_EQ(e0.l_last_line, c.last_line0);
        EXPECT_EQ(e0.tail_len, c.tail_len0);
        EXPECT_EQ(e0.tail_col, c.tail_col0);
        EXPECT_EQ(e0.ends_cr, c.ends_cr0);
        EXPECT_EQ(e0.ends_lf, c.ends_lf0);
        EXPECT_EQ(bb->head_len, c.head_len1);
        EXPECT_EQ(bb->l_first_line, c.first_line1);
        // Scanning to LINE_PAST_END returns 1 and leaves the full line count.
        ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
        EXPECT_EQ(t.vi.file.l_n_lines, c.n_lines);

        // The first byte of block 1 when it finishes block 0's line.
        if (c.head_len1 > 0) {
            ASSERT_EQ(FindBlk(&t.vi, -1, 1, 1, &bb), 0);
            std::int64_t line;
            int col, off;
            std::int64_t abs;
            PosToLine(&t.vi, bb, 0, &line, &col, &off, &abs);
            EXPECT_EQ(line, c.last_line0);
            EXPECT_EQ(col, c.tail_col0);
            EXPECT_EQ(off, c.tail_len0);
            EXPECT_EQ(abs, c.blk_size);
        }
    }
}

TEST(ManipBoundary, LineJoinedAcrossBlocksByGetLine) {
    // Line 0: 1,000 x (broken at the width); line 1: 14 x and LF; line 2: 30 y and LF, starting
    // at byte 1,015 and running over the block boundary at 1,024.
    TestView::Options o;
    o.blk_size = 1024;
    o.blk_limit = 0;
    TestView t(Rep('x', 1014) + "\n" + Rep('y', 30) + "\n", o);
    unsigned char buf[LINE_BUF_SIZE];
    int len, col;
    std::int64_t abs;
    ASSERT_EQ(GetLine(&t.vi, buf, 2, &len, &col, &abs), 0);
    // len counts the LF; col does not.
    EXPECT_EQ(len, 31);
    EXPECT_EQ(col, 30);
    EXPECT_EQ(abs, 1015);
    EXPECT_EQ(std::string((char*)buf, 31), Rep('y', 30) + "\n");
    ASSERT_EQ(GetLine(&t.vi, buf, 1, &len, &col, &abs), 0);
    EXPECT_EQ(len, 15);
    EXPECT_EQ(abs, 1000);
    EXPECT_EQ(GetLine(&t.vi, buf, 3, &len, &col, &abs), 1) << "no fourth line";
    EXPECT_EQ(t.vi.file.l_n_lines, 3);
}

TEST(ManipBoundary, LineEndPairsAcrossIndexChunksOfABigBlock) {
    // A file held whole in one block is indexed 8,192 bytes at a time: a pair split there is
    // still one line end.
    for (const char* pair : {"\n\r", "\r\n", "\r\r", "\n\n"}) {
        // The line-end pair starts at `at`. At 8,191 and 16,383 it straddles the chunk edges at
        // 8,192 and 16,384; at 8,190 both bytes lie before the edge.
        for (std::int64_t at : {8191, 16383, 8190}) {
            SCOPED_TRACE(testing::Message() << (int)pair[0] << " " << (int)pair[1] << " at " << at);
            std::string s;
            while ((std::int64_t)s.size() < at - 40) s += "short line of text\n";
            // Short lines fill to within 40 bytes of `at`, and the w run makes the pair start
            // exactly there.
            s += Rep('w', at - (std::int64_t)s.size());
            s += pair;
            for (int i = 0; i < 50; i++) s += "after " + std::to_string(i) + "\n";
            TestView t(s);
            // Under 65,536 bytes the file is one block, so only the indexing in 8,192-byte pieces
            // splits it.
            ASSERT_EQ(t.vi.file.n_file_blks, 1);
            LineModel m(s, 1000, 4, 0);
            BLK_BUFFER* bb;
            ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
            EXPECT_EQ(t.vi.file.l_n_lines, (std::int64_t)m.lines.size());
            // With a single block, GetBlk's offset must equal the absolute start of each model
            // line.
            for (size_t l = 0; l < m.lines.size(); l++) {
                std::int64_t blk, off;
                ASSERT_EQ(GetBlk(&t.vi, (std::int64_t)l, &blk, &off), 0);
                ASSERT_EQ(off, m.lines[l].start) << "line " << l;
            }
        }
    }
}

// ---- Long lines and tabs --------------------------------------------------------------------

TEST(ManipLines, LongLineBreaksAtTheWidthInOneAndManyBlocks) {
    const std::string s = Rep('z', 2500);
    for (std::int64_t blk : {BLK_SIZE_DEFAULT, (std::int64_t)700}) {
        SCOPED_TRACE(blk);
        TestView::Options o;
        o.blk_size = blk;
        o.blk_limit = blk == 700 ? 0 : BLK_LIMIT_DEFAULT;
        TestView t(s, o);
        // 2,500 bytes give lines of 1,000, 1,000 and 500, both in one default block and across
        // 700-byte blocks whose edges fall inside those lines.
        const int want[] = {1000, 1000, 500};
        for (int l = 0; l < 3; l++) {
            unsigned char buf[LINE_BUF_SIZE];
            int len, col;
            std::int64_t abs;
            ASSERT_EQ(GetLine(&t.vi, buf, l, &len, &col, &abs), 0);
            EXPECT_EQ(len, want[l]);
            EXPECT_EQ(abs, l * 1000);
        }
        EXPECT_EQ(t.vi.file.l_n_lines, 3);
    }
}

TEST(ManipLines, TabAtColumn995EndsTheLineAndLaterLookupsWork) {
    std::string s = Rep('a', 995) + "\t";
    std::vector<std::int64_t> starts;
    for (int i = 0; i < 300; i++) {
        starts.push_back((std::int64_t)s.size());
        s += "line " + std::to_string(i) + "\n";
    }
    TestView::Options o;
    o.tab_size = 16;
    TestView t(s, o);
    unsigned char buf[LINE_BUF_SIZE];
    int len, col;
    std::int64_t abs;
    ASSERT_EQ(GetLine(&t.vi, buf, 0, &len, &col, &abs), 0);
    EXPECT_EQ(len, 996);
    EXPECT_EQ(col, 1008);
    for (int i = 0; i < 300; i++) {
        std::int64_t blk, off;
        ASSERT_EQ(GetBlk(&t.vi, i + 1, &blk, &off), 0);
        // Block number times block size plus offset gives the absolute start found for that line.
        EXPECT_EQ(blk * t.vi.file.blk_size + off, starts[i]) << "line " << i + 1;
    }
    EXPECT_EQ(t.vi.file.l_n_lines, 301);
}

// ---- Reindex --------------------------------------------------------------------------------

std::string SampleText(int lines, unsigned seed) {
    std::string s;
    for (int i = 0; i < lines; i++) {
        int n = 20 + (int)((seed = seed * 1103515245u + 12345u) >> 16) % 180;
        // Bytes 5, 22, 39 and so on are tabs; the rest cycle through the alphabet, so both width
        // and tab-size changes move the breaks.
        for (int k = 0; k < n; k++) s += (k % 17 == 5) ? '\t' : (char)('a' + k % 26);
        // Every third line ends in CR LF, the rest in LF.
        s += (i % 3 == 0) ? "\r\n" : "\n";
    }
    return s;
}

TEST(ManipReindex, TopLineKeepsItsByteAfterWrapAndTabChange) {
    const std::string s = SampleText(3000, 7);
    struct Change {
        int max_width, tab_size;
    } changes[] = {{80, 4}, {1000, 8}, {37, 0}, {1000, 16}};
    TestView::Options o;
    TestView t(s, o);
    t.vi.port.l_top_start = 1234;
    // Changes apply one after another, and each round starts from the top byte left by the one
    // before.
    for (const Change& ch : changes) {
        SCOPED_TRACE(ch.max_width * 100 + ch.tab_size);
        std::int64_t blk, off;
        ASSERT_EQ(TopPos(&t.vi, &blk, &off), 0);
        // The top line's first byte as an absolute position: the anchor Reindex must keep at the
        // top.
        const std::int64_t top_byte = blk * t.vi.file.blk_size + off;
        t.vi.opts.max_width = ch.max_width;
        t.vi.opts.tab_size = ch.tab_size;
        t.vi.port.left_start = 30;
        ASSERT_EQ(Reindex(&t.vi, blk, off), 0);
        LineModel m(s, ch.max_width, ch.tab_size, 0);
        // The new top line is the model's line holding that byte under the new width and tab size.
        EXPECT_EQ(t.vi.port.l_top_start, m.line_of[top_byte]);
        EXPECT_EQ(t.vi.file.l_n_lines, -1) << "the count is unknown until the end is scanned again";
        // Reindex also clears the horizontal scroll.
        EXPECT_EQ(t.vi.port.left_start, 0);
        BLK_BUFFER* bb;
        ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
        EXPECT_EQ(t.vi.file.l_n_lines, (std::int64_t)m.lines.size());
    }
}

TEST(ManipReindex, HexPositionIsKept) {
    TestView::Options o;
    TestView t(SampleText(2000, 3), o);
    t.vi.port.mode = MODE_HEX;
    t.vi.port.hex_num = 16;
    t.vi.port.l_hex_pos = 70000;
    std::int64_t blk, off;
    // In the hex layout the top is l_hex_pos itself, so TopPos gives byte 70,000 and Reindex after
    // a strip change leaves it there.
    ASSERT_EQ(TopPos(&t.vi, &blk, &off), 0);
    EXPECT_EQ(blk * t.vi.file.blk_size + off, 70000);
    t.vi.opts.strip_bit8 = 1;
    ASSERT_EQ(Reindex(&t.vi, blk, off), 0);
    EXPECT_EQ(t.vi.port.l_hex_pos, 70000);
}

// ---- Buffers, reads, failures ---------------------------------------------------------------

TEST(ManipBuffers, LeastRecentlyUsedBufferIsReusedAndRereadsAreAvoided) {
    TestView::Options o;
    o.buffers = 3;
    TestView t(SampleText(2000, 11), o);
    BLK_BUFFER* bb;
    // Three reads fill the three buffers.
    for (int b = 0; b < 3; b++) ASSERT_EQ(FindBlk(&t.vi, -1, b, 1, &bb), 0);
    EXPECT_EQ(t.vi.file.l_blk_reads, 3);
    ASSERT_EQ(FindBlk(&t.vi, -1, 0, 1, &bb), 0);   // block 0 is now the most recent
    EXPECT_EQ(t.vi.file.l_blk_reads, 3);
    ASSERT_EQ(FindBlk(&t.vi, -1, 3, 1, &bb), 0);   // evicts block 1
    EXPECT_EQ(t.vi.file.l_blk_reads, 4);
    // Block 1, the least recently used, is gone. Blocks 0, 2 and 3 are each held once, in any
    // slots.
    std::vector<std::int64_t> held;
    for (int i = 0; i < 3; i++) held.push_back(t.vi.file.file_buffer->blk_buffers[i].blk_num);
    EXPECT_EQ(std::count(held.begin(), held.end(), 1), 0);
    EXPECT_EQ(std::count(held.begin(), held.end(), 0), 1);
    EXPECT_EQ(std::count(held.begin(), held.end(), 2), 1);
    EXPECT_EQ(std::count(held.begin(), held.end(), 3), 1);
}

TEST(ManipBuffers, FirstScreenReadsAtMostTwoBlocks) {
    TestView t(SampleText(20000, 5));   // about 2 MiB
    unsigned char buf[LINE_BUF_SIZE];
    for (int l = 0; l < t.vi.port.Disp_Height; l++) {
        int len, col;
        std::int64_t abs;
        ASSERT_EQ(GetLine(&t.vi, buf, l, &len, &col, &abs), 0);
    }
    // The first screen of this file reads at most two blocks and leaves the line count unknown
    // (-1).
    EXPECT_LE(t.vi.file.l_blk_reads, 2);
    EXPECT_EQ(t.vi.file.l_n_lines, -1);
}

TEST(ManipFailure, ShrunkFileEndsWithTheAbortValue) {
    TestView::Options o;
    TestView t(SampleText(2000, 9), o);
    // The table must reach past block 3, so that truncating to 3 blocks and 10 bytes removes
    // blocks not yet read.
    ASSERT_GT(t.vi.file.n_file_blks, 4);
    BLK_BUFFER* bb;
    ASSERT_EQ(FindBlk(&t.vi, -1, 1, 1, &bb), 0);
    ASSERT_EQ(ftruncate(t.vi.file.fh, 3 * t.vi.file.blk_size + 10), 0);
    // Scanning to the end, reading the last block and looking up past the end all meet the missing
    // bytes and return VIEW_ABORT.
    EXPECT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), VIEW_ABORT);
    EXPECT_EQ(FindBlk(&t.vi, -1, t.vi.file.n_file_blks - 1, 0, &bb), VIEW_ABORT);
    std::int64_t blk, off;
    EXPECT_EQ(GetBlk(&t.vi, LINE_PAST_END, &blk, &off), VIEW_ABORT);
    // What was read before still answers.
    EXPECT_EQ(GetBlk(&t.vi, 0, &blk, &off), 0);
    EXPECT_EQ(off, 0);
}

TEST(ManipFailure, GrownFileIsViewedAtItsOpeningLength) {
    TestView::Options o;
    const std::string s = SampleText(1500, 4);
    TestView t(s, o);
    // The write lands at the old end. The view keeps the length found at opening, so the 20,000
    // extra LFs add no lines.
    ASSERT_EQ(lseek(t.vi.file.fh, 0, SEEK_END), (off_t)s.size());
    std::string more = Rep('\n', 20000);
    ASSERT_EQ(write(t.vi.file.fh, more.data(), more.size()), (ssize_t)more.size());
    BLK_BUFFER* bb;
    ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
    EXPECT_EQ(t.vi.file.l_n_lines, 1500);
}

TEST(ManipFailure, EmptyFileHasNoBlockToFind) {
    TestView t("");
    // bb starts non-null, so the check shows that FindBlk clears it.
    BLK_BUFFER* bb = reinterpret_cast<BLK_BUFFER*>(1);
    EXPECT_EQ(FindBlk(&t.vi, 0, -1, 1, &bb), 1);
    EXPECT_EQ(bb, nullptr);
    // The 9s show that TopPos writes blk.
    std::int64_t blk = 9, off = 9;
    EXPECT_EQ(TopPos(&t.vi, &blk, &off), 0);
    EXPECT_EQ(blk, 0);
    EXPECT_EQ(Reindex(&t.vi, 0, 0), 0);
    EXPECT_EQ(t.vi.file.l_n_lines, 0);
}

// ---- Long runs counted in segments ----------------------------------------------------------

// The valid entries of the table are a prefix, each agreeing with the model; their number.
std::int64_t CheckValidPrefix(const VIEW_INFO& vi, const LineModel& m, std::int64_t len) {
    // Counts the run of valid entries from block 0 and requires every later entry to be invalid.
    // It also checks each valid entry's l_last_line against the model line of the block's last
    // byte. The last block may be short: with 16-byte blocks and 40 bytes, block 2's last byte is
    // 39.
    std::int64_t valid = 0;
    while (valid < vi.file.n_file_blks && vi.file.file_blks[valid].valid) valid++;
    for (std::int64_t b = 0; b < vi.file.n_file_blks; b++) {
        if (b >= valid) {
            EXPECT_EQ(vi.file.file_blks[b].valid, 0)
                << "block " << b << " valid after the prefix of " << valid;
            continue;
        }
        const std::int64_t block_end = std::min((b + 1) * vi.file.blk_size, len);
        EXPECT_EQ(vi.file.file_blks[b].l_last_line, m.line_of[(size_t)(block_end - 1)]) << "block " << b;
    }
    return valid;
}

// Stops a scan that may be stopped at its n-th report of progress.
struct StopAt final : ReadObserver {
    int n, calls = 0;
    explicit StopAt(int at) : n(at) {}
    // Reports that may not stop are not counted, because ++calls is reached only when may_stop is
    // set. The n-th stoppable report returns true.
    bool Reading(std::int64_t, std::int64_t, bool may_stop) override { return may_stop && ++calls >= n; }
    void Finish() override {}
    bool Piped(std::int64_t, bool) override { return false; }
};

// Text of 15-byte lines ending in `end` after one byte, so that every 16-byte block ends inside
// the line end.
std::string ShiftedLines(const char* end, int lines) {
    // Each line is 15 bytes after a leading b. Against 16-byte blocks, its line end sits one byte
    // earlier each line and so meets each block offset in turn.
    std::string s = "b";
    for (int i = 0; i < lines; i++) s += Rep('a', 15 - (int)std::strlen(end)) + end;
    return s;
}

std::string Repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += piece;
    return s;
}

// Lines of n bytes of 'x' and a line end, then short lines.
std::string LongThenShort(int n, int short_lines) {
    // The long line breaks at the width many times before the short lines. Their tabs and numbers
    // vary the line lengths.
    std::string s = Rep('x', n) + "\n";
    for (int i = 0; i < short_lines; i++) s += "ab\tc" + std::to_string(i) + "\n";
    return s;
}

struct RunCase {
    const char* what;
    std::string text;
    std::int64_t blk_size;
    int max_width, strip;
};

// Blocks of 16 or 32 bytes give each case over a thousand table entries. Width 7 forces breaks
// inside the long runs. The UTF-8 cases place three-byte sequences across block ends.
const RunCase kRunCases[] = {
    {"short lines: every guess holds", SampleText(900, 11), 16, 1000, 0},
    {"CR LF split by every block end", ShiftedLines("\r\n", 1200), 16, 1000, 0},
    {"LF CR split by every block end", ShiftedLines("\n\r", 1200), 16, 1000, 0},
    {"CR CR: two line ends across every block end", ShiftedLines("\r\r", 1200), 16, 1000, 0},
    {"stripped 0x8D 0x8A pairs", ShiftedLines("\x8d\x8a", 1200), 16, 1000, 1},
    {"a line broken at the width crosses segments, then line ends resync", LongThenShort(40000, 2000), 16, 7,
     0},
    {"no line end at all: no guess ever joins", Rep('x', 50000), 16, 7, 0},
    {"tabs shift the columns of lines broken at the width", SampleText(600, 5), 32, 9, 0},
    {"UTF-8 characters cut by block ends", Repeat("\xE6\x97\xA5\xE6\x9C\xAC x\n", 3000), 16, 1000, 0},
    {"wide characters broken at the width across segments", Repeat("\xE6\x97\xA5", 20000) + "\n", 16, 7, 0},
};

TEST(ManipLongRun, SegmentsCountedFromGuessesJoinTheTrueCount) {
    for (int chunks : {1, 2, 0}) {
        // Every case is run under each of the three SegmentMode settings, with a fresh view each
        // time.
        SegmentMode mode(chunks);
        for (const RunCase& c : kRunCases) {
            SCOPED_TRACE(testing::Message() << c.what << ", segments of " << chunks << " chunks");
            TestView::Options o;
            o.blk_size = c.blk_size;
            o.max_width = c.max_width;
            o.strip_bit8 = c.strip;
            TestView t(c.text, o);
            // The model uses the same width, tab size and strip flag as the view.
            const LineModel m(c.text, c.max_width, o.tab_size, c.strip);
            BLK_BUFFER* bb;
            ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
            EXPECT_EQ(t.vi.file.l_n_lines, (std::int64_t)m.lines.size());
            // After a full scan, every table entry must be valid and must agree with the model.
            EXPECT_EQ(CheckValidPrefix(t.vi, m, (std::int64_t)c.text.size()), t.vi.file.n_file_blks);
            // A line in the middle is where the model has it.
            const std::int64_t mid = (std::int64_t)m.lines.size() / 2;
            std::int64_t blk, off;
            // A middle line checks lookups in the filled table, not only the count.
            ASSERT_EQ(GetBlk(&t.vi, mid, &blk, &off), 0);
            EXPECT_EQ(blk * t.vi.file.blk_size + off, m.lines[(size_t)mid].start);
        }
    }
}

TEST(ManipLongRun, StoppedMidwayThenContinued) {
    const std::string s = SampleText(3000, 21);   // about 330 KiB: some 20 segments of 16 KiB
    const LineModel m(s, 1000, 4, 0);
    for (int chunks : {1, 0}) {
        for (int stop_at : {1, 3, 8}) {
            SCOPED_TRACE(testing::Message() << "segments of " << chunks << " chunks, stop at " << stop_at);
            SegmentMode mode(chunks);
            TestView::Options o;
            o.blk_size = 32;
            TestView t(s, o);
            StopAt stop(stop_at);
            // StopAt makes the scan return VIEW_STOPPED at its stop_at-th stoppable report.
            t.vi.file.reader = &stop;
            ASSERT_EQ(ScanAhead(&t.vi, LINE_PAST_END, -1), VIEW_STOPPED);
            EXPECT_EQ(t.vi.file.l_n_lines, -1);
            // A stopped scan leaves no total and a shorter valid prefix that still agrees with the
            // model.
            const std::int64_t valid = CheckValidPrefix(t.vi, m, (std::int64_t)s.size());
            EXPECT_LT(valid, t.vi.file.n_file_blks);
            // Without the observer, the same view resumes and finishes the table.
            t.vi.file.reader = nullptr;
            BLK_BUFFER* bb;
            ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
            EXPECT_EQ(t.vi.file.l_n_lines, (std::int64_t)m.lines.size());
            EXPECT_EQ(CheckValidPrefix(t.vi, m, (std::int64_t)s.size()), t.vi.file.n_file_blks);
        }
    }
}

TEST(ManipLongRun, LineNearTheStartIsFoundWithoutCountingTheRest) {
    const std::string s = SampleText(6000, 2);   // about 660 KiB in 1 KiB blocks
    TestView::Options o;
    o.blk_size = 1024;
    TestView t(s, o);
    const LineModel m(s, 1000, 4, 0);
    std::int64_t blk, off;
    ASSERT_EQ(GetBlk(&t.vi, 40, &blk, &off), 0);
    EXPECT_EQ(blk * t.vi.file.blk_size + off, m.lines[40].start);
    EXPECT_EQ(t.vi.file.l_n_lines, -1);
    EXPECT_LE(CheckValidPrefix(t.vi, m, (std::int64_t)s.size()), 40);   // one chunk of 32 and a block
    // Further on, then the end: the same table as counted at once.
    ASSERT_EQ(GetBlk(&t.vi, 3100, &blk, &off), 0);
    EXPECT_EQ(blk * t.vi.file.blk_size + off, m.lines[3100].start);
    BLK_BUFFER* bb;
    ASSERT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), 1);
    EXPECT_EQ(t.vi.file.l_n_lines, 6000);
    EXPECT_EQ(CheckValidPrefix(t.vi, m, (std::int64_t)s.size()), t.vi.file.n_file_blks);
}

TEST(ManipLongRun, FileShrunkUnderALongRunEndsWithTheAbortValue) {
    const std::string s = SampleText(3000, 8);
    const LineModel m(s, 1000, 4, 0);
    for (int chunks : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "segments of " << chunks << " chunks");
        SegmentMode mode(chunks);
        TestView::Options o;
        o.blk_size = 64;
        TestView t(s, o);
        // Cutting the file to a little over half happens before the scan reaches the cut.
        ASSERT_EQ(ftruncate(t.vi.file.fh, (off_t)s.size() / 2 + 5), 0);
        BLK_BUFFER* bb;
        EXPECT_EQ(FindBlk(&t.vi, LINE_PAST_END, -1, 1, &bb), VIEW_ABORT);
        EXPECT_EQ(t.vi.file.l_n_lines, -1);
        // What was counted before the cut stays right and still answers.
        EXPECT_LE(CheckValidPrefix(t.vi, m, (std::int64_t)s.size()), (std::int64_t)s.size() / 2 / 64);
        std::int64_t blk, off;
        EXPECT_EQ(GetBlk(&t.vi, 10, &blk, &off), 0);
        EXPECT_EQ(blk * t.vi.file.blk_size + off, m.lines[10].start);
    }
}

// ---- Standard input -------------------------------------------------------------------------

// Views `bytes` as standard input, written into a pipe in pieces of `piece` bytes.
void ViewPipe(const std::string& bytes, size_t piece, VIEW_INFO* vi) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The writer runs on its own thread because a pipe holds a limited amount, so writing 300,000
    // bytes before reading would block. Closing the write end lets ReadStdin see the end of input.
    std::thread writer([&] {
        for (size_t i = 0; i < bytes.size(); i += piece) {
            size_t n = std::min(piece, bytes.size() - i);
            if (write(fds[1], bytes.data() + i, n) != (ssize_t)n) break;
        }
        close(fds[1]);
    });
    TestView::InitView(vi, fds[0], 1, TestView::Options{});
    vi->file.in_stdin = 1;
    AllocBlocks(vi, BLK_BUFFERS_VIEW);
    EXPECT_EQ(ReadStdin(vi), 0);
    writer.join();
    close(fds[0]);
}

TEST(ManipStdin, ReadWholeInOneGrowingBlock) {
    const struct {
        size_t len, piece;
        std::int64_t blk_size;
    } cases[] = {
        {20 * 1000, 1000, 3 * 8192},   // pieces smaller than a chunk never overrun the data
        {20 * 1000, 8192, 3 * 8192}, {8192, 8192, 2 * 8192}, {100, 7, 8192}, {300000, 65536, 37 * 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.len);
        const std::string s = SampleText(4000, 2).substr(0, c.len);
        VIEW_INFO vi{};
        ViewPipe(s, c.piece, &vi);
        EXPECT_EQ(vi.file.l_len, (std::int64_t)c.len);
        EXPECT_EQ(vi.file.blk_size, c.blk_size);
        EXPECT_EQ(vi.file.n_file_blks, 1);
        // The input is held whole in the one block, so no block is read.
        EXPECT_EQ(vi.file.l_blk_reads, 0);
        LineModel m(s, vi.opts.max_width, vi.opts.tab_size, 0);
        // Every 37th model line is looked up, and each must be in block 0.
        for (size_t l = 0; l < m.lines.size(); l += 37) {
            std::int64_t blk, off;
            ASSERT_EQ(GetBlk(&vi, (std::int64_t)l, &blk, &off), 0);
            EXPECT_EQ(blk, 0);
            EXPECT_EQ(off, m.lines[l].start);
        }
        EXPECT_EQ(vi.file.l_n_lines, (std::int64_t)m.lines.size());
        EXPECT_EQ(std::memcmp(vi.file.file_buffer->blk_buffers[0].data, s.data(), s.size()), 0);
        FreeBlocks(&vi);
    }
}

TEST(ManipStdin, EmptyInputHasNoLines) {
    VIEW_INFO vi{};
    ViewPipe("", 1, &vi);
    EXPECT_EQ(vi.file.l_len, 0);
    EXPECT_EQ(vi.file.l_n_lines, 0);
    // Even empty input gets one chunk of 8,192 bytes.
    EXPECT_EQ(vi.file.blk_size, 8192);
    FreeBlocks(&vi);
}

}   // namespace

// ---- Beyond 32 bits -------------------------------------------------------------------------

TEST(ManipLarge, PositionsAndLineNumbersBeyondFourGiB) {
    // A sparse file: 4 GiB + 5 NUL bytes (lines of 1,000 at the width), then "X\nY\n", then ten
    // more NULs.
    const std::int64_t P = (std::int64_t(1) << 32) + 5;
    char tmpl[] = "/tmp/test_manip_big_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Unlinked at once, the file is removed when fd is closed.
    unlink(tmpl);
    // Writing at P and extending with ftruncate leaves a sparse file, so the 4 GiB of NULs need no
    // real writes.
    ASSERT_EQ(pwrite(fd, "X\nY\n", 4, P), 4);
    ASSERT_EQ(ftruncate(fd, P + 14), 0);

    VIEW_INFO vi{};
    TestView::InitView(&vi, fd, P + 14, TestView::Options{});
    AllocBlocks(&vi, BLK_BUFFERS_VIEW);
    // Blocks are 8,192 bytes here, and the count rounds up.
    EXPECT_EQ(vi.file.n_file_blks, (P + 14 + 8191) / 8192);

    // P is 4,294,967,301. Lines of 1,000 NULs fill up to 4,294,967,000. x_line then holds the 301
    // NULs left, X and its LF: 303 bytes, reaching column 302.
    const std::int64_t x_line = P / 1000;   // 301 NULs then "X\n"
    std::int64_t blk, off;
    ASSERT_EQ(GetBlk(&vi, x_line + 1, &blk, &off), 0);
    // The line after starts at Y, two bytes past P.
    EXPECT_EQ(blk * vi.file.blk_size + off, P + 2);
    unsigned char buf[LINE_BUF_SIZE];
    int len, col;
    std::int64_t abs;
    ASSERT_EQ(GetLine(&vi, buf, x_line, &len, &col, &abs), 0);
    EXPECT_EQ(abs, x_line * 1000);
    EXPECT_EQ(len, 303);
    EXPECT_EQ(col, 302);
    BLK_BUFFER* bb;
    ASSERT_EQ(FindBlk(&vi, -1, P / vi.file.blk_size, 1, &bb), 0);
    std::int64_t line;
    int printcol, line_off;
    // Position P in its block maps back to line x_line, column 301, offset 301 and absolute
    // position P.
    PosToLine(&vi, bb, P % vi.file.blk_size, &line, &printcol, &line_off, &abs);
    EXPECT_EQ(line, x_line);
    EXPECT_EQ(printcol, 301);
    EXPECT_EQ(line_off, 301);
    EXPECT_EQ(abs, P);
    ASSERT_EQ(FindBlk(&vi, LINE_PAST_END, -1, 1, &bb), 1);
    // The lines are x_line, the Y line, and the last ten NULs with no line end.
    EXPECT_EQ(vi.file.l_n_lines, x_line + 3);
    FreeBlocks(&vi);
    close(fd);
}
