// Direct text-video back-end on a memory image: cells, BIOS state, cursor shapes and scrolling.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>
#include <string>

#include "cons32/cons32.h"
#include "cons32/cons32dos.h"

namespace {

// Attribute bytes by colour number, as the tests read them back: COLOR_DEFAULT writes 112 (0x70),
// COLOR_TOP_BOTTOM 31, COLOR_FOUND_LINE 71 and COLOR_MARKED_TEXT 7.
const int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

// A started session on a fresh memory image of the given size.
void StartImage(unsigned cols = 80, unsigned rows = 25, int save = 0) {
    VidUseBackend(VidDosBackend());
    // The image must be selected before VIDSTART, which takes the mode from the image's BIOS
    // fields.
    DosSelectScreen(DosScreen::Image, cols, rows);
    ASSERT_EQ(VIDSTART(save), 0);
    VIDSETCOLORS(kColors, NUM_COLORS);
}

class DosImage : public ::testing::Test {
protected:
    void TearDown() override {
        // Finishes with 1, keeping the last screen, only if a test left its session open.
        if (VIDISSTARTED()) VIDFINISH(1);
        // Clears the painter so that a later test does not paint into a leftover back-end.
        DosSetPainter(nullptr);
    }
    static TextMemory& Mem() { return *DosTextMemory(); }
    static unsigned Cols() { return Mem().bios.cols; }
    // Cells are stored row by row with the BIOS column count as stride: (1, 78) on 80 columns is
    // cell 158.
    static Cell At(unsigned row, unsigned col) { return Mem().cells[row * Cols() + col]; }
    // The raw bytes of the memory, as a PC would see them at 0xB8000.
    static unsigned char Byte(std::size_t offset) {
        Cell c = Mem().cells[offset / 2];
        // Two bytes to a cell, character at the even offset and attribute at the odd one: offset
        // 317 is the attribute of cell 158.
        return offset % 2 == 0 ? CellCp437(c) : CellAttr(c);
    }
    // Every cell gets a character and an attribute that tell its row and column.
    static Cell Pattern(unsigned row, unsigned col) { return MakeCell('0' + (row + col) % 64, row + 1); }
    static void FillPattern() {
        // The row count comes from the BIOS byte plus one, so the fill covers exactly the rows the
        // mode has.
        unsigned rows = Mem().bios.rowsMinus1 + 1u;
        for (unsigned r = 0; r < rows; r++)
            for (unsigned c = 0; c < Cols(); c++) Mem().cells[r * Cols() + c] = Pattern(r, c);
    }
};

TEST_F(DosImage, ModeAndBufferComeFromTheBiosState) {
    struct Case {
        unsigned cols, rows;
    };
    for (Case c : {Case{80, 25}, Case{80, 50}, Case{40, 25}, Case{132, 43}}) {
        // The trace number encodes the size: 80 by 25 shows as 80025.
        SCOPED_TRACE(c.cols * 1000 + c.rows);
        StartImage(c.cols, c.rows);
        EXPECT_EQ(Mem().bios.cols, c.cols);
        EXPECT_EQ(Mem().bios.rowsMinus1, c.rows - 1);
        EXPECT_EQ(VIDGETWIDTH(), c.cols);
        EXPECT_EQ(VIDGETHEIGHT(), c.rows);
        Cell* buf = nullptr;
        unsigned len = 0;
        EXPECT_EQ(VidDosBackend()->getBuf(&buf, &len), 0);
        EXPECT_EQ(buf, Mem().cells);
        // The buffer is the image memory itself, and its length counts bytes: cols times rows
        // times CELL_SIZE.
        EXPECT_EQ(len, c.cols * c.rows * CELL_SIZE);
        // Finishes before the next size selects a new image.
        VIDFINISH(1);
    }
}

TEST_F(DosImage, RowCountByteOfZeroMeans25Rows) {
    StartImage(80, 43);
    // A zero row byte is read as 25 rows, whatever size the image was made with.
    Mem().bios.rowsMinus1 = 0;
    VidMode mode;
    EXPECT_EQ(VidDosBackend()->getMode(&mode), 0);
    EXPECT_EQ(mode.cols, 80);
    EXPECT_EQ(mode.rows, 25);
}

TEST_F(DosImage, CellWordsSitAtRowTimesWidthPlusColumn) {
    StartImage();
    // a and b go to (1, 78) and (1, 79), c and d to (2, 0) and (2, 1), all with attribute 31.
    VIDWRITESTRING("abcd", 1, 78, COLOR_TOP_BOTTOM);   // runs on into the next row
    // Byte offset (1 * 80 + 78) * 2 = 316.
    const std::size_t at = (1 * 80 + 78) * 2;
    const char* expect = "abcd";
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Byte(at + 2 * i), expect[i]);
        EXPECT_EQ(Byte(at + 2 * i + 1), 31);
    }
    EXPECT_EQ(At(2, 1), MakeCell('d', 31));

    const unsigned char attr = 0x4E;
    // Three attributes from (1, 79) reach (2, 1); (2, 2) keeps the blank 0x07 of a fresh image.
    VidDosBackend()->wrtNAttr(&attr, 3, 1, 79);   // characters stay
    EXPECT_EQ(At(1, 79), MakeCell('b', 0x4E));
    EXPECT_EQ(At(2, 1), MakeCell('d', 0x4E));
    EXPECT_EQ(At(2, 2), MakeCell(' ', 0x07));

    const Cell cell = MakeCell('x', 0x1F);
    VidDosBackend()->wrtNCell(&cell, 5, 3, 10);
    Cell back[6] = {};
    unsigned len = sizeof back;
    // The length is in bytes, so six cells are read; only the first five were written.
    VidDosBackend()->readCellStr(back, &len, 3, 10);
    EXPECT_EQ(len, sizeof back);   // the length is left as it was
    for (int i = 0; i < 5; i++) EXPECT_EQ(back[i], cell);
    EXPECT_EQ(back[5], MakeCell(' ', 0x07));

    Cell cells[2] = {MakeCell('p', 1), MakeCell('q', 2)};
    // sizeof cells passes the length in bytes, two cells.
    VidDosBackend()->wrtCellStr(cells, sizeof cells, 4, 0);
    EXPECT_EQ(At(4, 0), cells[0]);
    EXPECT_EQ(At(4, 1), cells[1]);
}

TEST_F(DosImage, RunsStopAtTheEndOfTheMemory) {
    StartImage();
    const Cell cell = MakeCell('z', 0x70);
    // 500 cells from (24, 70) are cut at the last cell (24, 79), so ten are written and the call
    // still succeeds.
    EXPECT_EQ(VidDosBackend()->wrtNCell(&cell, 500, 24, 70), 0);
    EXPECT_EQ(At(24, 79), cell);
    EXPECT_EQ(At(24, 69), MakeCell(' ', 0x07));
    // A start row past the last row writes nothing and still returns 0.
    EXPECT_EQ(VidDosBackend()->wrtNCell(&cell, 5, 30, 0), 0);   // nothing to write there
    Cell back[4] = {1, 2, 3, 4};
    unsigned len = sizeof back;
    // Only two of the four cells asked for exist from (24, 78); back[2] and back[3] keep their
    // preset values.
    VidDosBackend()->readCellStr(back, &len, 24, 78);
    EXPECT_EQ(back[1], cell);
    EXPECT_EQ(back[2], 3);   // nothing read from beyond the memory
}

TEST_F(DosImage, CursorPositionGoesThroughTheBios) {
    StartImage();
    // The position goes into the BIOS row and column bytes, and getCurPos reads it back from
    // there.
    EXPECT_EQ(VIDSETCURPOS(5, 10), 0);
    EXPECT_EQ(Mem().bios.curRow, 5);
    EXPECT_EQ(Mem().bios.curCol, 10);
    unsigned row = 0, col = 0;
    VidDosBackend()->getCurPos(&row, &col);
    EXPECT_EQ(row, 5u);
    EXPECT_EQ(col, 10u);
}

TEST_F(DosImage, CursorShapeWords) {
    StartImage();
    struct Case {
        const char* name;
        int (*apply)();
        std::uint16_t word;
        VidCursorInfo read;   // width is not reported
    };
    // Shape words hold the start line in the high byte and the end line in the low one; the hidden
    // cursor is 0x2000, read back as start 0x20 with attr -1.
    const Case cases[] = {
        {"normal", [] { return VIDCURSORON(CUR_NORMAL); }, 0x0607, {6, 7, 0, 0}},
        {"large", [] { return VIDCURSORON(CUR_LARGE); }, 0x0007, {0, 7, 0, 0}},
        {"off", [] { return VIDCURSOROFF(); }, 0x2000, {0x20, 0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.apply(), 0);
        EXPECT_EQ(Mem().bios.curShape, c.word);
        // A width of 99 set beforehand shows that VIDGETCURTYPE leaves the width untouched.
        VidCursorInfo info{0, 0, 99, 0};
        EXPECT_EQ(VIDGETCURTYPE(&info), 0);
        EXPECT_EQ(info.start, c.read.start);
        EXPECT_EQ(info.end, c.read.end);
        EXPECT_EQ(info.attr, c.read.attr);
        EXPECT_EQ(info.width, 99);
        // Hiding the cursor and putting back what was read keeps the shape.
        VIDCURSOROFF();
        EXPECT_EQ(VIDSETCURTYPE(&info), 0);
        EXPECT_EQ(Mem().bios.curShape, c.word);
    }
    // A shape word of 0 reads back as a hidden cursor.
    Mem().bios.curShape = 0;
    VidCursorInfo info{};
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.attr, -1);
    // A negative end gives the large block, word 0x0007.
    const VidCursorInfo percent_block{0, -100, 1, 0};
    VIDSETCURTYPE(&percent_block);
    EXPECT_EQ(Mem().bios.curShape, 0x0007);
}

TEST_F(DosImage, ScrollingMovesTheRectangleAndFillsWhatIsUncovered) {
    struct Case {
        bool up;
        unsigned top, left, bot, right, lines;
    };
    const Case cases[] = {
        {true, 1, 0, 23, 79, 1}, {false, 1, 0, 23, 79, 1}, {false, 0, 0, 24, 79, 1}, {true, 0, 0, 24, 79, 3},
        {true, 5, 10, 9, 20, 2}, {false, 5, 10, 9, 20, 2}, {true, 2, 0, 6, 79, 5},   {false, 2, 0, 6, 79, 9},
        {true, 2, 3, 6, 4, 0},   {false, 2, 3, 6, 4, 0},
    };
    StartImage();
    const unsigned char fill = 0x5A;
    for (const Case& c : cases) {
        // The trace names the direction, rectangle and line count of the case.
        SCOPED_TRACE(::testing::Message() << (c.up ? "up " : "down ") << c.top << "," << c.left << "-"
                                          << c.bot << "," << c.right << " by " << c.lines);
        // Refilling before each case makes every cell's expected value known from its row and
        // column alone.
        FillPattern();
        EXPECT_EQ(c.up ? VIDSCROLLUP(c.top, c.left, c.bot, c.right, c.lines, fill)
                       : VIDSCROLLDOWN(c.top, c.left, c.bot, c.right, c.lines, fill),
                  0);
        for (unsigned r = 0; r < 25; r++)
            for (unsigned col = 0; col < 80; col++) {
                Cell want = Pattern(r, col);
                if (r >= c.top && r <= c.bot && col >= c.left && col <= c.right) {
                    // The source row lies below for up and above for down; for up by 1 on rows 1
                    // to 23, row 23 would come from row 24, outside the rectangle, so it becomes
                    // fill.
                    int from = c.up ? int(r + c.lines) : int(r) - int(c.lines);
                    want =
                        (from < int(c.top) || from > int(c.bot)) ? MakeCell(' ', fill) : Pattern(from, col);
                }
                // ASSERT stops at the first wrong cell instead of reporting up to 2000.
                ASSERT_EQ(At(r, col), want) << "row " << r << " col " << col;
            }
    }
}

TEST_F(DosImage, ScrollingUpNeedsEightyColumnsScrollingDownDoesNot) {
    // At 40 and 132 columns a scroll down still works, while a scroll up ends the program on its
    // 80-column check.
    for (unsigned cols : {40u, 132u}) {
        SCOPED_TRACE(cols);
        StartImage(cols, 25);
        FillPattern();
        EXPECT_EQ(VIDSCROLLDOWN(0, 0, 24, cols - 1, 1, 0x07), 0);
        EXPECT_EQ(At(1, cols - 1), Pattern(0, cols - 1));
        EXPECT_EQ(At(0, 0), MakeCell(' ', 0x07));
        EXPECT_DEATH(VIDSCROLLUP(0, 0, 24, cols - 1, 1, 0x07),
                     "Assertion failed: VidWidth == 80, file cons32dos");
        VIDFINISH(1);
    }
}

TEST_F(DosImage, WritesNeedASession) {
    VidUseBackend(VidDosBackend());
    // No VIDSTART: the back-end's own write checks for a session.
    DosSelectScreen(DosScreen::Image);
    const Cell cell = MakeCell('x', 7);
    EXPECT_DEATH(VidDosBackend()->wrtNCell(&cell, 1, 0, 0),
                 "Assertion failed: VidStarted == 1, file cons32dos");
}

// The first session leaves text, cursor and shape behind; the second, started with 1, saves them,
// changes everything and, finishing with 0, puts them back.
TEST_F(DosImage, SessionGivesBackTheScreenItFound) {
    StartImage();
    VIDWRITESTRING("found", 3, 4, COLOR_DEFAULT);
    VIDSETCURPOS(7, 8);
    VIDCURSORON(CUR_NORMAL);
    VIDFINISH(1);

    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(1), 0);   // same memory, as a PC's screen stays between programs
    VIDCLEARSCREEN(COLOR_CURSOR);
    VIDSETCURPOS(0, 0);
    VIDCURSOROFF();
    VIDFINISH(0);
    EXPECT_EQ(At(3, 4), MakeCell('f', 112));
    // (0, 0) was blank 0x07 when the second session saved the screen, so the restore returns it to
    // that.
    EXPECT_EQ(At(0, 0), MakeCell(' ', 0x07));
    EXPECT_EQ(Mem().bios.curRow, 7);
    EXPECT_EQ(Mem().bios.curCol, 8);
    EXPECT_EQ(Mem().bios.curShape, 0x0607);
}

// The headless screen as a shell would have left it: a word and the cursor somewhere.
void PrepareHeadless() {
    // Finishing with 1 leaves "shell" on row 2 and the cursor at (3, 4) for the next back-end to
    // find.
    VidUseBackend(VidHeadlessBackend());
    HeadlessReset();
    ASSERT_EQ(VIDSTART(0), 0);
    VIDSETCOLORS(kColors, NUM_COLORS);
    VIDWRITESTRING("shell", 2, 0, COLOR_MARKED_TEXT);
    VIDSETCURPOS(3, 4);
    VIDFINISH(1);
}

TEST_F(DosImage, TerminalScreenIsAnImageCopiedToThePainter) {
    PrepareHeadless();
    DosSetPainter(VidHeadlessBackend());
    DosSelectScreen(DosScreen::Terminal);
    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(1), 0);
    EXPECT_EQ(DosScreenInUse(), DosScreen::Terminal);
    // At start the image is loaded from the painter's screen and cursor.
    EXPECT_EQ(At(2, 0), MakeCell('s', 7));   // the image starts as the terminal's screen
    EXPECT_EQ(Mem().bios.curRow, 3);
    EXPECT_EQ(Mem().bios.curCol, 4);
    VIDSETCOLORS(kColors, NUM_COLORS);

    VIDWRITESTRING("dos", 5, 1, COLOR_TOP_BOTTOM);
    VIDCURSORON(CUR_LARGE);
    VIDSETCURPOS(7, 9);
    // Writes go to the image only; the painter sees them after VIDFLUSH.
    EXPECT_EQ(HeadlessRowText(5, 1, 3), "   ");   // nothing painted before a flush
    VIDFLUSH();
    EXPECT_EQ(HeadlessRowText(5, 1, 3), "dos");
    EXPECT_EQ(HeadlessCell(5, 1), MakeCell('d', 31));
    unsigned row, col;
    HeadlessCursorPos(&row, &col);
    EXPECT_EQ(row, 7u);
    EXPECT_EQ(col, 9u);
    VidCursorInfo cur{};
    // The large cursor is painted as start 0 and visible, attr 0.
    VidHeadlessBackend()->getCurType(&cur);
    EXPECT_EQ(cur.start, 0);
    EXPECT_EQ(cur.attr, 0);
    VIDCURSOROFF();
    VIDFLUSH();
    VidHeadlessBackend()->getCurType(&cur);
    EXPECT_EQ(cur.attr, -1);

    VIDFINISH(0);   // the screen found at start comes back on the terminal too
    EXPECT_EQ(HeadlessRowText(2, 0, 5), "shell");
    EXPECT_EQ(HeadlessRowText(5, 1, 3), "   ");
    HeadlessCursorPos(&row, &col);
    EXPECT_EQ(row, 3u);
    EXPECT_EQ(col, 4u);
}

// A stand-in for /dev/vcsaN: the header (rows, columns, cursor column, cursor row), then cells.
struct VcsaFile {
    std::filesystem::path path;
    // The header holds rows, columns and cursor column and row, then every cell 'v' with attribute
    // 0x1E; the name carries the process id so that concurrent test processes use different files.
    VcsaFile(unsigned char rows, unsigned char cols, unsigned char x, unsigned char y) {
        path = std::filesystem::temp_directory_path() / ("vcsa_" + std::to_string(getpid()));
        std::ofstream out(path, std::ios::binary);
        const char head[4] = {char(rows), char(cols), char(x), char(y)};
        out.write(head, 4);
        for (unsigned i = 0; i < unsigned(rows) * cols; i++) out.put('v').put(char(0x1E));
    }
    // Removes the file when the test leaves scope, passed or failed.
    ~VcsaFile() { std::filesystem::remove(path); }
    std::vector<unsigned char> Bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(DosImage, VirtualConsoleMemoryIsReadAndWrittenInPlace) {
    // The console is 30 by 100, unlike the 80 by 25 asked for below.
    VcsaFile vcsa(30, 100, 4, 3);
    PrepareHeadless();
    DosSetPainter(VidHeadlessBackend());
    DosSelectScreen(DosScreen::Vcsa, 80, 25, vcsa.path.c_str());
    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(0), 0);
    EXPECT_EQ(DosScreenInUse(), DosScreen::Vcsa);
    // The size comes from the file's header, not from the DosSelectScreen arguments.
    EXPECT_EQ(VIDGETWIDTH(), 100u);
    EXPECT_EQ(VIDGETHEIGHT(), 30u);
    EXPECT_EQ(At(29, 99), MakeCell('v', 0x1E));
    EXPECT_EQ(Mem().bios.curCol, 4);
    EXPECT_EQ(Mem().bios.curRow, 3);

    VIDSETCOLORS(kColors, NUM_COLORS);
    // h takes the last cell of row 1 and i the first of row 2.
    VIDWRITESTRING("hi", 1, 99, COLOR_FOUND_LINE);   // runs on into row 2
    VIDSETCURPOS(10, 20);
    // The flush writes cells and cursor back into the file, column in byte 2 and row in byte 3.
    VIDFLUSH();
    std::vector<unsigned char> bytes = vcsa.Bytes();
    ASSERT_EQ(bytes.size(), 4u + 30 * 100 * 2);
    EXPECT_EQ(bytes[2], 20);   // cursor column
    EXPECT_EQ(bytes[3], 10);   // cursor row
    // Byte offset 4 + (1 * 100 + 99) * 2 = 402, past the header.
    const std::size_t at = 4 + (1 * 100 + 99) * 2;
    EXPECT_EQ(bytes[at], 'h');
    EXPECT_EQ(bytes[at + 1], 71);
    EXPECT_EQ(bytes[at + 2], 'i');
    EXPECT_EQ(bytes[at + 4], 'v');
    // The terminal shows the same rows, as far as its 80 x 25 reach.
    EXPECT_EQ(HeadlessCell(2, 0), MakeCell('i', 71));
    EXPECT_EQ(HeadlessCell(1, 79), MakeCell('v', 0x1E));
}

TEST_F(DosImage, MissingVirtualConsoleFailsOrFallsBackToTheTerminal) {
    const char* missing = "/nonexistent/vcsa9";
    PrepareHeadless();
    DosSetPainter(VidHeadlessBackend());
    VidUseBackend(VidDosBackend());
    DosSelectScreen(DosScreen::Vcsa, 80, 25, missing);
    // An explicitly chosen console that cannot be opened makes VIDSTART fail and leaves no
    // session.
    EXPECT_NE(VIDSTART(0), 0);
    EXPECT_EQ(VIDISSTARTED(), 0);
    // Auto falls back to terminal painting when the console file is missing.
    DosSelectScreen(DosScreen::Auto, 80, 25, missing);
    ASSERT_EQ(VIDSTART(0), 0);
    EXPECT_EQ(DosScreenInUse(), DosScreen::Terminal);
}

// On a terminal wider than 80 columns the memory is an 80-column text mode with the terminal's
// rows: the screen is laid out for it and a one-line scroll up works.
TEST_F(DosImage, TerminalOfAnyWidthGetsAnEightyColumnTextMode) {
    for (unsigned cols : {80u, 100u, 132u}) {
        SCOPED_TRACE(cols);
        VidUseBackend(VidHeadlessBackend());
        HeadlessReset();
        // Terminals of 80, 100 and 132 columns, each 30 rows high.
        HeadlessSetSize(cols, 30);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        VIDWRITESTRING("shell", 2, 0, COLOR_MARKED_TEXT);
        VIDFINISH(1);
        DosSetPainter(VidHeadlessBackend());
        DosSelectScreen(DosScreen::Terminal);
        VidUseBackend(VidDosBackend());
        ASSERT_EQ(VIDSTART(1), 0);
        // The memory is 80 wide whatever the terminal width, and takes the terminal's 30 rows.
        EXPECT_EQ(VIDGETWIDTH(), 80u);
        EXPECT_EQ(VIDGETHEIGHT(), 30u);
        EXPECT_EQ(At(2, 0), MakeCell('s', 7));
        VIDSETCOLORS(kColors, NUM_COLORS);
        VIDWRITESTRING("top", 1, 0, COLOR_TOP_BOTTOM);
        // n, e and x take columns 77 to 79 of row 2, t goes to (3, 0); scrolling up by one moves
        // them to row 1 and row 2.
        VIDWRITESTRING("next", 2, 77, COLOR_TOP_BOTTOM);   // runs on into row 3 of the memory
        // The scroll up works here because the memory is 80 columns, as its check requires.
        VIDSCROLLUP(1, 0, 28, 79, 1, 0x07);
        VIDFLUSH();
        EXPECT_EQ(HeadlessRowText(1, 77, 3), "nex");
        EXPECT_EQ(HeadlessRowText(2, 0, 1), "t");
        VIDFINISH(0);
    }
}

// A stand-in for the console's own clearing: the terminal back-end's leaving blanks the console.
std::filesystem::path g_cleared_vcsa;
// A replacement detach that blanks every cell after the 4-byte header to space on 0x07, leaving
// the cursor bytes as they are.
void DetachClearingTheConsole(int) {
    std::vector<unsigned char> blanks(std::filesystem::file_size(g_cleared_vcsa) - 4);
    for (std::size_t i = 0; i < blanks.size(); i += 2) {
        blanks[i] = ' ';
        blanks[i + 1] = 0x07;
    }
    std::fstream f(g_cleared_vcsa, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4);
    f.write((const char*)blanks.data(), std::streamsize(blanks.size()));
}

TEST_F(DosImage, LeavingAConsoleKeepsTheScreenItRestored) {
    VcsaFile vcsa(25, 80, 4, 3);
    g_cleared_vcsa = vcsa.path;
    PrepareHeadless();
    // A copy of the headless back-end with only detach replaced.
    VidBackend clearing = *VidHeadlessBackend();
    clearing.detach = DetachClearingTheConsole;
    DosSetPainter(&clearing);
    DosSelectScreen(DosScreen::Auto, 80, 25, vcsa.path.c_str());
    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(1), 0);
    EXPECT_EQ(DosScreenInUse(), DosScreen::Vcsa);
    VIDSETCOLORS(kColors, NUM_COLORS);
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    // The file still holds the found 'v' cells and cursor (4, 3) afterwards, though this painter's
    // detach blanks the console.
    VIDFINISH(0);   // ESC: the screen found at start comes back and stays
    std::vector<unsigned char> bytes = vcsa.Bytes();
    EXPECT_EQ(bytes[4], 'v');
    EXPECT_EQ(bytes[5], 0x1E);
    EXPECT_EQ(bytes[4 + 2 * (25 * 80 - 1)], 'v');
    EXPECT_EQ(bytes[2], 4);   // the cursor where it was found
    EXPECT_EQ(bytes[3], 3);
}

TEST_F(DosImage, LeavingAConsoleWithItsScreenPutsTheCursorOnTheLastRow) {
    VcsaFile vcsa(25, 80, 4, 3);
    PrepareHeadless();
    DosSetPainter(VidHeadlessBackend());
    DosSelectScreen(DosScreen::Auto, 80, 25, vcsa.path.c_str());
    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(1), 0);
    VIDSETCOLORS(kColors, NUM_COLORS);
    VIDWRITESTRING("kept", 0, 0, COLOR_TOP_BOTTOM);
    VIDSETCURPOS(10, 20);
    // Finishing with 1 keeps the last screen and moves the cursor to column 0 of the last row, 24.
    VIDFINISH(1);   // ALT-q: the last screen stays, the shell goes on below it
    std::vector<unsigned char> bytes = vcsa.Bytes();
    EXPECT_EQ(bytes[4], 'k');
    EXPECT_EQ(bytes[2], 0);    // cursor column
    EXPECT_EQ(bytes[3], 24);   // cursor row: the last, not where it stood at the start (3)
}

TEST_F(DosImage, ConsoleOfAnotherWidthIsPaintedAsATerminal) {
    VcsaFile vcsa(30, 100, 4, 3);
    PrepareHeadless();
    DosSetPainter(VidHeadlessBackend());
    // Auto picks terminal painting for a console whose 30 by 100 size differs from the 80 by 25
    // asked for.
    DosSelectScreen(DosScreen::Auto, 80, 25, vcsa.path.c_str());
    VidUseBackend(VidDosBackend());
    ASSERT_EQ(VIDSTART(0), 0);
    EXPECT_EQ(DosScreenInUse(), DosScreen::Terminal);
    EXPECT_EQ(VIDGETWIDTH(), 80u);
}

}   // namespace
