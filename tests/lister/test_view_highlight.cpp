// Screen tests of highlighting: every match of the search after it ran, `*` to switch that off,
// and the highlight patterns of `#` with their pick list.
#include "common/settings.h"
#include "cons32/cellstyle.h"
#include "lister/highlight.h"
#include "view_harness.h"

namespace {

using namespace viewtest;

const std::string kEsc = Esc();

class HighlightTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ClearHighlights();
        HighlightAllOn();   // registers the setting
        settings_set_bool("viewer.highlight_all", true);
    }
    void TearDown() override {
        ClearHighlights();
        settings_set_bool("viewer.highlight_all", true);
        ViewTest::TearDown();
    }
};

// Attribute and style number of highlight pattern i drawn over the default colour.
unsigned char PatternAttr(int i) { return VidStyleAttr(HighlightStyle(i), ATTR_DEFAULT); }
unsigned PatternStyle(int i) { return VidStyleNumber(HighlightStyle(i)); }

TEST_F(HighlightTest, EveryMatchOfTheSearchIsColouredUntilStarSwitchesItOff) {
    // Row 1: "x ab ab" (the found match at column 2), row 2: "ab", row 3: "none".
    struct Case {
        const char* name;
        std::string keys;
        unsigned char found_row_other, second_row;   // attrs of (1, 5) and (2, 0)
    } cases[] = {
        {"text search", "sab\r", ATTR_FOUND_TEXT, ATTR_FOUND_TEXT},
        {"case-insensitive", "fAB\r", ATTR_FOUND_TEXT, ATTR_FOUND_TEXT},
        {"regular expression", "ra[b]\r", ATTR_FOUND_TEXT, ATTR_FOUND_TEXT},
        {"star first", "*sab\r", ATTR_FOUND_LINE, ATTR_DEFAULT},
        {"star twice", "**sab\r", ATTR_FOUND_TEXT, ATTR_FOUND_TEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings_set_bool("viewer.highlight_all", true);
        // A search reads a key waiting at each block, so the keys end with the search.
        OpenedView v(File("x ab ab\nab\nnone\n"));
        RunUntilKeysRunOut(c.keys, [&] { (void)ViewLoop(&v.fi); });
        EXPECT_EQ(Attr(1, 2), ATTR_FOUND_TEXT);   // the found match, always
        EXPECT_EQ(Attr(1, 4), ATTR_FOUND_LINE);
        EXPECT_EQ(Attr(1, 5), c.found_row_other);
        EXPECT_EQ(Attr(1, 6), c.found_row_other);
        EXPECT_EQ(Attr(2, 0), c.second_row);
        EXPECT_EQ(Attr(2, 1), c.second_row);
        EXPECT_EQ(Attr(2, 2), ATTR_DEFAULT);
        EXPECT_EQ(Attr(3, 0), ATTR_DEFAULT);
    }
    // The switch is a setting that outlives the view.
    View(File("ab\n"), "*" + kEsc);
    EXPECT_FALSE(settings_get_bool("viewer.highlight_all"));
}

TEST_F(HighlightTest, TwoPatternsOnOneRowEachInItsColour) {
    View(File("err warn err warnings\nplain\n"), "#err\r#w[a-z]+\r" + kEsc);
    const std::string row = Trimmed(1);
    ASSERT_EQ(row, "err warn err warnings");
    for (unsigned col = 0; col < row.size(); col++) {
        SCOPED_TRACE(col);
        const Cell cell = HeadlessCell(1, col);
        int want = -1;   // which pattern colours the column
        if (col < 3 || (col >= 9 && col < 12)) want = 0;
        if ((col >= 4 && col < 8) || col >= 13) want = 1;
        if (want < 0) {
            EXPECT_EQ(CellAttr(cell), ATTR_DEFAULT);
            EXPECT_EQ(CellStyle(cell), 0u);
        } else {
            EXPECT_EQ(CellAttr(cell), PatternAttr(want));
            EXPECT_EQ(CellStyle(cell), PatternStyle(want));
        }
    }
    EXPECT_NE(PatternAttr(0), PatternAttr(1));
    EXPECT_EQ(Attr(2, 0), ATTR_DEFAULT);
}

TEST_F(HighlightTest, EmptyEntryListsThePatternsAndDeleteRemovesOne) {
    // The list's bar starts on the newest pattern: Delete takes "warn", the list comes back with
    // "err" alone, Enter closes it.
    View(File("err warn\n"), "#err\r#warn\r#\r" + Ext(SC_DELETE) + "\r" + kEsc);
    EXPECT_EQ(HighlightPatterns(), std::vector<std::string>{"err"});
    EXPECT_EQ(Attr(1, 0), PatternAttr(0));
    EXPECT_EQ(Attr(1, 5), ATTR_DEFAULT);
    EXPECT_EQ(CellStyle(HeadlessCell(1, 5)), 0u);

    // Deleting the last one closes the list; with no pattern left the empty entry only says so.
    View(File("err\n"), "#\r" + Ext(SC_DELETE) + "#\r" + kEsc);
    EXPECT_EQ(Attr(1, 0), ATTR_DEFAULT);
    EXPECT_TRUE(HighlightPatterns().empty());
    EXPECT_EQ(Message(), "No highlight patterns");
}

TEST_F(HighlightTest, BadAndSurplusPatternsAreRefused) {
    View(File("abc\n"), "#a(\r" + kEsc);
    EXPECT_EQ(Message().rfind("Error compiling reg exp: ", 0), 0u) << Message();
    EXPECT_TRUE(HighlightPatterns().empty());

    std::string keys;
    for (char c = 'a'; c < 'a' + HIGHLIGHT_MAX + 1; c++) keys += std::string("#") + c + "\r";
    View(File("abcdefghi\n"), keys + kEsc);
    EXPECT_EQ(HighlightPatterns().size(), (size_t)HIGHLIGHT_MAX);
    EXPECT_NE(Message().find("8 patterns"), std::string::npos) << Message();
    EXPECT_EQ(Attr(1, 8), ATTR_DEFAULT);   // "i" was not taken
    EXPECT_EQ(Attr(1, 7), PatternAttr(7));
}

}   // namespace
