// Text writers, highlight strings, colours and clearing on the headless back-end.
#include <cstring>
#include <string>

#include "cons32/screen_fixture.h"

namespace {

using Writers = Screen;

struct EolCase {
    const char* str;
    unsigned col, eol;
    const char* row;   // columns 0 to 9 afterwards; the row was all '.'
};

TEST_F(Writers, EndColumnWriterFillsExactlyColToEol) {
    const EolCase cases[] = {
        {"", 2, 5, "..    ...."},         // empty string: blanks only
        {"ab", 2, 5, "..ab  ...."},       // padded
        {"abcd", 2, 5, "..abcd...."},     // exactly eol - col + 1: no blank
        {"abcdef", 2, 5, "..abcd...."},   // longer: cut after eol
        {"", 3, 3, "... ......"},         // col == eol, empty: one blank
        {"xyz", 3, 3, "...x......"},      // col == eol: one character
    };
    for (const EolCase& c : cases) {
        Fill(1, '.');
        EXPECT_EQ(VIDWRITESTRINGEOL(c.str, 1, c.col, COLOR_TOP_BOTTOM, c.eol), 0);
        EXPECT_EQ(Text(1, 0, 10), c.row) << '"' << c.str << "\" " << c.col << ".." << c.eol;
        for (unsigned col = c.col; col <= c.eol; ++col) EXPECT_EQ(AttrAt(1, col), 0x1F);
        EXPECT_EQ(AttrAt(1, c.eol + 1), 0x07);
    }
}

TEST_F(Writers, LengthLimitedWriters) {
    Fill(2, '.');
    VIDWRITESTRINGMAXN("abc", 2, 1, COLOR_DEFAULT, 10);
    EXPECT_EQ(Text(2, 0, 6), ".abc..");
    VIDWRITESTRINGMAXN("abcdef", 2, 1, COLOR_DEFAULT, 2);
    EXPECT_EQ(Text(2, 0, 6), ".abc..");   // only "ab" rewritten
    EXPECT_EQ(AttrAt(2, 3), 0x70);
    // N writes the bytes as they are, a NUL included.
    Fill(3, '.');
    VIDWRITESTRINGN("ab\0cd", 3, 0, COLOR_DEFAULT, 5);
    EXPECT_EQ(Text(3, 0, 6), std::string("ab\0cd.", 6));
}

TEST_F(Writers, RunsContinueOnTheNextRowAndStopAtTheLastCell) {
    Fill(4, '.');
    Fill(5, '.');
    VIDWRITESTRING("abcde", 4, 78, COLOR_DEFAULT);
    EXPECT_EQ(Text(4, 78), "ab");
    EXPECT_EQ(Text(5, 0, 4), "cde.");
    VIDWRITESTRING("wxyz", 24, 78, COLOR_DEFAULT);   // passes the end of the screen
    EXPECT_EQ(Text(24, 78), "wx");
    EXPECT_EQ(Text(0, 0, 2), "  ");
}

TEST_F(Writers, RightJustifiedTextEndsInTheColumn) {
    Fill(6, '.');
    VIDWRITESTRINGJUSTIFYRIGHT("abc", 6, 79, COLOR_DEFAULT);
    EXPECT_EQ(Text(6, 75), "..abc");
    // Longer than the columns left of it: the tail shows, still ending in the column.
    Fill(7, '.');
    VIDWRITESTRINGJUSTIFYRIGHT("abcdef", 7, 2, COLOR_DEFAULT);
    EXPECT_EQ(Text(7, 0, 5), "def..");
    Fill(8, '.');
    VIDWRITECSTRINGJUSTIFYRIGHT("~F1~:x", 8, 79, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    EXPECT_EQ(Text(8, 75), ".F1:x");
    EXPECT_EQ(Attrs(8, 76, 4), "1E 1E 1F 1F");
}

TEST_F(Writers, HighlightStringLength) {
    const struct {
        const char* str;
        int len;
    } cases[] = {
        {"~F1~:Default", 10}, {"~|~|", 0}, {"", 0}, {"abc", 3}, {"a~b|c", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(VIDCSTRINGLEN(c.str), c.len) << c.str;
    EXPECT_EQ(VIDCSTRINGLEN(std::string(600, 'x').c_str()), 512);
}

TEST_F(Writers, HighlightMarkersSwitchColoursWithinOneCallOnly) {
    VIDWRITECSTRING("~F1~:Default", 9, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    EXPECT_EQ(Text(9, 0, 10), "F1:Default");
    EXPECT_EQ(Attrs(9, 0, 4), "1E 1E 1F 1F");
    // Unbalanced: the rest stays highlighted; '|' switches like '~'.
    VIDWRITECSTRING("a|bc", 10, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    EXPECT_EQ(Attrs(10, 0, 3), "1F 1E 1E");
    // The next call starts in the normal colour again.
    VIDWRITECSTRING("xy", 10, 3, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    EXPECT_EQ(Attrs(10, 3, 2), "1F 1F");
}

TEST_F(Writers, HighlightEndColumnWriterPadsInTheNormalColour) {
    Fill(11, '.');
    VIDWRITECSTRINGEOL("ab~cd", 11, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, 7);
    EXPECT_EQ(Text(11, 0, 9), "abcd    .");
    EXPECT_EQ(Attrs(11, 0, 8), "1F 1F 1E 1E 1F 1F 1F 1F");
    Fill(11, '.');
    VIDWRITECSTRINGEOL("~abcdef", 11, 2, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, 4);
    EXPECT_EQ(Text(11, 0, 6), "..abc.");
}

TEST_F(Writers, HighlightStringShowsAtMost512Characters) {
    std::string big(600, 'x');
    VIDWRITECSTRING(big.c_str(), 0, 0, COLOR_DEFAULT, COLOR_DEFAULT);
    EXPECT_EQ(CellCp437(HeadlessCell(6, 31)), 'x');   // cell 511
    EXPECT_EQ(CellCp437(HeadlessCell(6, 32)), ' ');   // cell 512: not written
}

TEST_F(Writers, ColourTableIsACopyAndASmallerCountKeepsWorking) {
    int colors[NUM_COLORS];
    std::memcpy(colors, kDefaultColors, sizeof colors);
    colors[COLOR_CURSOR] = 0x4E;
    VIDSETCOLORS(colors, NUM_COLORS);
    colors[COLOR_CURSOR] = 0x11;   // not seen until loaded again
    VIDWRITESTRING("c", 0, 0, COLOR_CURSOR);
    EXPECT_EQ(AttrAt(0, 0), 0x4E);
    VIDSETCOLORS(colors, NUM_COLORS);   // same count again
    VIDWRITESTRING("c", 0, 0, COLOR_CURSOR);
    EXPECT_EQ(AttrAt(0, 0), 0x11);
    // Only the low byte is the attribute.
    VIDSETCOLOR(0x1234, COLOR_DEFAULT);
    VIDWRITESTRING("d", 0, 1, COLOR_DEFAULT);
    EXPECT_EQ(AttrAt(0, 1), 0x34);
    // Three entries after seven, then seven again: the table grows back.
    const int three[3] = {0x21, 0x22, 0x23};
    VIDSETCOLORS(three, 3);
    VIDWRITESTRING("e", 0, 2, 2);
    EXPECT_EQ(AttrAt(0, 2), 0x23);
    VIDSETCOLORS(kDefaultColors, NUM_COLORS);
    VIDWRITESTRING("f", 0, 3, COLOR_HI_INTENSITY);
    EXPECT_EQ(AttrAt(0, 3), 30);
}

TEST_F(Writers, ClearingAndCharacterRuns) {
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    EXPECT_EQ(HeadlessCell(0, 0), MakeCell(' ', 0x1F));
    EXPECT_EQ(HeadlessCell(24, 79), MakeCell(' ', 0x1F));
    Fill(3, '.');
    VIDCLEARLINE(3, COLOR_DEFAULT);
    EXPECT_EQ(Text(3), std::string(80, ' '));
    EXPECT_EQ(AttrAt(3, 79), 0x70);
    EXPECT_EQ(AttrAt(4, 0), 0x1F);
    Fill(5, '.');
    VIDCLEAREOL(5, 10, 12, COLOR_DEFAULT);
    EXPECT_EQ(Text(5, 8, 7), "..   ..");
    VIDWRITECHARN(0xC4, 6, 1, COLOR_DEFAULT, 3);
    EXPECT_EQ(Text(6, 0, 5), std::string(" \xC4\xC4\xC4 "));
}

TEST_F(Writers, CellAndAttributeOperations) {
    VIDWRITESTRING("hello", 2, 0, COLOR_DEFAULT);
    const unsigned char attr = 0x4F;
    VIDWRTNATTR(&attr, 3, 2, 1);
    EXPECT_EQ(Text(2, 0, 5), "hello");
    EXPECT_EQ(Attrs(2, 0, 5), "70 4F 4F 4F 70");
    Cell cells[5];
    unsigned len = sizeof cells;
    EXPECT_EQ(VIDREADCELLSTR(cells, &len, 2, 0), 0);
    EXPECT_EQ(len, sizeof cells);
    EXPECT_EQ(VIDWRTCELLSTR(cells, sizeof cells, 7, 75), 0);
    EXPECT_EQ(Text(7, 75), "hello");
    EXPECT_EQ(AttrAt(7, 77), 0x4F);
    // A start outside the screen is refused, nothing written.
    EXPECT_NE(VIDWRTCELLSTR(cells, sizeof cells, 25, 0), 0);
    EXPECT_NE(VIDWRTCELLSTR(cells, sizeof cells, 0, 80), 0);
}

}   // namespace
