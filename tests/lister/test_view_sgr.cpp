// Colours in viewed text: SGR sequences drawn as colours, taking no columns in line breaking,
// wrapping and the line count; other escapes shown as glyphs; with viewer.sgr_colors off, every
// escape byte a glyph as before.
#include "view_harness.h"

#include "common/settings.h"
#include "cons32/cellstyle.h"
#include "lister/linescan.h"
#include "common/numfmt.h"

using namespace viewtest;

namespace {

std::string Fmt8(std::uint64_t n) {
    char buf[16];
    return num_fmt8(buf, n);
}

const std::string E = Esc();

struct SgrSetting {
    explicit SgrSetting(bool on) {
        ViewSgrColours();   // registers it
        settings_set_bool("viewer.sgr_colors", on);
    }
    ~SgrSetting() { settings_set_bool("viewer.sgr_colors", true); }
};

class ViewSgrTest : public ViewTest {
protected:
    VidStyle StyleAt(unsigned row, unsigned col) {
        const VidStyle* s = CellVidStyle(HeadlessCell(row, col));
        return s ? *s : VidStyle{};
    }
};

TEST_F(ViewSgrTest, ColoursTakeNoColumns) {
    SgrSetting on(true);
    const std::string text = "plain " + E + "[31mred" + E + "[0m " + E + "[1;38;5;208mX" + E + "[m " + E +
                             "[2Jclear " + E + "[4" + "\n";
    EXPECT_EQ(ViewText(text, Esc()), 0);
    EXPECT_EQ(Row(1, 0, 25), std::string("plain red X \x1b[2Jclear \x1b[4"));
    const VidStyle red{1, VID_COLOR_NONE, 0}, orange{208, VID_COLOR_NONE, VID_BOLD};
    for (unsigned col = 0; col < 24; col++) {
        const VidStyle want = col >= 6 && col < 9 ? red : col == 10 ? orange : VidStyle{};
        EXPECT_EQ(StyleAt(1, col), want) << "column " << col;
        EXPECT_EQ(Attr(1, col), want.Plain() ? ATTR_DEFAULT : VidStyleAttr(want, ATTR_DEFAULT)) << col;
    }
}

TEST_F(ViewSgrTest, OffShowsTheBytes) {
    SgrSetting off(false);
    EXPECT_EQ(ViewText("a" + E + "[31mb\n", Esc()), 0);
    EXPECT_EQ(Row(1, 0, 7), "a\x1b[31mb");
    for (unsigned col = 0; col < 7; col++) EXPECT_EQ(StyleAt(1, col), VidStyle{}) << col;
}

// Wrapped at the screen's width, a line with colour codes breaks where the same text without
// them does, so both count the same lines; with the setting off the codes take columns.
TEST_F(ViewSgrTest, WrapAndLineCountFollowTheText) {
    std::string plain, coloured;
    for (int line = 0; line < 5; line++) {
        for (int i = 0; i < 30; i++) {
            const std::string word = "word" + std::to_string(i % 10) + " ";
            plain += word;
            coloured += E + "[3" + std::to_string(i % 8) + "m" + word + E + "[0m";
        }
        plain += "\n";
        coloured += "\n";
    }
    // Wrap is turned on once; the views after take it from the saved settings.
    EXPECT_EQ(ViewText(plain, "w" + Esc()), 0);
    const std::string plainCount = Row(0, 21, 8);
    EXPECT_EQ(plainCount, Fmt8(5 * 3));   // 180 columns a line: three rows of 80
    {
        SgrSetting on(true);
        EXPECT_EQ(ViewText(coloured, Esc()), 0);
        EXPECT_EQ(Row(0, 21, 8), plainCount);
        EXPECT_EQ(Trimmed(1), std::string(plain, 0, 80)) << "the codes take no columns";
    }
    {
        SgrSetting off(false);
        EXPECT_EQ(ViewText(coloured, Esc()), 0);
        EXPECT_NE(Row(0, 21, 8), plainCount);
    }
}

// A match and marked text keep their own colours over the text's.
TEST_F(ViewSgrTest, MatchAndMarkOverTheTextsColours) {
    SgrSetting on(true);
    OpenedView v(File(E + "[32mgreen text" + E + "[0m\n"));
    v.fi.pat.search_type = SEARCH_CASE;
    v.fi.search.l_search_pos = 5;   // "green": bytes 5 to 9
    v.fi.pat.search_len = 5;
    ASSERT_EQ(Redraw(&v.fi), 0);
    EXPECT_EQ(Trimmed(1), "green text");
    for (unsigned col = 0; col < 5; col++) {
        EXPECT_EQ(Attr(1, col), ATTR_FOUND_TEXT) << col;
        EXPECT_EQ(StyleAt(1, col), VidStyle{}) << col;
    }
    EXPECT_EQ(Attr(1, 6), ATTR_FOUND_LINE) << "the rest of the found line";
}

}   // namespace
