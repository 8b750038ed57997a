// Cell styles: SGR parameters, nearest colours, and styles kept in the cells of the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "cons32/backend.h"
#include "cons32/cellstyle.h"
#include "cons32/cons32.h"

namespace {

// VidApplySgr reads a ';' or ':' separated parameter list into a VidStyle and reports false on any
// character that is not a digit or separator.
TEST(CellStyle, SgrParameters) {
    struct Case {
        const char* text;
        bool ok;
        VidStyle want;
    };
    // Traced cases: "01;34" is bold (1) with blue, colour 4; "38;2;300;0;0" clamps 300 to 255,
    // giving 0xFF0000; in "31;1;0;4" the 0 clears red and bold, leaving underline; "1;2;22" ends
    // plain because 22 takes back the bold; 90 and 107 are bright colours 8 and 15.
    const Case cases[] = {
        {"01;34", true, {4, VID_COLOR_NONE, VID_BOLD}},
        {"38;5;208", true, {208, VID_COLOR_NONE, 0}},
        {"38:5:9", true, {9, VID_COLOR_NONE, 0}},
        {"38;2;1;2;3;48;5;17", true, {VID_RGB | 0x010203, 17, 0}},
        {"38;2;300;0;0", true, {VID_RGB | 0xFF0000, VID_COLOR_NONE, 0}},   // clamped
        {"31;1;0;4", true, {VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}},
        {"1;2;22", true, {}},
        {"3;4;5;7;23;24;25;27", true, {}},
        {"31;41;39;49", true, {}},
        {"90;107", true, {8, 15, 0}},
        {";4", true, {VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}},         // an empty parameter is 0
        {"4;38;5", true, {VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}},     // colour without value
        {"58;5;3;4", true, {VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}},   // unknown: passed over
        {"", true, {}},
        {"1x", false, {}},
        {"target", false, {}},
    };
    for (const Case& c : cases) {
        VidStyle s;
        EXPECT_EQ(VidApplySgr(&s, c.text, std::strlen(c.text)), c.ok) << c.text;
        // The style is compared only when parsing succeeded; what a failed parse leaves in it is
        // not checked.
        if (c.ok) { EXPECT_EQ(s, c.want) << c.text; }
    }
}

TEST(CellStyle, NearestColoursAndAttributes) {
    // VidNearestColor maps a 256-colour index or a VID_RGB value to the closest entry of a palette
    // of the given size: 196, pure red, lands on 9; a 256 palette keeps 244; 232 is the grey
    // 0x080808.
    EXPECT_EQ(VidNearestColor(196, 16), 9);   // pure red
    EXPECT_EQ(VidNearestColor(16, 16), 0);
    EXPECT_EQ(VidNearestColor(231, 16), 15);
    EXPECT_EQ(VidNearestColor(VID_RGB | 0x808080, 16), 8);
    EXPECT_EQ(VidNearestColor(VID_RGB | 0xFF8700, 256), 208);
    EXPECT_EQ(VidNearestColor(244, 256), 244);
    EXPECT_EQ(VidColorRgb(232), 0x080808u);

    struct Case {
        VidStyle style;
        unsigned char base, want;
    };
    // VidStyleAttr sets colours on a PC attribute (background high nibble, foreground low): blue,
    // colour 4, becomes PC 1, and bold adds 8, so 0x70 turns into 0x79; in the reverse case yellow
    // on blue, PC 6 on 1, is 0x16, swapped to 0x61.
    const Case cases[] = {
        {{4, VID_COLOR_NONE, VID_BOLD}, 0x70, 0x79},   // bold blue: bright blue, PC order
        {{1, VID_COLOR_NONE, 0}, 0x70, 0x74},          // red is PC colour 4
        {{VID_RGB | 0xFF0000, VID_COLOR_NONE, VID_BOLD}, 0x70, 0x7C},
        {{VID_COLOR_NONE, 2, 0}, 0x70, 0x20},
        {{VID_COLOR_NONE, VID_COLOR_NONE, VID_BOLD}, 0x70, 0x78},
        {{3, 4, VID_REVERSE}, 0x70, 0x61},   // yellow (PC brown) on blue, swapped
        {{VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}, 0x1F, 0x1F},
    };
    for (const Case& c : cases) EXPECT_EQ(VidStyleAttr(c.style, c.base), c.want) << int(c.want);
}

// This Screen is local to the file's anonymous namespace and stands apart from the shared fixture.
struct Screen : ::testing::Test {
    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessReset();
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(DEFAULT_COLORS, NUM_COLORS);
    }
    void TearDown() override { VIDFINISH(0); }
};

// The style goes into the cells under the text; plain attribute writes take it away again.
TEST_F(Screen, StyledCells) {
    VIDWRITESTRING("abcdef", 3, 10, COLOR_DEFAULT);
    const VidStyle orange{208, VID_COLOR_NONE, VID_BOLD};
    // Styles three cells from column 11, that is 11 to 13; the text written before stays.
    ASSERT_EQ(VIDSTYLECELLS(orange, 3, 3, 11), 0);
    // Equal styles share one nonzero number, a different attribute gets another, and the empty
    // style is 0.
    const unsigned n = VidStyleNumber(orange);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(VidStyleNumber(VidStyle{208, VID_COLOR_NONE, VID_BOLD}), n) << "one number a style";
    EXPECT_NE(VidStyleNumber(VidStyle{208, VID_COLOR_NONE, 0}), n);
    EXPECT_EQ(VidStyleNumber(VidStyle{}), 0u);
    for (unsigned c = 10; c < 16; ++c) {
        const Cell cell = HeadlessCell(3, c);
        EXPECT_EQ(CellCp437(cell), "abcdef"[c - 10]);
        const bool styled = c >= 11 && c < 14;
        EXPECT_EQ(CellStyle(cell), styled ? n : 0u) << c;
        // Unstyled cells keep the 0x70 that COLOR_DEFAULT wrote; styled ones get the style laid
        // over that same base.
        EXPECT_EQ(CellAttr(cell), styled ? VidStyleAttr(orange, 0x70) : 0x70) << c;
        if (styled) { EXPECT_EQ(*CellVidStyle(cell), orange); }
    }
    const unsigned char cursor = 0x0F;
    // Two attribute bytes at columns 11 and 12 clear their style; column 13 keeps it.
    VIDWRTNATTR(&cursor, 2, 3, 11);
    EXPECT_EQ(CellStyle(HeadlessCell(3, 11)), 0u) << "an attribute write replaces the style";
    EXPECT_EQ(CellAttr(HeadlessCell(3, 11)), 0x0F);
    EXPECT_EQ(CellStyle(HeadlessCell(3, 13)), n);
    // Styling with the empty style clears the number again.
    VIDSTYLECELLS(VidStyle{}, 1, 3, 13);
    EXPECT_EQ(CellStyle(HeadlessCell(3, 13)), 0u);
}

// A full table keeps giving the nearest PC colours.
TEST_F(Screen, FullStyleTable) {
    // Fills the style table with 5000 distinct RGB styles, after which a new style gets number 0.
    for (int i = 0; i < 5000; ++i) VidStyleNumber(VidStyle{VID_RGB | i, VID_COLOR_NONE, 0});
    const VidStyle late{VID_RGB | 0xFF0000, VID_RGB | 0x0000FF, VID_UNDERLINE};
    EXPECT_EQ(VidStyleNumber(late), 0u);
    VIDWRITESTRING("x", 0, 0, COLOR_DEFAULT);
    // A style that has no number is shown with the nearest PC colours: red foreground is C and
    // blue background is 1, giving 0x1C.
    VIDSTYLECELLS(late, 1, 0, 0);
    EXPECT_EQ(CellStyle(HeadlessCell(0, 0)), 0u);
    EXPECT_EQ(CellAttr(HeadlessCell(0, 0)), 0x1C);
}

}   // namespace
