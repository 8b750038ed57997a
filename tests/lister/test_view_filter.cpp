// Screen tests of the filtered text layout: `&` with a pattern shows only the lines that match,
// under their own numbers, with the count on the top line and the filter on the banner row.
#include <fstream>
#include <sstream>

#include "common/settings.h"
#include "lister/filter.h"
#include "view_harness.h"

namespace {

using namespace viewtest;

const std::string kEsc = Esc();
constexpr int COL_COUNT = 21;

// Lines "line 1" .. "line n", with " ERR" after the numbers in `err`.
std::string Log(int n, std::initializer_list<int> err) {
    std::string s;
    for (int i = 1; i <= n; i++) {
        s += "line " + std::to_string(i);
        for (int k : err)
            if (k == i) s += " ERR";
        s += "\n";
    }
    return s;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FilterTest : public ViewTest {};

TEST_F(FilterTest, ShownLinesKeepTheirNumbersAndTheCountsSayHowMany) {
    struct Case {
        const char* name;
        std::string keys;
        std::vector<std::string> rows;   // rows from the first text row; then blank
        const char* count;
        const char* banner;
    } cases[] = {
        {"matches",
         "&ERR\r",
         {"  2:line 3 ERR", "  6:line 7 ERR", " 11:line 12 ERR", " 24:line 25 ERR"},
         "4",
         "Filter: ERR (4 of 30 lines)"},
        {"regular expression",
         "&^line [0-9] \r",
         {"  2:line 3 ERR", "  6:line 7 ERR"},
         "2",
         "Filter: ^line [0-9]  (2 of 30 lines)"},
        {"inverted",
         "&!ERR|line [12][0-9]\r",
         {"  0:line 1", "  1:line 2", "  3:line 4", "  4:line 5", "  5:line 6", "  7:line 8", "  8:line 9",
          " 29:line 30"},
         "8",
         "Filter: !ERR|line [12][0-9] (8 of 30 lines)"},
        {"nothing matches", "&nowhere\r", {}, "0", "Filter: nowhere (0 of 30 lines)"},
        {"empty pattern shows all again, from the same top line",
         "&ERR\r&\r",
         {"  2:line 3 ERR", "  3:line 4", "  4:line 5"},
         "30",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string numbers = ViewLocalInst()->opts.lineno_width > 0 ? "" : "l";
        View(File(Log(30, {3, 7, 12, 25})), numbers + c.keys + kEsc);
        for (size_t r = 0; r < c.rows.size(); r++) EXPECT_EQ(Trimmed(1 + (unsigned)r), c.rows[r]) << r;
        if (c.banner) {
            for (unsigned r = 1 + (unsigned)c.rows.size(); r <= TEXT_ROWS; r++)
                EXPECT_EQ(Trimmed(r), "") << r;
            EXPECT_EQ(Trimmed(STATUS_ROW), c.banner);
        } else {
            EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
        }
        EXPECT_EQ(Trimmed(0, COL_COUNT, 8), std::string(8 - std::strlen(c.count), ' ') + c.count);
    }
}

TEST_F(FilterTest, MovementAndGotoStayOnShownLines) {
    // Every third line matches: 3, 6, ..., 99 (33 lines shown).
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + (i % 3 == 0 ? " hit\n" : "\n");
    struct Case {
        const char* name;
        std::string keys;
        const char* top;
        const char* message;
    } cases[] = {
        {"down", Ext(SC_DOWN), "line 6 hit", ""},
        {"down, up", Ext(SC_DOWN) + Ext(SC_UP), "line 3 hit", ""},
        {"up at the first", Ext(SC_UP), "line 3 hit", "Start of File"},
        {"page down lands on the last screenful", Ext(SC_PGDN), "line 33 hit", ""},
        {"page down twice", Ext(SC_PGDN) + Ext(SC_PGDN), "line 33 hit", "End of File"},
        {"end", Ext(SC_END), "line 33 hit", "End of File"},
        {"end, home", Ext(SC_END) + Ext(SC_HOME), "line 3 hit", "End of File"},
        {"goto a shown line", "g9\r", "line 9 hit", ""},
        {"goto between: the nearer", "g10\r", "line 9 hit", ""},
        {"goto between: the nearer after", "g11\r", "line 12 hit", ""},
        {"goto past the last shown", "g100\r", "line 99 hit", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View(File(text), "&hit\r" + c.keys + kEsc);
        EXPECT_EQ(Trimmed(1), c.top);
        EXPECT_EQ(Message(), c.message);
    }
}

TEST_F(FilterTest, EscPartWayKeepsWhatWasFound) {
    // Many blocks, every line matching: ESC waiting when the scan reaches the second block stops it.
    std::string text;
    for (int i = 0; i < 40000; i++) text += "entry " + std::to_string(i) + "\n";
    std::string path = File(text);
    OpenedView v(path);
    RunUntilKeysRunOut("&entry\r" + kEsc, [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Message(), "Filter stopped: the lines found so far are shown");
    EXPECT_EQ(Trimmed(1), "entry 0");
    // Fewer lines than the file holds were counted, and the count says so.
    std::string count = Trimmed(0, COL_COUNT, 8);
    long shown = std::stol(count);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 40000);

    // Without ESC the whole file is counted (a key waiting would stop the scan).
    OpenedView whole(path);
    RunUntilKeysRunOut("&entry\r", [&] { (void)ViewLoop(&whole.fi); });
    EXPECT_EQ(Trimmed(0, COL_COUNT, 8), "  40,000");
}

TEST_F(FilterTest, SearchPassesOverHiddenLines) {
    // "needle" on hidden lines 1 and 4 and on shown line 3; the filter keeps lines with "keep".
    OpenedView v(File("a needle\nkeep 1\nkeep needle\nkeep 2\nb needle\nkeep 3\n"));
    RunUntilKeysRunOut("&keep\rsneedle\r", [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Message(), "Pattern Found!");
    EXPECT_EQ(v.fi.search.l_search_line, 2);
    EXPECT_EQ(Trimmed(2), "keep needle");
    EXPECT_EQ(Attr(2, 0), ATTR_FOUND_LINE);
    EXPECT_EQ(Attr(2, 5), ATTR_FOUND_TEXT);
    // Search again finds only the hidden one after it: not found, the match stays.
    RunUntilKeysRunOut(Ext(SC_F3), [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Message(), "Pattern not found");
    EXPECT_EQ(v.fi.search.l_search_line, 2);
    EXPECT_EQ(Attr(2, 5), ATTR_FOUND_TEXT);
}

TEST_F(FilterTest, LinesWrittenSinceStayFiltered) {
    // End looks at the file's size first: lines appended after the filter was set are counted,
    // and a last line that grew is matched again.
    std::string path = File(Log(30, {3, 7}) + "tail without");
    OpenedView v(path);
    RunUntilKeysRunOut("&ERR\r", [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Trimmed(STATUS_ROW), "Filter: ERR (2 of 31 lines)");
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs(" ERR\nline 32\nline 33 ERR\n", f);
    std::fclose(f);
    RunUntilKeysRunOut(Ext(SC_END), [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(v.fi.filter->shown, 4);
    EXPECT_EQ(Trimmed(1), "line 3 ERR");
    EXPECT_EQ(Trimmed(3), "tail without ERR");
    EXPECT_EQ(Trimmed(4), "line 33 ERR");
    EXPECT_EQ(Trimmed(5), "");
}

TEST_F(FilterTest, WriteTakesOnlyShownLines) {
    std::string path = File(Log(12, {2, 5, 9}));
    std::string out = dir + "/out.txt", all = dir + "/all.txt";
    // Marked from the top shown line (line 5) to the bottom row (line 9): lines 5 and 9.
    View(path, "&ERR\r" + Ext(SC_DOWN) + Alt(SC_ALT_M) + Alt(SC_ALT_B) + Alt(SC_ALT_W) + out + "\r" + kEsc);
    EXPECT_EQ(Slurp(out), "line 5 ERR\nline 9 ERR\n");
    // Nothing marked: every shown line.
    View(path, "&ERR\r" + Alt(SC_ALT_W) + all + "\r" + kEsc);
    EXPECT_EQ(Slurp(all), "line 2 ERR\nline 5 ERR\nline 9 ERR\n");
    EXPECT_EQ(Message(), "Shown lines written (3 lines)");
}

TEST_F(FilterTest, HexIgnoresTheFilterAndBadPatternsAreRefused) {
    View(File(Log(5, {4})), "&ERR\rh" + kEsc);
    // The byte rows from the top line's row on, hidden lines among them ("line 5" at 0x20).
    EXPECT_EQ(Trimmed(2).substr(0, 28), "0000:0020  6C 69 6E 65 20 35") << Trimmed(2);
    View(File(Log(5, {4})), "&ERR\rhh" + kEsc);
    EXPECT_EQ(Trimmed(1), "line 4 ERR");

    View(File(Log(5, {4})), "&a(\r" + kEsc);
    EXPECT_EQ(Message().rfind("Error compiling reg exp: ", 0), 0u) << Message();
    EXPECT_EQ(Trimmed(1), "line 1");
}

}   // namespace
