// Randomized comparison of the block buffer's line numbering and positions with a whole-file
// model, over many generated files, small block sizes and random access orders.
#include "lister/test_manip_support.h"

#include <cstring>
#include <random>
#include <regex.h>

#include "lister/filter.h"

namespace {

// Bytes that matter to the scanner, with plain text weighted in; 0x89/0x8A/0x8D become TAB,
// LF and CR when bit 7 is stripped.
std::string Generate(std::mt19937& rng, size_t len, int flavour) {
    static const char kSpecial[] = {'\r',       '\n',       '\t',       '\r', '\n',
                                    (char)0x8A, (char)0x8D, (char)0x89, ' ',  'x'};
    std::string s;
    s.reserve(len);
    std::uniform_int_distribution<int> pick(0, 99);
    if (flavour == 3) {
        // Unix text: LF line ends only, tabs, mostly short lines, now and then a very long one
        // and rarely a CR, so that whole chunks of short lines meet every exception.
        while (s.size() < len) {
            int n = pick(rng) < 3 ? 900 + pick(rng) * 30 : pick(rng) * 3;
            for (int i = 0; i < n; i++) s += pick(rng) < 4 ? '\t' : (char)('a' + pick(rng) % 26);
            s += pick(rng) == 0 ? '\r' : '\n';
        }
        s.resize(len);
        return s;
    }
    const int special_pct = flavour == 0 ? 3 : flavour == 1 ? 15 : 50;
    while (s.size() < len) {
        if (pick(rng) < special_pct) s += kSpecial[pick(rng) % sizeof kSpecial];
        else if (flavour == 0 && pick(rng) < 2)
            s += std::string(pick(rng) * 15, 'L');   // occasional long run
        else s += (char)('a' + pick(rng) % 26);
    }
    s.resize(len);
    return s;
}

struct Config {
    std::int64_t blk_size;
    int buffers, max_width, tab_size, strip;
    std::int64_t blk_limit = 0;   // 0: always cut into blocks, however small the file
};

TestView::Options OptionsOf(const Config& c) {
    TestView::Options o;
    o.blk_size = c.blk_size;
    o.blk_limit = c.blk_limit;
    o.buffers = c.buffers;
    o.max_width = c.max_width;
    o.tab_size = c.tab_size;
    o.strip_bit8 = c.strip;
    return o;
}

// Random lookups of lines and bytes in the view of s, then End and every table entry and buffer,
// against the whole-file model.
void CheckView(VIEW_INFO* fi, const std::string& s, const Config& c, std::mt19937& rng) {
    LineModel m(s, c.max_width, c.tab_size, c.strip);
    const std::int64_t n_lines = (std::int64_t)m.lines.size();
    const unsigned char mask = c.strip ? 0x7F : 0xFF;
    std::uniform_int_distribution<std::int64_t> any_line(0, n_lines + 2);
    std::uniform_int_distribution<std::int64_t> any_pos(0, (std::int64_t)s.size() - 1);

    for (int round = 0; round < 60; round++) {
        // A line by GetBlk and by GetLine.
        std::int64_t l = any_line(rng);
        std::int64_t blk = -1, off = -1;
        int rc = GetBlk(fi, l, &blk, &off);
        const std::int64_t want_line = std::min(l, n_lines - 1);
        ASSERT_EQ(rc, l < n_lines ? 0 : 1) << "line " << l;
        ASSERT_EQ(blk * fi->file.blk_size + off, m.lines[want_line].start) << "line " << l;

        unsigned char buf[LINE_BUF_SIZE];
        int len = -1, col = -1;
        std::int64_t abs = -1;
        rc = GetLine(fi, buf, l, &len, &col, &abs);
        if (l >= n_lines) {
            ASSERT_EQ(rc, 1);
        } else {
            ASSERT_EQ(rc, 0);
            const LineModel::Line& ln = m.lines[l];
            ASSERT_EQ(abs, ln.start) << "line " << l;
            ASSERT_EQ(len, ln.end - ln.start) << "line " << l;
            ASSERT_EQ(col, ln.end_col) << "line " << l;
            for (int i = 0; i < len; i++)
                ASSERT_EQ(buf[i], (unsigned char)s[ln.start + i] & mask) << "line " << l << " byte " << i;
        }

        // A byte by PosToLine in its block.
        std::int64_t p = any_pos(rng);
        BLK_BUFFER* bb = nullptr;
        ASSERT_EQ(FindBlk(fi, -1, p / fi->file.blk_size, round & 1, &bb), 0);
        std::int64_t line = -1, abs_p = -1;
        int printcol = -1, line_off = -1;
        PosToLine(fi, bb, p % fi->file.blk_size, &line, &printcol, &line_off, &abs_p);
        ASSERT_EQ(line, m.line_of[p]) << "pos " << p;
        ASSERT_EQ(printcol, m.col_of[p]) << "pos " << p;
        ASSERT_EQ(line_off, m.off_of[p]) << "pos " << p;
        ASSERT_EQ(abs_p, p);

        // LineToPos from the buffer holding a line start.
        if (l < n_lines) {
            std::int64_t start = m.lines[l].start;
            ASSERT_EQ(FindBlk(fi, l, -1, 1, &bb), 0);
            ASSERT_EQ(bb->blk_num, start / fi->file.blk_size);
            ASSERT_EQ(LineToPos(fi, bb, l), start % fi->file.blk_size);
        }
    }
    BLK_BUFFER* bb = nullptr;
    ASSERT_EQ(FindBlk(fi, LINE_PAST_END, -1, 0, &bb), 1);
    ASSERT_EQ(fi->file.l_n_lines, n_lines);

    // Every table entry against the model: last line starting in the block (or running through).
    for (std::int64_t b = 0; b < fi->file.n_file_blks; b++) {
        std::int64_t block_end = std::min<std::int64_t>((b + 1) * fi->file.blk_size, (std::int64_t)s.size());
        std::int64_t last = m.line_of[block_end - 1];
        ASSERT_EQ(fi->file.file_blks[b].l_last_line, last) << "block " << b;
        ASSERT_EQ(fi->file.file_blks[b].valid, 1);
    }

    // Invariants of every occupied buffer.
    for (int i = 0; i < fi->file.file_buffer->n_blk_buffers; i++) {
        const BLK_BUFFER& x = fi->file.file_buffer->blk_buffers[i];
        if (x.blk_num < 0) continue;
        ASSERT_LE(x.l_first_line, x.l_last_line + 1);
        for (int k = 0; k < x.cache_num; k++) {
            ASSERT_GE(x.cache_pos[k], x.head_len);
            ASSERT_EQ(m.lines[x.l_cache_line[k]].start, x.blk_num * fi->file.blk_size + x.cache_pos[k]);
            if (k > 0) {
                ASSERT_LT(x.cache_pos[k - 1], x.cache_pos[k]);
                ASSERT_LT(x.l_cache_line[k - 1], x.l_cache_line[k]);
            }
        }
        for (int j = i + 1; j < fi->file.file_buffer->n_blk_buffers; j++)
            ASSERT_NE(x.blk_num, fi->file.file_buffer->blk_buffers[j].blk_num);
    }
}

void CheckAgainstModel(const std::string& s, const Config& c, std::mt19937& rng) {
    TestView t(s, OptionsOf(c));
    CheckView(&t.vi, s, c, rng);
}

// End over the whole file, then every table entry and the lines joined across each block end.
void CheckEndAgainstModel(const std::string& s, const Config& c) {
    TestView t(s, OptionsOf(c));
    VIEW_INFO* fi = &t.vi;
    LineModel m(s, c.max_width, c.tab_size, c.strip);
    BLK_BUFFER* bb = nullptr;
    ASSERT_EQ(FindBlk(fi, LINE_PAST_END, -1, 1, &bb), 1);
    ASSERT_EQ(fi->file.l_n_lines, (std::int64_t)m.lines.size());
    for (std::int64_t b = 0; b < fi->file.n_file_blks; b++) {
        std::int64_t block_end = std::min<std::int64_t>((b + 1) * fi->file.blk_size, (std::int64_t)s.size());
        ASSERT_EQ(fi->file.file_blks[b].l_last_line, m.line_of[block_end - 1]) << "block " << b;
    }
    unsigned char buf[LINE_BUF_SIZE];
    for (std::int64_t b = 1; b < fi->file.n_file_blks; b++) {
        const std::int64_t l = m.line_of[b * fi->file.blk_size];
        int len = 0, col = 0;
        std::int64_t abs = 0;
        ASSERT_EQ(GetLine(fi, buf, l, &len, &col, &abs), 0);
        ASSERT_EQ(abs, m.lines[l].start) << "line " << l;
        ASSERT_EQ(len, m.lines[l].end - m.lines[l].start) << "line " << l;
        ASSERT_EQ(col, m.lines[l].end_col) << "line " << l;
    }
}

TEST(ManipRandom, LineNumbersAndPositionsMatchTheWholeFileModel) {
    std::mt19937 rng(20240607);
    const Config configs[] = {
        {1, 2, 1000, 4, 0},   {2, 2, 3, 4, 0},      {3, 3, 7, 2, 1},        {7, 2, 5, 0, 0},
        {16, 8, 12, 8, 1},    {64, 2, 1000, 16, 0}, {100, 3, 40, 3, 0},     {128, 8, 1, 4, 0},
        {256, 2, 1000, 4, 1}, {1000, 4, 80, 8, 0},  {1024, 8, 1000, 16, 1}, {8192, 8, 1000, 4, 0},
    };
    std::uniform_int_distribution<int> flav(0, 3);
    std::uniform_int_distribution<size_t> sizes(1, 5000);
    int files = 0;
    for (const Config& c : configs) {
        for (int k = 0; k < 25; k++) {
            size_t len = k < 3 ? (size_t)(k + 1) : sizes(rng);
            if (c.blk_size == 1) len = std::min<size_t>(len, 600);
            int flavour = k % 4 == 3 ? 3 : flav(rng);
            std::string s = Generate(rng, len, flavour);
            SCOPED_TRACE(testing::Message() << "blk " << c.blk_size << " width " << c.max_width << " tab "
                                            << c.tab_size << " strip " << c.strip << " len " << len
                                            << " flavour " << flavour << " file " << k);
            CheckAgainstModel(s, c, rng);
            if (HasFatalFailure()) return;
            files++;
        }
    }
    EXPECT_EQ(files, 300);
}

TEST(ManipRandom, LargeBlocksOfUnixTextMatchTheModel) {
    // Files held whole (one block of up to 64 KiB) and 8 KiB blocks: several index chunks a
    // block, mostly LF-only text.
    std::mt19937 rng(4711);
    const Config configs[] = {
        {8192, 8, 1000, 4, 0, BLK_LIMIT_DEFAULT},
        {8192, 8, 1000, 8, 0, BLK_LIMIT_DEFAULT},
        {8192, 8, 300, 4, 1, BLK_LIMIT_DEFAULT},
        {8192, 3, 1000, 4, 0, 0},
        {8192, 2, 1000, 0, 0, 0},
        {4096, 2, 1000, 2, 0, 0},
    };
    std::uniform_int_distribution<size_t> sizes(8000, 65536);
    for (const Config& c : configs) {
        for (int k = 0; k < 8; k++) {
            size_t len = sizes(rng);
            int flavour = k < 6 ? 3 : k - 6;
            std::string s = Generate(rng, len, flavour);
            SCOPED_TRACE(testing::Message()
                         << "blk " << c.blk_size << " limit " << c.blk_limit << " width " << c.max_width
                         << " tab " << c.tab_size << " len " << len << " flavour " << flavour);
            CheckAgainstModel(s, c, rng);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ManipRandom, FileThatGrowsBetweenStepsMatchesTheModel) {
    // The data grows (a followed log, piped input) while lines are looked up: after each step
    // the view of what has come so far matches the model of those bytes, whether the growth
    // stays in one block, turns a file held whole into blocks, or adds blocks; some steps
    // look only at the start, so the index is cut off anywhere when the data grows.
    std::mt19937 rng(9090);
    const Config configs[] = {
        {1, 2, 1000, 4, 0},   {3, 3, 7, 2, 1},          {16, 8, 12, 8, 0},
        {64, 2, 1000, 16, 0}, {100, 3, 40, 3, 0, 700},  {256, 8, 1000, 4, 1},
        {1000, 4, 80, 8, 0},  {8192, 8, 1000, 4, 0, 0}, {512, 8, 1000, 4, 0, 2000},
    };
    std::uniform_int_distribution<int> flav(0, 3);
    for (const Config& c : configs) {
        for (int k = 0; k < 6; k++) {
            const size_t len = c.blk_size == 1 ? 500 : 3000 + 1500 * (size_t)k;
            const int flavour = k % 4 == 3 ? 3 : flav(rng);
            const std::string s = Generate(rng, len, flavour);
            size_t have = std::uniform_int_distribution<size_t>(1, len / 6)(rng);
            TestView t(s.substr(0, have), OptionsOf(c));
            while (true) {
                SCOPED_TRACE(testing::Message()
                             << "blk " << c.blk_size << " limit " << c.blk_limit << " width " << c.max_width
                             << " flavour " << flavour << " file " << k << " bytes " << have);
                if (rng() % 3 == 0) {
                    unsigned char buf[LINE_BUF_SIZE];
                    (void)GetLine(&t.vi, buf, 0, nullptr, nullptr, nullptr);
                } else {
                    CheckView(&t.vi, s.substr(0, have), c, rng);
                    if (HasFatalFailure()) return;
                }
                if (have == len) break;
                const size_t more =
                    std::min(len - have, std::uniform_int_distribution<size_t>(1, len / 4)(rng));
                ASSERT_EQ(pwrite(t.vi.file.fh, s.data() + have, more, (off_t)have), (ssize_t)more);
                have += more;
                ASSERT_EQ(GrowData(&t.vi, (std::int64_t)have, c.buffers, c.blk_size), 0);
                ASSERT_EQ(t.vi.file.l_len, (std::int64_t)have);
            }
            CheckView(&t.vi, s, c, rng);
            if (HasFatalFailure()) return;
        }
    }
}

TEST(ManipRandom, ReindexAfterOptionChangesMatchesTheModel) {
    std::mt19937 rng(77);
    for (int k = 0; k < 40; k++) {
        std::string s = Generate(rng, 3000 + k * 97, k % 3);
        TestView::Options o;
        o.blk_size = 64 + k * 13;
        o.blk_limit = 0;
        o.buffers = 2 + k % 7;
        TestView t(s, o);
        VIEW_INFO* fi = &t.vi;
        for (int step = 0; step < 4; step++) {
            LineModel before(s, fi->opts.max_width, fi->opts.tab_size, fi->opts.strip_bit8);
            fi->port.l_top_start =
                std::uniform_int_distribution<std::int64_t>(0, (std::int64_t)before.lines.size() - 1)(rng);
            std::int64_t blk, off;
            ASSERT_EQ(TopPos(fi, &blk, &off), 0);
            std::int64_t top_byte = blk * fi->file.blk_size + off;
            ASSERT_EQ(top_byte, before.lines[fi->port.l_top_start].start);
            fi->opts.max_width = std::uniform_int_distribution<int>(1, 120)(rng);
            fi->opts.tab_size = std::uniform_int_distribution<int>(0, 16)(rng);
            fi->opts.strip_bit8 = (int)(rng() & 1);
            ASSERT_EQ(Reindex(fi, blk, off), 0);
            LineModel after(s, fi->opts.max_width, fi->opts.tab_size, fi->opts.strip_bit8);
            ASSERT_EQ(fi->port.l_top_start, after.line_of[top_byte]) << "file " << k << " step " << step;
            // Lines after the top, read on from there, follow the new options.
            for (std::int64_t l = fi->port.l_top_start;
                 l < fi->port.l_top_start + 30 && l < (std::int64_t)after.lines.size(); l++) {
                unsigned char buf[LINE_BUF_SIZE];
                int len, col;
                std::int64_t abs;
                ASSERT_EQ(GetLine(fi, buf, l, &len, &col, &abs), 0);
                ASSERT_EQ(abs, after.lines[l].start);
                ASSERT_EQ(len, after.lines[l].end - after.lines[l].start);
            }
        }
    }
}

// The filtered view against the model: the lines whose text (line end cut off) an extended POSIX
// expression matches, or does not after '!', walked forward from the start and backward from
// random lines, with the count of shown lines.
void CheckFilterAgainstModel(const std::string& s, const Config& c, const std::string& pattern,
                             std::mt19937& rng, bool end_first = false) {
    TestView t(s, OptionsOf(c));
    VIEW_INFO* fi = &t.vi;
    fi->port.quick_mode = 1;   // no progress messages: there is no screen
    BLK_BUFFER* bb = nullptr;
    if (end_first) {   // the whole index made first
        ASSERT_EQ(FindBlk(fi, LINE_PAST_END, -1, 1, &bb), 1);
    }
    LineModel m(s, c.max_width, c.tab_size, c.strip);
    const bool invert = pattern[0] == '!';
    regex_t re;
    ASSERT_EQ(regcomp(&re, pattern.c_str() + (invert ? 1 : 0), REG_EXTENDED | REG_NOSUB), 0);
    const unsigned char mask = c.strip ? 0x7F : 0xFF;
    std::vector<std::int64_t> want;
    for (std::int64_t l = 0; l < (std::int64_t)m.lines.size(); l++) {
        std::string text;
        for (std::int64_t i = m.lines[l].start; i < m.lines[l].end; i++)
            text += char((unsigned char)s[i] & mask);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if ((regexec(&re, text.c_str(), 0, nullptr, 0) == 0) != invert) want.push_back(l);
    }
    regfree(&re);

    int rc = -1;
    ASSERT_EQ(SetFilter(fi, pattern, &rc), nullptr);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(fi->filter->shown, (std::int64_t)want.size());
    ASSERT_EQ((std::int64_t)fi->filter->counts.size(), fi->file.n_file_blks);   // one count a block

    std::vector<std::int64_t> got;
    for (std::int64_t l = 0;;) {
        std::int64_t next = -1;
        rc = NextShown(fi, l, &next);
        if (rc == 1) break;
        ASSERT_EQ(rc, 0);
        got.push_back(next);
        l = next + 1;
    }
    ASSERT_EQ(got, want);
    std::uniform_int_distribution<std::int64_t> any_line(0, (std::int64_t)m.lines.size() + 1);
    for (int round = 0; round < 20; round++) {
        const std::int64_t l = any_line(rng);
        auto it = std::upper_bound(want.begin(), want.end(), l);
        std::int64_t prev = -1;
        rc = PrevShown(fi, l, &prev);
        if (it == want.begin()) {
            ASSERT_EQ(rc, 1) << "line " << l;
        } else {
            ASSERT_EQ(rc, 0) << "line " << l;
            ASSERT_EQ(prev, *(it - 1)) << "line " << l;
        }
    }
}

TEST(ManipRandom, FilteredLinesMatchTheModel) {
    std::mt19937 rng(2612);
    const Config configs[] = {
        {7, 2, 5, 0, 0},    {16, 8, 12, 8, 1},   {64, 2, 1000, 16, 0},
        {100, 3, 40, 3, 0}, {1000, 4, 80, 8, 0}, {8192, 8, 1000, 4, 0},
    };
    const char* patterns[] = {"x", "ab", "[a-c][a-c]", "^[d-f]", "L$", "!x", "!^$"};
    std::uniform_int_distribution<int> flav(0, 3);
    std::uniform_int_distribution<size_t> sizes(1, 6000);
    for (const Config& c : configs) {
        for (int k = 0; k < 12; k++) {
            const size_t len = sizes(rng);
            const int flavour = flav(rng);
            const std::string s = Generate(rng, len, flavour);
            const char* pattern = patterns[k % (sizeof patterns / sizeof *patterns)];
            SCOPED_TRACE(testing::Message()
                         << "blk " << c.blk_size << " width " << c.max_width << " strip " << c.strip
                         << " len " << len << " flavour " << flavour << " pattern " << pattern);
            CheckFilterAgainstModel(s, c, pattern, rng);
            if (HasFatalFailure()) return;
        }
    }
}

}   // namespace

namespace {

// A line of random letters, now and then with "needle" in it (or `high`, its form with bit 7 set
// on some letters, when given), ended by `end`.
std::string NeedleLine(std::mt19937& rng, int longest, const char* end, const char* high = nullptr) {
    std::uniform_int_distribution<int> pick(0, 99);
    std::string line;
    const int n = pick(rng) * longest / 100;
    for (int i = 0; i < n; i++) line += (char)('a' + pick(rng) % 26);
    if (pick(rng) < 35)
        line.insert((size_t)(n ? pick(rng) % n : 0), high && pick(rng) < 50 ? high : "needle");
    return line + end;
}

}   // namespace

// Plain texts over files of many blocks, where the pass that counts the lines matches them too:
// lines broken at the width with the text across the break, every kind of line end, tabs, UTF-8,
// the text across block ends and a last line without a line end; each file on two threads, in
// segments counted from guesses, and with the whole index made before the filter is set.
TEST(ManipRandom, PlainTextFilterOverLongRunsMatchesTheModel) {
    struct Case {
        const char* what;
        Config c;
        const char* pattern;
        std::string (*line)(std::mt19937& rng);
    };
    const Case cases[] = {
        {"long lines broken at the width",
         {64, 4, 13, 4, 0},
         "needle",
         [](std::mt19937& r) { return NeedleLine(r, 60, "\n"); }},
        {"lines of up to 4 widths over blocks",
         {4096, 8, 40, 4, 0},
         "needle",
         [](std::mt19937& r) { return NeedleLine(r, 400, "\n"); }},
        {"CR, CR LF and LF CR ends",
         {100, 3, 30, 8, 0},
         "needle",
         [](std::mt19937& r) {
             static const char* ends[] = {"\r", "\r\n", "\n\r", "\n"};
             return NeedleLine(r, 40, ends[r() % 4]);
         }},
        {"tabs near the width",
         {64, 4, 20, 8, 0},
         "needle",
         [](std::mt19937& r) { return NeedleLine(r, 20, r() % 2 ? "\t\tx\n" : "\n"); }},
        {"UTF-8 and wide characters at the width",
         {100, 3, 9, 4, 0},
         "needle",
         [](std::mt19937& r) {
             return (r() % 2 ? "caf\xC3\xA9 \xE6\x97\xA5" : "") + NeedleLine(r, 12, "\n");
         }},
        {"the text across every block end",
         {7, 4, 1000, 4, 0},
         "needle",
         [](std::mt19937& r) { return NeedleLine(r, 30, "\n"); }},
        {"lines without the text",
         {64, 4, 25, 4, 0},
         "!needle",
         [](std::mt19937& r) { return NeedleLine(r, 50, "\n"); }},
        {"the eighth bit stripped",
         {64, 4, 80, 4, 1},
         "needle",
         [](std::mt19937& r) {
             return NeedleLine(r, 50, "\n",
                               "n\xE5\xE5"
                               "dl\xE5");
         }},
    };
    struct Utf8Mode {
        bool was = TextUtf8();
        Utf8Mode() { TextSetUtf8(true); }
        ~Utf8Mode() { TextSetUtf8(was); }
    } utf8;
    std::mt19937 rng(3107);
    for (int chunks : {0, 1, 3}) {
        SegmentMode mode(chunks);
        for (const Case& k : cases) {
            for (bool last_end : {true, false}) {
                std::string s;
                while ((std::int64_t)s.size() < 120 * k.c.blk_size) s += k.line(rng);
                if (!last_end) s += "last needle";
                for (bool end_first : {false, true}) {
                    SCOPED_TRACE(testing::Message() << k.what << ", segments of " << chunks << " chunks"
                                                    << (last_end ? "" : ", no last line end")
                                                    << (end_first ? ", End first" : ""));
                    CheckFilterAgainstModel(s, k.c, k.pattern, rng, end_first);
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

// End first on files of many blocks: long runs are counted in segments, on two threads, each
// segment after the first from a guess that the true count confirms or replaces; also on one
// thread with every segment after the first guessed (segments of one and three chunks). Line
// ends, tabs and long lines at every block boundary must give the same table as the model.
TEST(ManipRandom, EndCountsLongRunsLikeTheModel) {
    std::mt19937 rng(1213);
    const Config configs[] = {
        {4096, 8, 1000, 4, 0}, {4096, 8, 7, 4, 0},  {4096, 2, 80, 0, 1},
        {4096, 8, 1000, 8, 1}, {64, 8, 1000, 4, 0}, {100, 3, 13, 8, 1},
    };
    for (int chunks : {0, 1, 3}) {
        SegmentMode mode(chunks);
        for (const Config& c : configs) {
            for (int flavour = 0; flavour < 4; flavour++) {
                std::string s = Generate(rng, 150 * 4096 + 1234, flavour);
                SCOPED_TRACE(testing::Message() << "blk " << c.blk_size << " width " << c.max_width << " tab "
                                                << c.tab_size << " strip " << c.strip << " flavour "
                                                << flavour << " segments of " << chunks << " chunks");
                CheckEndAgainstModel(s, c);
                if (HasFatalFailure()) return;
            }
        }
    }
}

namespace {

// UTF-8 text: words of ASCII, accented letters, wide characters, emoji, combining marks, zero
// width spaces, C1 controls, cut-short and stray bytes, tabs and line ends; now and then a long
// line, so that characters meet the width and the block ends.
std::string GenerateUtf8(std::mt19937& rng, size_t len) {
    static const char* const kPieces[] = {"caf\xC3\xA9 ",
                                          "\xE6\x97\xA5\xE6\x9C\xAC",
                                          "\xF0\x9F\x8E\x89",
                                          "e\xCC\x81",
                                          "\xE2\x80\x8B",
                                          "\xC2\x85",
                                          "\xE6\x97",
                                          "\x80",
                                          "\t",
                                          "\n",
                                          "\r\n",
                                          "word ",
                                          "\xEF\xBC\xA1",
                                          "\xCC\x81\xCC\x81\xCC\x81",
                                          "\xF0\x9F"};
    std::uniform_int_distribution<int> pick(0, 99);
    std::string s;
    while (s.size() < len) {
        if (pick(rng) == 0) {
            for (int i = pick(rng) * 20; i > 0; i--) s += "\xE6\x97\xA5";
            continue;
        }
        s += kPieces[pick(rng) % (sizeof kPieces / sizeof *kPieces)];
    }
    s.resize(len);
    return s;
}

}   // namespace

TEST(ManipRandom, Utf8TextMatchesTheModelWithAndWithoutCharacters) {
    // Wide characters at the width and characters cut by block ends (blocks of 4 bytes up), in
    // UTF-8 mode and with YEW_CHARSET=cp437 (every byte one column).
    std::mt19937 rng(8088);
    const Config configs[] = {
        {4, 2, 1, 4, 0},     {5, 3, 2, 4, 0},        {7, 2, 3, 8, 0},     {16, 8, 5, 0, 0},
        {64, 2, 80, 8, 0},   {100, 3, 40, 4, 0},     {1000, 4, 80, 8, 1}, {8192, 8, 1000, 4, 0},
        {4096, 2, 79, 4, 0}, {1024, 8, 1000, 16, 0},
    };
    const bool was = TextUtf8();
    std::uniform_int_distribution<size_t> sizes(1, 6000);
    for (bool utf8 : {true, false}) {
        TextSetUtf8(utf8);
        for (const Config& c : configs) {
            for (int k = 0; k < 12; k++) {
                const size_t len = k < 2 ? (size_t)(k + 1) : sizes(rng);
                std::string s = GenerateUtf8(rng, len);
                SCOPED_TRACE(testing::Message()
                             << "utf8 " << utf8 << " blk " << c.blk_size << " width " << c.max_width
                             << " tab " << c.tab_size << " len " << len << " file " << k);
                CheckAgainstModel(s, c, rng);
                if (HasFatalFailure()) {
                    TextSetUtf8(was);
                    return;
                }
            }
        }
    }
    TextSetUtf8(was);
}

TEST(ManipRandom, EndCountsUtf8TextLikeTheModel) {
    // Long runs are counted in segments (on two threads, and on one with every segment after the
    // first from a guess): characters cut by the ends of blocks, chunks and segments as well.
    std::mt19937 rng(8089);
    const Config configs[] = {
        {4096, 8, 1000, 4, 0}, {4096, 8, 7, 4, 0}, {4096, 2, 80, 8, 0}, {64, 8, 1000, 4, 0}, {5, 3, 9, 4, 0},
    };
    for (int chunks : {0, 1, 3}) {
        SegmentMode mode(chunks);
        for (const Config& c : configs) {
            std::string s = GenerateUtf8(rng, c.blk_size < 64 ? 40000 : 150 * 4096 + 1234);
            SCOPED_TRACE(testing::Message() << "blk " << c.blk_size << " width " << c.max_width << " tab "
                                            << c.tab_size << " segments of " << chunks << " chunks");
            CheckEndAgainstModel(s, c);
            if (HasFatalFailure()) return;
        }
    }
}
