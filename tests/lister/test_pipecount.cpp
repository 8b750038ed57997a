// Piped input counted as it arrives: input that crosses the store's memory into the temporary
// file, taken in pieces of any size while the view takes it in steps, gets the line index the
// block buffer makes by reading the same bytes from a file (line ends, long lines, characters
// and colours across block ends and across the end of the memory), without the temporary file
// being read back to count it; a change of width midway is counted with the new width.
#include "lister/pipecount.h"
#include "lister/pipespill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "cons32/textcells.h"
#include "lister/blockcount.h"
#include "test_manip_support.h"

namespace {

constexpr std::int64_t BLK = BLK_SIZE_DEFAULT;
constexpr std::int64_t LIMIT = 200 * 1024 + 5;   // the store's memory: it ends inside a block
constexpr std::int64_t STEP = 256 << 10;         // bytes the view takes in at a time
constexpr size_t LEN = 1536 << 10;

enum Flavour { LINE_ENDS, LONG_LINES, BINARY, UTF8_SGR };

std::string Pick(std::mt19937& rng, std::initializer_list<const char*> pieces) {
    return *(pieces.begin() + rng() % pieces.size());
}

// Bytes of a flavour; at every block end and at the end of the memory a line end pair, a
// character or a colour sequence is cut in two.
std::string Generate(Flavour fl, std::mt19937& rng) {
    std::string s;
    while (s.size() < LEN) {
        switch (fl) {
            case LINE_ENDS:
                s += std::string(rng() % 90, 'a' + (char)(rng() % 26));
                s += Pick(rng, {"\n", "\r\n", "\n\r", "\r", "\r\r\n", "\t"});
                break;
            case LONG_LINES:
                s += std::string(rng() % 30000, 'b');
                s += Pick(rng, {"\n", "\r\n", "\t", " "});
                break;
            case BINARY: s += (char)(rng() % 256); break;
            case UTF8_SGR:
                s += Pick(rng, {"word ", "\xE6\x97\xA5", "\xF0\x9F\x8E\x89", "e\xCC\x81", "\x1B[31m",
                                "\x1B[0m", "\n", "\r\n", "\t", "\xE6\x97", "\x80"});
                break;
        }
    }
    s.resize(LEN);
    std::vector<std::int64_t> cuts{LIMIT};
    for (std::int64_t b = BLK; b < (std::int64_t)LEN - 8; b += BLK) cuts.push_back(b);
    for (size_t i = 0; i < cuts.size(); i++) {
        static const char* const kAcross[] = {"\r\n", "\n\r", "\xE6\x97\xA5", "\xF0\x9F\x8E\x89",
                                              "\x1B[1;31m"};
        const std::string piece = kAcross[i % (fl == UTF8_SGR ? 5 : 2)];
        s.replace((size_t)cuts[i] - 1 - i % (piece.size() - 1), piece.size(), piece);
    }
    return s;
}

struct Case {
    const char* name;
    Flavour flavour;
    TestView::Options opts;
    bool utf8;
    size_t piece_max;   // the input comes in pieces of 1 to piece_max bytes
    bool from_file;     // ... read by ReadFrom from a file, else given to Append
    int width_midway;   // > 0: the width changes to this halfway
};

// The piped view as the live view makes it: a store that counts as the input arrives.
struct PipedView {
    PipeStore store{LIMIT};
    VIEW_INFO vi{};

    explicit PipedView(const TestView::Options& o) {
        TestView::InitView(&vi, -1, 0, o);
        vi.file.in_stdin = 1;
        vi.file.pipe = &store;
        vi.file.l_n_lines = 0;
        EXPECT_EQ(AllocBlocks(&vi, o.buffers, o.blk_size), 0);
        CountAsItArrives(&vi, &store);
    }
    ~PipedView() { FreeBlocks(&vi); }
    // What came is taken in and counted to its end, as following the input does.
    void Step() {
        ASSERT_EQ(GrowData(&vi, store.Size(), BLK_BUFFERS_VIEW), 0);
        BLK_BUFFER* bb = nullptr;
        ASSERT_NE(FindBlk(&vi, LINE_PAST_END, -1, 1, &bb), VIEW_ABORT);
    }
};

void ExpectIndexOfAFile(const VIEW_INFO& piped, const std::string& s, const TestView::Options& o) {
    TestView ref(s, o);
    BLK_BUFFER* bb = nullptr;
    ASSERT_NE(FindBlk(&ref.vi, LINE_PAST_END, -1, 1, &bb), VIEW_ABORT);
    ASSERT_EQ(piped.file.n_file_blks, ref.vi.file.n_file_blks);
    EXPECT_EQ(piped.file.l_n_lines, ref.vi.file.l_n_lines);
    for (std::int64_t k = 0; k < ref.vi.file.n_file_blks; k++)
        ASSERT_TRUE(SameEntry(piped.file.file_blks[k], ref.vi.file.file_blks[k])) << "block " << k;
}

TEST(PipeCount, InputCountedAsItArrivesIndexesAsAFileDoes) {
    const TestView::Options wide{}, narrow{.max_width = 7, .tab_size = 3};
    const TestView::Options stripped{.max_width = 80, .strip_bit8 = 1}, no_tabs{.tab_size = 0};
    const TestView::Options utf8_narrow{.max_width = 13};
    const Case cases[] = {
        {"line ends across block ends and the memory's end", LINE_ENDS, wide, false, 5000, false, 0},
        {"line ends in pieces of a few bytes", LINE_ENDS, wide, false, 7, false, 0},
        {"long lines broken at the width", LONG_LINES, wide, false, 70000, false, 0},
        {"long lines at a narrow width, read from a file", LONG_LINES, narrow, false, 300000, true, 0},
        {"binary with bit 8 stripped", BINARY, stripped, false, 4096, false, 0},
        {"binary read from a file in large reads", BINARY, no_tabs, false, 1 << 20, true, 0},
        {"UTF-8 characters and colours across block ends", UTF8_SGR, wide, true, 3000, false, 0},
        {"UTF-8 at a narrow width, read from a file", UTF8_SGR, utf8_narrow, true, 100000, true, 0},
        {"width changed midway", LINE_ENDS, wide, false, 20000, false, 40},
    };
    const bool was_utf8 = TextUtf8();
    std::mt19937 rng(4242);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextSetUtf8(c.utf8);
        const std::string s = Generate(c.flavour, rng);
        TestView src(c.from_file ? s : std::string());
        ASSERT_EQ(lseek(src.vi.file.fh, 0, SEEK_SET), 0);
        PipedView pv(c.opts);
        TestView::Options now = c.opts;
        std::int64_t steps = 0, read_back = 0;
        for (size_t at = 0; at < s.size();) {
            const std::int64_t want = (std::int64_t)std::min(s.size() - at, 1 + rng() % c.piece_max);
            const std::int64_t got =
                c.from_file ? pv.store.ReadFrom(src.vi.file.fh, want) : pv.store.Append(s.data() + at, want);
            ASSERT_GT(got, 0);
            at += (size_t)got;
            if (pv.store.Size() - pv.vi.file.l_len < STEP && at < s.size()) continue;
            ASSERT_NO_FATAL_FAILURE(pv.Step());
            steps++;
            if (c.width_midway > 0 && now.max_width != c.width_midway && steps == 3) {
                pv.vi.opts.max_width = now.max_width = c.width_midway;
                ASSERT_NE(Reindex(&pv.vi, 0, 0), VIEW_ABORT);
                ASSERT_NO_FATAL_FAILURE(pv.Step());   // (the new width is counted by reading back)
                read_back = pv.store.ReadBack();
                steps = 0;
            }
        }
        // Each step read back at most the few blocks around the last line.
        EXPECT_LE(pv.store.ReadBack() - read_back, steps * 4 * (BLK + SCAN_MORE_MAX));
        EXPECT_GT(pv.store.Spilled(), (std::int64_t)(LEN / 2));
        ExpectIndexOfAFile(pv.vi, s, now);
        if (HasFatalFailure()) break;
    }
    TextSetUtf8(was_utf8);
}

}   // namespace
