// Outside text on the screen: UTF-8 names and texts against the cells and columns they give.
#include <gtest/gtest.h>

#include <string>

#include "cons32/textcells.h"
#include "screen_fixture.h"

namespace {

class TextCells : public Screen {
protected:
    void TearDown() override {
        TextSetUtf8(true);
        TextSetCp437Screen(false);
        Screen::TearDown();
    }
    static std::string Utf8(unsigned row, unsigned col, unsigned n) { return HeadlessRowUtf8(row, col, n); }
};

struct TextCase {
    const char* name;
    std::string text;
    unsigned columns;    // display columns of the whole text
    std::string shown;   // a field of 6 columns, as UTF-8 (blanks fill it)
};

// The glyphs of bytes shown one a column: NBSP for 0xFF, box corners, the PC's control symbols.
const TextCase kUtf8Cases[] = {
    {"ASCII", "abc", 3, "abc   "},
    {"e acute", "caf\xC3\xA9", 4, "caf\xC3\xA9  "},
    {"combining mark joins its letter", "e\xCC\x81x", 2, "e\xCC\x81x    "},
    {"CJK wide", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"CJK cut at the edge", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9Ex", 7,
     "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
    {"wide character at the last column", "abc\xE6\x97\xA5\xE6\x9C\xAC", 7, "abc\xE6\x97\xA5 "},
    {"emoji", "\xF0\x9F\x8E\x89party", 7, "\xF0\x9F\x8E\x89part"},
    {"invalid byte",
     "\xFF"
     "ab",
     3,
     "\xC2\xA0"
     "ab   "},
    {"lead byte without its tail", "\xC3(", 2, "\xE2\x94\x9C(    "},
    {"C0 control and DEL", "\x01\x7F", 2, "\xE2\x98\xBA\xE2\x8C\x82    "},
    {"C1 control encoded", "\xC2\x85", 2, "\xE2\x94\xAC\xC3\xA0    "},
    // Bidirectional controls would reorder what follows on the terminal: shown as their bytes.
    {"right-to-left override in a name",
     "a\xE2\x80\xAE"
     "b",
     5,
     "a\xCE\x93\xC3\x87\xC2\xAB"
     "b "},
    {"left-to-right isolate", "\xE2\x81\xA6", 3, "\xCE\x93\xC3\xBC\xC2\xAA   "},
    {"pop directional isolate", "\xE2\x81\xA9", 3, "\xCE\x93\xC3\xBC\xE2\x8C\x90   "},
    {"surrogate half", "\xED\xA0\x80", 3, "\xCF\x86\xC3\xA1\xC3\x87   "},
    {"overlong slash", "\xC0\xAF", 2, "\xE2\x94\x94\xC2\xBB    "},
};

TEST_F(TextCells, Utf8NamesGiveCellsAndColumns) {
    for (const TextCase& c : kUtf8Cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextColumns(c.text), c.columns);
        Fill(2, '.');
        EXPECT_EQ(VIDWRITETEXTEOL(c.text.c_str(), 2, 10, COLOR_DEFAULT, 15), 0);
        EXPECT_EQ(Utf8(2, 10, 6), c.shown);
        EXPECT_EQ(Text(2, 9, 1), ".") << "nothing left of the field";
        EXPECT_EQ(Text(2, 16, 1), ".") << "nothing right of the field";
        EXPECT_EQ(Attrs(2, 10, 6), "70 70 70 70 70 70");
    }
}

TEST_F(TextCells, WideCharacterTakesTwoCells) {
    const char* name = "a\xE6\x97\xA5"
                       "b";
    EXPECT_EQ(VIDWRITETEXT(name, 3, 0, COLOR_DEFAULT, 80), 4u);
    EXPECT_EQ(CellChar(HeadlessCell(3, 1)), U'\u65E5');
    EXPECT_TRUE(HeadlessCell(3, 1) & CELL_WIDE);
    EXPECT_TRUE(HeadlessCell(3, 2) & CELL_RIGHT);
    EXPECT_EQ(CellChar(HeadlessCell(3, 3)), U'b');
    // One column left: a blank, never half a character.
    EXPECT_EQ(VIDWRITETEXT(name, 4, 78, COLOR_DEFAULT, 2), 2u);
    EXPECT_EQ(Utf8(4, 78, 2), "a ");
}

TEST_F(TextCells, MeasuresNeverSplitACharacter) {
    const std::string s = "a\xE6\x97\xA5"
                          "e\xCC\x81"
                          "b";   // a, wide, e + mark, b: 5 columns
    unsigned used = 0;
    EXPECT_EQ(TextFit(s.data(), s.size(), 2, &used), 1u);   // the wide one does not fit in 1 more
    EXPECT_EQ(used, 1u);
    EXPECT_EQ(TextFit(s.data(), s.size(), 4, &used), 7u);   // the mark goes with its letter
    EXPECT_EQ(used, 4u);
    bool cut = false;
    EXPECT_EQ(TextSkip(s.data(), s.size(), 2, &cut), 4u);   // the wide one straddles column 2
    EXPECT_TRUE(cut);
    EXPECT_EQ(TextSkip(s.data(), s.size(), 3, &cut), 4u);
    EXPECT_FALSE(cut);
    EXPECT_EQ(TextPrevStart(s.data(), 4), 1u);
    EXPECT_EQ(TextCharLen(s.data(), s.size(), 4), 3u);   // e and its mark
    EXPECT_EQ(TextPrevStart("\xA9\xA9", 2), 1u);         // stray bytes: one at a time
}

TEST_F(TextCells, Cp437CharsetIsOneByteACell) {
    TextSetUtf8(false);
    const std::string name = "caf\xC3\xA9.txt";
    EXPECT_EQ(TextColumns(name), 9u);
    VIDWRITETEXTEOL(name.c_str(), 5, 0, COLOR_DEFAULT, 9);
    EXPECT_EQ(Text(5, 0, 10), name + " ");   // the glyphs of 0xC3 and 0xA9, as before
    VIDWRITESTRINGEOL(name.c_str(), 6, 0, COLOR_DEFAULT, 9);
    EXPECT_EQ(Text(6, 0, 10), Text(5, 0, 10));
}

TEST_F(TextCells, OwnTextsKeepTheirGlyphs) {
    // YEW's bytes are code page 437 in either mode: box lines, arrows, block 177.
    VIDWRITESTRING("\xDA\xC4\xBF\x18\xB1\x10", 7, 0, COLOR_DEFAULT);
    EXPECT_EQ(Utf8(7, 0, 6), "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\xE2\x86\x91\xE2\x96\x92\xE2\x96\xBA");
    EXPECT_EQ(Text(7, 0, 6), "\xDA\xC4\xBF\x18\xB1\x10");
}

TEST_F(TextCells, Cp437ScreenShowsWhatItCanAndBytesElse) {
    // The single-file program's text memory: é has a glyph there, a CJK character has not.
    TextSetCp437Screen(true);
    Cell cells[16];
    const std::string s = "\xC3\xA9\xE6\x97\xA5";
    unsigned n = TextToCells(s.data(), s.size(), 0x07, cells, 16);
    ASSERT_EQ(n, 4u);
    EXPECT_EQ(CellCp437(cells[0]), 0x82);
    EXPECT_EQ(CellCp437(cells[1]), 0xE6);
    EXPECT_EQ(CellCp437(cells[2]), 0x97);
    EXPECT_EQ(CellCp437(cells[3]), 0xA5);
    EXPECT_EQ(TextColumns(s), 4u);
}

}   // namespace
