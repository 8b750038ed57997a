// Search commands from the viewer's key loop: prompts, histories, moving to the match and its
// colours, search again in both directions, messages, and the pattern carried to the next view.
#include "view_harness.h"

#include <cstring>

#include "common/hist.h"
#include "common/settings.h"
#include "lister/search.h"

using namespace viewtest;

namespace {

const std::string kEnter = "\r", kF3 = Ext(SC_F3), kShiftF3 = Ext(SC_SHIFT_F3);

// A search reads a key waiting at each block (ESC aborts, others are dropped), so every script
// below ends with the search it runs.
class SearchKeysTest : public ViewTest {
protected:
    // Runs the view's loop on an opened view until the keys run out.
    void Loop(OpenedView& v, const std::string& keys) {
        RunUntilKeysRunOut(keys, [&] { (void)ViewLoop(&v.fi); });
    }

    // Lines "line N" with `word` appended to the given line numbers (1-based).
    std::string LinesWith(int n, const std::string& word, std::initializer_list<int> at) {
        std::string s;
        for (int i = 1; i <= n; i++) {
            s += "line " + std::to_string(i);
            for (int k : at)
                if (k == i) s += " " + word;
            s += "\n";
        }
        return s;
    }

    static std::string Newest(const HIST* h) { return h->next > 0 ? h->entries[h->next - 1] : ""; }
};

TEST_F(SearchKeysTest, PromptsOfEveryCommand) {
    std::string path = File(NumberedLines(5));
    struct {
        std::string key;
        const char* prompt;
    } cases[] = {
        {"s", "Scan for case sensitive text "},
        {"/", "Scan for case sensitive text "},
        {"?", "Scan for case sensitive text reverse "},
        {"f", "Find case insensitive text "},
        {"\\", "Find case insensitive text "},
        {"|", "Find case insensitive text reverse "},
        {"r", "Search for regular expression "},
        {"R", "Search for regular expression reverse "},
        {".", "Search for HEX string: "},
        {">", "Search reverse for HEX string: "},
        {",", "Search for HEX (0xFF) or DEC 32 bit VALUE: "},
        {"<", "Search reverse for HEX (0xFF) or DEC 32 bit VALUE: "},
    };
    for (const auto& c : cases) {
        OpenedView v(path);
        Loop(v, c.key);
        EXPECT_EQ(Row(STATUS_ROW, 0, (unsigned)std::strlen(c.prompt)), c.prompt) << c.key;
        EXPECT_EQ(Attr(STATUS_ROW, 0), ATTR_TOP_BOTTOM);
    }
}

TEST_F(SearchKeysTest, FindsMovesAndColoursTheMatch) {
    OpenedView v(File(LinesWith(100, "needle", {60})));
    Loop(v, "s" + std::string("needle") + kEnter);
    EXPECT_EQ(Message(), "Pattern Found!");
    EXPECT_EQ(v.fi.search.l_search_line, 59);
    EXPECT_EQ(v.fi.search.search_pos, 8);
    EXPECT_EQ(v.fi.port.l_top_start, 59 - TEXT_ROWS / 3);   // a third of the screen above the match
    unsigned row = 1 + (unsigned)(59 - v.fi.port.l_top_start);
    EXPECT_EQ(Trimmed(row), "line 60 needle");
    EXPECT_EQ(Attr(row, 0), ATTR_FOUND_LINE);
    for (unsigned c = 8; c < 14; c++) EXPECT_EQ(Attr(row, c), ATTR_FOUND_TEXT) << c;
    EXPECT_EQ(Attr(row - 1, 0), ATTR_DEFAULT);
    EXPECT_EQ(Newest(v.fi.hists.search_hst_txt), "needle");
}

TEST_F(SearchKeysTest, SearchAgainBothWays) {
    OpenedView v(File(LinesWith(200, "mark", {40, 80, 120})));
    Loop(v, kF3);
    EXPECT_EQ(Message(), "No search pattern defined");

    Loop(v, "smark" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_line, 39);
    Loop(v, kF3);
    EXPECT_EQ(v.fi.search.l_search_line, 79);
    Loop(v, kF3);
    EXPECT_EQ(v.fi.search.l_search_line, 119);
    Loop(v, kShiftF3);
    EXPECT_EQ(v.fi.search.l_search_line, 79);
    EXPECT_EQ(v.fi.pat.search_dir, SEARCH_FORWARDS);   // set back after the reverse search
    Loop(v, kF3);
    Loop(v, kF3);
    EXPECT_EQ(Message(), "Pattern not found");
    EXPECT_EQ(v.fi.search.l_search_line, 119);   // a failed search again keeps the old match

    // Backwards from the end: the nearest match above, then the one before it.
    Loop(v, Ext(SC_END) + "?mark" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_line, 119);
    Loop(v, kF3);
    EXPECT_EQ(v.fi.search.l_search_line, 79);
}

TEST_F(SearchKeysTest, NewSearchThatFailsForgetsTheOldMatch) {
    OpenedView v(File(LinesWith(30, "here", {3})));
    Loop(v, "shere" + kEnter);
    EXPECT_EQ(Attr(3, 0), ATTR_FOUND_LINE);
    Loop(v, "szzz" + kEnter);
    EXPECT_EQ(Message(), "Pattern not found");
    EXPECT_EQ(v.fi.search.l_search_pos, -1);
    EXPECT_EQ(Attr(3, 0), ATTR_DEFAULT);   // redrawn without the marking

    // ESC or an empty entry at a prompt puts the banner back and changes nothing.
    Loop(v, "s" + Esc() + "s" + kEnter);
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
    EXPECT_EQ(std::string(v.fi.pat.search_str), "zzz");
}

TEST_F(SearchKeysTest, EscapeStopsALongSearchWhereTheViewWas) {
    OpenedView v(File(NumberedLines(20000)));
    Loop(v, Ext(SC_PGDN) + "sqqq" + kEnter + Esc());
    EXPECT_EQ(Message(), "Search Aborted");
    EXPECT_EQ(v.fi.port.l_top_start, TEXT_ROWS - 1);
    EXPECT_EQ(Trimmed(1), "line 23");
}

TEST_F(SearchKeysTest, CaseInsensitiveFind) {
    OpenedView v(File("\xC1\x42\x43 \xE1\x62\x63\nxx aBc\n"));
    Loop(v, "fabc" + kEnter);
    EXPECT_EQ(v.fi.pat.search_type, SEARCH_NOCASE);
    EXPECT_EQ(std::string(v.fi.pat.search_str), "ABC");
    EXPECT_EQ(v.fi.search.l_search_pos, 11);
    EXPECT_EQ(v.fi.search.l_search_line, 1);
}

TEST_F(SearchKeysTest, ValueAndHexSearches) {
    std::string data = "header\n";
    data += std::string("\x41\x02\x07\x00", 4) + "..";
    data += std::string("\x41\x02\x00\x00", 4) + "..AB..";
    OpenedView v(File(data));
    Loop(v, ",0x241" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_pos, 13);
    EXPECT_EQ(v.fi.pat.search_len, 4);
    Loop(v, ",0x241S" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_pos, 7);
    EXPECT_EQ(v.fi.pat.search_len, 2);
    Loop(v, ".41 4 2" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_pos, 19);
    EXPECT_EQ(Newest(v.fi.hists.search_hst_hex), "41 4 2");
    Loop(v, ",65" + kEnter);
    EXPECT_EQ(Message(), "Pattern not found");
    EXPECT_EQ(Newest(v.fi.hists.search_hst_val), "65");

    Loop(v, ",12x" + kEnter);
    EXPECT_EQ(Message(), "Error: Invalid character 'x'");
    Loop(v, ",S5" + kEnter);
    EXPECT_EQ(Message(), "Error: Invalid character 'S'");
    Loop(v, ".   " + kEnter);
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
    // Characters outside a prompt's set are refused.
    Loop(v, ",q");
    EXPECT_EQ(Row(STATUS_ROW, 45, 1), " ");
}

TEST_F(SearchKeysTest, MatchOffToTheRightScrollsSideways) {
    std::string line = std::string(150, '-') + "far\n";
    OpenedView v(File("x\n" + line));
    Loop(v, "sfar" + kEnter);
    EXPECT_EQ(v.fi.port.left_start, 80);   // column 150 comes into view in steps of 10
    EXPECT_EQ(Attr(2, 150 - 80), ATTR_FOUND_TEXT);
    Loop(v, Ext(SC_CTRL_LEFT) + "sx" + kEnter);
    EXPECT_EQ(v.fi.port.left_start, 0);
}

TEST_F(SearchKeysTest, WrapForgetsThePattern) {
    OpenedView v(File(LinesWith(30, "word", {5})));
    Loop(v, "sword" + kEnter);
    Loop(v, "w" + kF3);
    EXPECT_EQ(Message(), "No search pattern defined");
}

TEST_F(SearchKeysTest, RegexpFromTheKeys) {
    OpenedView v(File("alpha\nbeta\n  gamma\n"));
    Loop(v, "r^ *g[a-z]+" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_line, 2);
    EXPECT_EQ(v.fi.pat.search_len, 7);
    Loop(v, "r(x" + kEnter);
    EXPECT_EQ(Message(), "Error compiling reg exp: Badly placed parenthesis");
    // Shift-F3 after r goes backwards: from the third 'a' to the second.
    Loop(v, "ra" + kEnter);
    EXPECT_EQ(v.fi.search.l_search_pos, 0) << Message();
    Loop(v, kF3);
    EXPECT_EQ(v.fi.search.l_search_pos, 4) << Message();
    Loop(v, kF3);
    EXPECT_EQ(v.fi.search.l_search_pos, 9) << Message();
    Loop(v, kShiftF3);
    EXPECT_EQ(Message(), "Pattern Found!");
    EXPECT_EQ(v.fi.search.l_search_pos, 4);
    EXPECT_EQ(v.fi.pat.search_dir, SEARCH_FORWARDS);

    // R asks for a reverse search from the top of the view, then F3 goes on backwards.
    std::string rows;
    for (int i = 1; i <= 80; i++) rows += "row " + std::to_string(i) + "\n";
    OpenedView w(File(rows, "rows.txt"));
    Loop(w, Ext(SC_END));
    const std::int64_t top = w.fi.port.l_top_start;   // "row top+1"
    ASSERT_GT(top, 20);
    Loop(w, "R7$" + kEnter);
    std::int64_t want = (top - 7) / 10 * 10 + 7;   // the last row ending in 7 above the top line
    EXPECT_EQ(w.fi.search.l_search_line, want - 1);
    EXPECT_EQ(w.fi.pat.search_dir, SEARCH_BACKWARDS);
    Loop(w, kF3);
    EXPECT_EQ(w.fi.search.l_search_line, want - 11);
}

// Patterns longer than the field and than YEW.CFG's history of them holds: up to 255 bytes are
// taken, the field scrolls and shows at its closing bracket that the text is full, the match is
// on the line that holds the whole pattern, and the long text is kept in the history file's list.
TEST_F(SearchKeysTest, LongPatternsAreTakenWholeAndFoundOnTheirLine) {
    settings_reset();
    const std::string head(40, 'h'), pattern = head + "-second";
    OpenedView v(File("x " + head + "-first\ny " + pattern + "\n"));
    Loop(v, "s" + pattern + kEnter);
    EXPECT_EQ(Message(), "Pattern Found!");
    EXPECT_EQ(v.fi.search.l_search_line, 1);
    EXPECT_EQ(v.fi.pat.search_len, 47);
    EXPECT_EQ(settings_history("viewer.search"), std::vector<std::string>{pattern});
    EXPECT_EQ(v.fi.hists.search_hst_txt->next, 0) << "YEW.CFG's list keeps only the texts that fit";
    Loop(v, "sshort" + kEnter);
    EXPECT_EQ(Newest(v.fi.hists.search_hst_txt), "short");
    EXPECT_EQ(settings_history("viewer.search"), (std::vector<std::string>{"short", pattern}));

    // 300 keys: 255 taken, the rest ignored; the field shows the text's end and the full mark.
    const unsigned field = (unsigned)std::strlen("Scan for case sensitive text ") + 1;
    Loop(v, "s" + std::string(254, 'z') + "y" + std::string(45, 'x'));
    EXPECT_EQ(Row(STATUS_ROW, field, 40), std::string(39, 'z') + "y");
    EXPECT_EQ(Row(STATUS_ROW, field + 40, 1), "\xFE");
    Loop(v, "s" + std::string(300, 'z') + kEnter);
    EXPECT_EQ(v.fi.pat.search_len, 255);
    Loop(v, "sabc");
    EXPECT_EQ(Row(STATUS_ROW, field + 40, 1), "]");
}

TEST_F(SearchKeysTest, PatternCarriesToTheNextView) {
    // A regular expression whose match is shorter than its text still works in the next view.
    std::string first = File("xx ab\n", "one.txt"), second = File("zzz\nyy aab\n", "two.txt");
    {
        OpenedView v(first);
        Loop(v, "ra+b" + kEnter);
        EXPECT_EQ(v.fi.pat.search_len, 2);
        SaveInstLocal(&v.fi);   // as the view does when it ends
    }
    OpenedView v(second);
    EXPECT_EQ(v.fi.pat.search_type, SEARCH_REGEXP);
    Loop(v, kF3);
    EXPECT_EQ(Message(), "Pattern Found!");
    EXPECT_EQ(v.fi.search.l_search_pos, 7);
    EXPECT_EQ(v.fi.pat.search_len, 3);
}

TEST_F(SearchKeysTest, SearchInTheHexLayout) {
    std::string data(4000, '.');
    data.replace(3000, 4, "find");
    OpenedView v(File(data));
    Loop(v, "h" + std::string("sfind") + kEnter);
    EXPECT_EQ(v.fi.port.mode, MODE_HEX);
    // The match's row goes a third of the way down.
    EXPECT_EQ(v.fi.port.l_hex_pos, 3000 / 16 * 16 - (TEXT_ROWS / 3) * 16);
    unsigned row = 1 + (unsigned)((3000 - v.fi.port.l_hex_pos) / 16);
    unsigned k = 3000 % 16;
    EXPECT_EQ(Attr(row, 0), ATTR_FOUND_LINE);
    EXPECT_EQ(Attr(row, 11 + 3 * k), ATTR_FOUND_TEXT);
    EXPECT_EQ(Attr(row, 60 + k), ATTR_FOUND_TEXT);
    EXPECT_EQ(Attr(row, 60 + k + 4), ATTR_FOUND_LINE);
    // Search again starts after the match on screen.
    Loop(v, kF3);
    EXPECT_EQ(Message(), "Pattern not found");
}

}   // namespace
