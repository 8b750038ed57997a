// Saved screens and sections, boxes, scrolling, the cursor and the session on the headless back-end.
#include <string>
#include <vector>

#include "cons32/screen_fixture.h"

namespace {

using Regions = Screen;

// Writes the row number's letter into every row, so moved rows can be recognised.
void LetterRows() {
    // Writes 80 copies of one letter per row, so row 0 is all 'A' and row 24 is all 'Y'.
    for (unsigned r = 0; r < 25; ++r) VIDWRITECHARN((unsigned char)('A' + r), r, 0, COLOR_DEFAULT, 80);
}

TEST_F(Regions, SmallestBoxIsEightFrameCharactersAroundOneBlank) {
    LetterRows();
    // Arguments are column, row, width, height, frame attribute and fill attribute. This box
    // covers rows 1 to 3 and columns 1 to 3, and the letters outside it stay.
    VIDDRAWFILLEDBOX(1, 1, 3, 3, 0x1F, 0x4E, BOX_SINGLE);
    EXPECT_EQ(Text(0, 0, 5), "AAAAA");
    EXPECT_EQ(Text(1, 0, 5), "B\xDA\xC4\xBF"
                             "B");
    EXPECT_EQ(Text(2, 0, 5), "C\xB3 \xB3"
                             "C");
    EXPECT_EQ(Text(3, 0, 5), "D\xC0\xC4\xD9"
                             "D");
    // Only the inner cell takes the fill attribute 0x4E, while the frame keeps 0x1F.
    EXPECT_EQ(Attrs(2, 1, 3), "1F 4E 1F");
    VIDDRAWFILLEDBOX(5, 5, 4, 3, 0x1F, 0x1F, BOX_DOUBLE);
    EXPECT_EQ(Text(5, 5, 4), "\xC9\xCD\xCD\xBB");
    EXPECT_EQ(Text(6, 5, 4), "\xBA  \xBA");
    EXPECT_EQ(Text(7, 5, 4), "\xC8\xCD\xCD\xBC");
}

TEST_F(Regions, WidestBoxReachesTheLastColumn) {
    // Starting at 1, a width of 79 ends at column 79 and a height of 24 ends at row 24, the last
    // column and row of 80 by 25.
    VIDDRAWFILLEDBOX(1, 1, 79, 24, 0x1F, 0x1F, BOX_SINGLE);
    EXPECT_EQ(CellCp437(HeadlessCell(1, 79)), 0xBF);
    EXPECT_EQ(CellCp437(HeadlessCell(24, 79)), 0xD9);
}

TEST_F(Regions, SectionRestorePutsBackOnlyTheRectangle) {
    LetterRows();
    VidSection sec;
    // Saves columns 5 to 14 of rows 2 to 4, so columns 4 and 15 and rows 1 and 5 come back blank.
    ASSERT_EQ(VIDSAVESCREENSECTION(&sec, 5, 2, 10, 3), 0);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    EXPECT_EQ(VIDRESTORESCREENSECTION(&sec), 0);
    // The restore releases the saved cells and nulls the pointer. A second restore finds nothing
    // and still returns 0.
    EXPECT_EQ(sec.cells, nullptr);
    EXPECT_EQ(Text(2, 4, 12), " CCCCCCCCCC ");
    EXPECT_EQ(Text(4, 5, 10), "EEEEEEEEEE");
    EXPECT_EQ(Text(1, 5, 10), std::string(10, ' '));
    EXPECT_EQ(Text(5, 5, 10), std::string(10, ' '));
    EXPECT_EQ(AttrAt(3, 5), 0x70);
    // Column 15 is outside the saved rectangle, so it keeps the cleared screen's 0x1F.
    EXPECT_EQ(AttrAt(3, 15), 0x1F);
    // A second restore of the same record has nothing to put back.
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    EXPECT_EQ(VIDRESTORESCREENSECTION(&sec), 0);
    EXPECT_EQ(Text(3, 5, 10), std::string(10, ' '));
}

TEST_F(Regions, ScreenRestoreBringsBackCellsCursorShapeAndPositionOnce) {
    LetterRows();
    VIDCURSORON(CUR_LARGE);
    VIDSETCURPOS(7, 9);
    VidScreen scr;
    // The full-screen save also records the cursor shape and position.
    ASSERT_EQ(VIDSAVESCREEN(&scr), 0);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    VIDCURSOROFF();
    VIDSETCURPOS(0, 0);
    EXPECT_EQ(VIDRESTORESCREEN(&scr), 0);
    EXPECT_EQ(scr.cells, nullptr);
    EXPECT_EQ(Text(24, 0, 3), "YYY");
    VidCursorInfo info;
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.start, 0);
    EXPECT_EQ(info.attr, 0);
    unsigned row, col;
    HeadlessCursorPos(&row, &col);
    EXPECT_EQ(row, 7u);
    EXPECT_EQ(col, 9u);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    // The cells were released by the first restore, so the second one returns 1 and leaves the
    // cleared screen as it is.
    EXPECT_EQ(VIDRESTORESCREEN(&scr), 1);
    EXPECT_EQ(Text(24, 0, 3), "   ");
}

struct ScrollCase {
    const char* name;
    bool up;
    unsigned top, left, bot, right, lines;
    // Expected first column of rows 0..24 (letters = old rows, '.' = fill).
    const char* column0;
};

TEST_F(Regions, ScrollMovesTheRectangleAndFillsUncoveredRows) {
    // In "up 1" over rows 1 to 23, row 1 takes old row 2 ('C'), row 23 is filled, and rows 0 and
    // 24 are untouched. A count of 0 changes nothing. Any count at or above the height fills the
    // whole rectangle, up to 70000.
    const ScrollCase cases[] = {
        {"up 1", true, 1, 0, 23, 79, 1, "ACDEFGHIJKLMNOPQRSTUVWX.Y"},
        {"down 1", false, 1, 0, 23, 79, 1, "A.BCDEFGHIJKLMNOPQRSTUVWY"},
        {"up 3", true, 1, 0, 23, 79, 3, "AEFGHIJKLMNOPQRSTUVWX...Y"},
        {"up height", true, 1, 0, 23, 79, 23, "A.......................Y"},
        {"down more", false, 1, 0, 23, 79, 500, "A.......................Y"},
        {"up 0", true, 1, 0, 23, 79, 0, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"up huge", true, 0, 0, 24, 79, 70000, "........................."},
    };
    for (const ScrollCase& c : cases) {
        LetterRows();
        int rc = c.up ? VIDSCROLLUP(c.top, c.left, c.bot, c.right, c.lines, 0x4E)
                      : VIDSCROLLDOWN(c.top, c.left, c.bot, c.right, c.lines, 0x4E);
        EXPECT_EQ(rc, 0);
        std::string col0;
        for (unsigned r = 0; r < 25; ++r) {
            Cell cell = HeadlessCell(r, 0);
            // A cell reads as '.' only if it is a blank with the fill attribute, which tells the
            // fill apart from old content.
            col0 += CellCp437(cell) == ' ' && CellAttr(cell) == 0x4E ? '.' : char(CellCp437(cell));
        }
        EXPECT_EQ(col0, c.column0) << c.name;
    }
}

TEST_F(Regions, ScrollLeavesColumnsOutsideTheRectangle) {
    LetterRows();
    // Only columns 10 to 19 of rows 2 to 5 move, so columns 8, 9, 20 and 21 keep their row's own
    // letter.
    VIDSCROLLUP(2, 10, 5, 19, 1, 0x4E);
    EXPECT_EQ(Text(2, 8, 14), "CCDDDDDDDDDDCC");
    EXPECT_EQ(Text(5, 8, 14), "FF          FF");
    // This acts on the already scrolled rectangle. Row 4 receives row 2's D from the last scroll,
    // and rows 2 and 3 are filled.
    VIDSCROLLDOWN(2, 10, 5, 19, 2, 0x4E);
    EXPECT_EQ(Text(4, 8, 14), "EEDDDDDDDDDDEE");
    EXPECT_EQ(Text(3, 8, 14), "DD          DD");
}

TEST_F(Regions, CursorShapesReadBackAsSet) {
    const struct {
        int type;
        VidCursorInfo want;
    } cases[] = {
        {CUR_NORMAL, {-90, -100, 1, 0}},
        {CUR_LARGE, {0, -100, 1, 0}},
    };
    VidCursorInfo info;
    for (const auto& c : cases) {
        EXPECT_EQ(VIDCURSORON(c.type), 0);
        VIDGETCURTYPE(&info);
        EXPECT_EQ(info.start, c.want.start);
        EXPECT_EQ(info.end, c.want.end);
        EXPECT_EQ(info.width, 1);
        EXPECT_EQ(info.attr, 0);
    }
    VIDCURSOROFF();
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.attr, -1);
    // Start and end values that no named shape uses read back unchanged.
    const VidCursorInfo odd = {6, 7, 1, 0};
    VIDSETCURTYPE(&odd);
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.start, 6);
    EXPECT_EQ(info.end, 7);
}

TEST_F(Regions, FinishWithLeaveZeroBringsBackTheScreenFoundAtStart) {
    LetterRows();
    VIDCURSORON(CUR_LARGE);
    VIDSETCURPOS(3, 4);
    // The VIDSTART(1) below then records the letters, cursor shape and position for VIDFINISH(0)
    // to bring back.
    VIDFINISH(1);   // leaves the letters
    EXPECT_EQ(Text(10, 0, 2), "KK");

    ASSERT_EQ(VIDSTART(1), 0);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    VIDCURSOROFF();
    VIDSETCURPOS(20, 20);
    VIDFINISH(0);
    EXPECT_EQ(Text(10, 0, 2), "KK");
    VidCursorInfo info;
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.start, 0);
    EXPECT_EQ(info.attr, 0);
    unsigned row, col;
    HeadlessCursorPos(&row, &col);
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(col, 4u);

    ASSERT_EQ(VIDSTART(1), 0);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    VIDFINISH(1);   // leave: the last screen stays
    EXPECT_EQ(Text(10, 0, 2), "  ");
    EXPECT_EQ(AttrAt(10, 0), 0x1F);
}

TEST_F(Regions, SessionSizeComesFromTheBackEndAndOutlivesTheSession) {
    // Ends the fixture's session so the new size is picked up by the next VIDSTART. The size is
    // still reported after that session ends.
    VIDFINISH(0);
    HeadlessSetSize(100, 40);
    ASSERT_EQ(VIDSTART(0), 0);
    EXPECT_EQ(VIDGETWIDTH(), 100u);
    EXPECT_EQ(VIDGETHEIGHT(), 40u);
    VIDWRITESTRING("x", 39, 99, COLOR_DEFAULT);
    EXPECT_EQ(CellCp437(HeadlessCell(39, 99)), 'x');
    VIDFINISH(0);
    EXPECT_EQ(VIDISSTARTED(), 0);
    EXPECT_EQ(VIDGETWIDTH(), 100u);
    EXPECT_EQ(VIDGETHEIGHT(), 40u);
}

TEST(Session, ValuesBeforeTheFirstStart) {
    // The threadsafe style re-runs the test binary for the child, so no earlier test has started a
    // session there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process: nothing has started a session there yet.
    EXPECT_EXIT(
        {
            bool ok = VIDGETWIDTH() == 80 && VIDGETHEIGHT() == 25 && VIDISSTARTED() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}   // namespace
