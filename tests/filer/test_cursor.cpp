// Cursor movement over the file window: the key operations on 22 rows x 4 columns, one-column
// line scrolling, and the Shift-letter jump.
#include "filer/filer_harness.h"

#include <string>

#include "cons32/backend.h"
#include "filer/cursor.h"
#include "filer/filer.h"
#include "filer/scr.h"

using namespace filertest;

namespace {

// A record of n entries named e000, e001 ... laid out on the 80 x 25 screen without headings:
// 22 rows and the given number of columns.
struct Panel {
    // Constructed before dir and destroyed after it, so it spans the whole life of the record.
    Session session;
    DIR_INFO dir{};
    // Entries are added as e000, e001 ... and sorted by name in ascending order. Entry i is
    // therefore named e followed by i in three digits, for n up to 1000, and the tests use indexes
    // and names interchangeably.
    Panel(int n, int cols) {
        dir.lay.iScreenWidth = 80;
        dir.list.iFSType = FS_OTHER;
        dir.cfg.iSortType = SORT_NAME;
        dir.cfg.iSortOrder = SORT_ASCEND;
        dir.list.szPath = YEW_STRDUP("/tmp");
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "e%03d", i);
            AddEntry(&dir, name);
        }
        SetWindow(&dir);
        // With 80 columns and no headings this gives 22 rows, and each column is 20 screen columns
        // wide. Four columns therefore hold 88 entries in the window.
        SetLayout(&dir, 0, cols);
    }
    ~Panel() { FreeDir(&dir); }
};

// One value per cursor key, so a case can hold a sequence of keys as data.
enum Op { DOWN, UP, RIGHT, LEFT, PGDN, PGUP, HOME, END };

// Each call acts on the record's current cursor and window start, so a sequence of keys applies
// cumulatively.
void Apply(DIR_INFO* dir, Op op) {
    switch (op) {
        case DOWN: CursorDown(dir); break;
        case UP: CursorUp(dir); break;
        case RIGHT: CursorRight(dir); break;
        case LEFT: CursorLeft(dir); break;
        case PGDN: PageDown(dir); break;
        case PGUP: PageUp(dir); break;
        case HOME: CursorHome(dir); break;
        case END: CursorEnd(dir); break;
    }
}

// q0 and s0 are the cursor index and window start set before the keys; q and s are the expected
// values afterwards. The n entries are laid out in cols columns of 22 rows.
struct MoveCase {
    const char* what;
    int n, cols;
    int q0, s0;
    std::vector<Op> ops;
    int q, s;   // after the last operation
};

// The window holds 22 x cols cells and, with four columns, moves by whole columns. Down from 87,
// the last cell of 0..87, leaves the window, which moves one column to start at 22. Right from 87
// would reach 109, past the last entry, so it stops on 99. For PgDn twice, 0 goes to 87; the next
// target clamps to 99 and the start becomes 12, making 99 the window's last cell (12 + 88 - 1).
// End instead puts the start on a column boundary at 22.
const MoveCase kMoves[] = {
    {"Down off the last column moves one column", 100, 4, 87, 0, {DOWN}, 88, 22},
    {"Right from the bottom row lands on the last entry", 100, 4, 87, 0, {RIGHT}, 99, 22},
    {"Right into a short column", 90, 4, 80, 0, {RIGHT}, 89, 22},
    {"Right with no next column", 80, 4, 70, 0, {RIGHT}, 70, 0},
    {"Left in the first column", 100, 4, 5, 0, {LEFT}, 5, 0},
    {"Left scrolls back a column", 100, 4, 23, 22, {LEFT}, 1, 0},
    {"PgDn to the window's last cell", 100, 4, 0, 0, {PGDN}, 87, 0},
    {"PgDn twice", 100, 4, 0, 0, {PGDN, PGDN}, 99, 12},
    {"PgDn on a window that is not full", 30, 4, 3, 0, {PGDN}, 29, 0},
    {"PgUp to the window's first cell", 100, 4, 40, 12, {PGUP}, 12, 12},
    {"PgUp from the first cell", 100, 4, 12, 12, {PGUP}, 0, 0},
    {"End with 100 entries", 100, 4, 0, 0, {END}, 99, 22},
    {"End with 50 entries", 50, 4, 0, 0, {END}, 49, 0},
    {"Home from the end", 100, 4, 99, 22, {HOME}, 0, 0},
    {"Up from the top of the first window column", 100, 4, 22, 22, {UP}, 21, 0},
    {"Up at entry 0", 100, 4, 0, 0, {UP}, 0, 0},
    {"Down at the last entry", 100, 4, 99, 22, {DOWN}, 99, 22},
    {"one column: Down scrolls one line", 30, 1, 21, 0, {DOWN}, 22, 1},
    {"one column: Up scrolls one line", 30, 1, 1, 1, {UP}, 0, 0},
    {"one column: End", 30, 1, 0, 0, {END}, 29, 8},
};

TEST(Cursor, KeyOperationsMoveCursorAndWindow) {
    // Each case builds its own panel, so no cursor or window state carries over between cases.
    for (const MoveCase& c : kMoves) {
        SCOPED_TRACE(c.what);
        Panel p(c.n, c.cols);
        // An ASSERT returns from the whole test. A layout other than 22 rows of c.cols columns
        // therefore stops before any expected numbers, which all assume that layout, are checked.
        ASSERT_EQ(p.dir.cfg.iNumCols, c.cols);
        ASSERT_EQ(p.dir.lay.win_file.rows, 22);
        // The position is set directly rather than through the keys. DrawAll then paints it, so
        // the keys start from a drawn window.
        p.dir.lay.iCursorFile = c.q0;
        p.dir.lay.iStartFile = c.s0;
        DrawAll(&p.dir);
        for (Op op : c.ops) Apply(&p.dir, op);
        EXPECT_EQ(p.dir.lay.iCursorFile, c.q);
        EXPECT_EQ(p.dir.lay.iStartFile, c.s);
    }
}

// A key that changes nothing draws nothing: a mark put on the window survives it.
TEST(Cursor, KeysThatChangeNothingDrawNothing) {
    // q0 is the starting cursor index. With 50 entries in four columns, 49 is the last entry and 5
    // lies in the first column.
    const struct {
        const char* what;
        int q0;
        Op op;
    } cases[] = {{"Home on entry 0", 0, HOME},
                 {"Left in the first column", 5, LEFT},
                 {"Up on entry 0", 0, UP},
                 {"End on the last entry", 49, END},
                 {"PgUp on entry 0", 0, PGUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Panel p(50, 4);
        p.dir.lay.iCursorFile = c.q0;
        DrawAll(&p.dir);
        // Row 10, column 30 lies inside the file window, so any repaint of the window would
        // overwrite this mark.
        VIDWRITESTRING("X", 10, 30, COLOR_DEFAULT);
        // The cursor's cell is at row 1 + q0 % 22 (row 0 is above the window) and column 20 * (q0
        // / 22); for q0 = 49 that is row 6, column 40. The attribute is captured before the key,
        // so a moved or redrawn bar shows up as a change.
        const unsigned char cursorAttr = Attr(1 + c.q0 % 22, 20 * (c.q0 / 22));
        Apply(&p.dir, c.op);
        EXPECT_EQ(CellCp437(HeadlessCell(10, 30)), 'X');
        EXPECT_EQ(Attr(1 + c.q0 % 22, 20 * (c.q0 / 22)), cursorAttr);
    }
}

// The first window column spans screen columns 0 to 19, and the bar covers 0 to 18. CursorRight
// moves from entry 0 to entry 22, the top of the second column at screen column 20.
TEST(Cursor, CursorBarFollowsTheCursor) {
    Panel p(100, 4);
    DrawAll(&p.dir);
    const unsigned char bar = kColors[COLOR_CURSOR], plain = kColors[COLOR_DEFAULT];
    EXPECT_EQ(Attr(1, 0), bar);
    EXPECT_EQ(Attr(1, 18), bar);
    EXPECT_EQ(Attr(1, 19), plain) << "the separator is not part of the bar";
    CursorRight(&p.dir);
    EXPECT_EQ(Attr(1, 0), plain);
    EXPECT_EQ(Attr(1, 20), bar);
    // Row 0 shows the cursor's position counted from one (entry 22 shows as 23) in columns 7 to
    // 13, and the entry count in columns 18 to 24.
    EXPECT_EQ(Trimmed(0, 7, 7), "     23");
    EXPECT_EQ(Trimmed(0, 18, 7), "    100");
}

// With one column the window scrolls by one line through the console scroll and only the new
// bottom entry is drawn.
TEST(Cursor, OneColumnScrollsOneLine) {
    // Entry 21 is the bottom row of the 22-row window starting at 0, so the next Down must scroll.
    Panel p(30, 1);
    p.dir.lay.iCursorFile = 21;
    DrawAll(&p.dir);
    EXPECT_EQ(Text(1, 1, 4), "e000");
    EXPECT_EQ(Text(22, 1, 4), "e021");
    // After the scroll the start is 1. Every name moves up one row, e022 appears on row 22 with
    // the bar, and row 21 is repainted plain.
    CursorDown(&p.dir);
    EXPECT_EQ(Text(1, 1, 4), "e001");
    EXPECT_EQ(Text(21, 1, 4), "e021");
    EXPECT_EQ(Text(22, 1, 4), "e022");
    EXPECT_EQ(Attr(22, 1), kColors[COLOR_CURSOR]);
    EXPECT_EQ(Attr(21, 1), kColors[COLOR_DEFAULT]);
    CursorUp(&p.dir);
    CursorUp(&p.dir);
    CursorUp(&p.dir);   // 22 -> 21 -> 20 -> 19: no scrolling yet
    EXPECT_EQ(p.dir.lay.iStartFile, 1);
    // Eighteen more Ups take the cursor from 19 to 1, the window's top row, still without
    // scrolling.
    for (int i = 0; i < 18; ++i) CursorUp(&p.dir);
    EXPECT_EQ(p.dir.lay.iCursorFile, 1);
    EXPECT_EQ(p.dir.lay.iStartFile, 1);
    // Up from 1 to 0 goes above the window start, so the window scrolls back one line and shows
    // e000 to e021 again.
    CursorUp(&p.dir);
    EXPECT_EQ(p.dir.lay.iStartFile, 0);
    EXPECT_EQ(Text(1, 1, 4), "e000");
    EXPECT_EQ(Text(22, 1, 4), "e021");
}

// No sort is set, so the entries keep the order in which they were added. The jump searches from
// the entry after the cursor, wraps to the start, and ignores case: from DLL, 'D' finds doc, then
// wraps back to DLL. A letter that no entry starts with leaves the cursor where it is and rings
// the bell once.
TEST(Cursor, ShiftLetterJumpsCyclically) {
    Session session;
    DIR_INFO dir{};
    dir.lay.iScreenWidth = 80;
    dir.list.iFSType = FS_OTHER;
    dir.list.szPath = YEW_STRDUP("/tmp");
    AddEntry(&dir, "..", true);
    AddEntry(&dir, "DLL", true);
    AddEntry(&dir, "doc");
    AddEntry(&dir, "readme");
    SetWindow(&dir);
    SetLayout(&dir, 0, 4);
    dir.lay.iCursorFile = 1;
    DrawAll(&dir);
    // Only the change from this count is checked.
    const unsigned bells = HeadlessBellCount();
    JumpToLetter(&dir, 'D');
    EXPECT_EQ(dir.lay.iCursorFile, 2);
    JumpToLetter(&dir, 'D');
    EXPECT_EQ(dir.lay.iCursorFile, 1);
    JumpToLetter(&dir, 'R');
    EXPECT_EQ(dir.lay.iCursorFile, 3);
    EXPECT_EQ(HeadlessBellCount(), bells);
    JumpToLetter(&dir, 'Z');
    EXPECT_EQ(dir.lay.iCursorFile, 3);
    EXPECT_EQ(HeadlessBellCount(), bells + 1);
    FreeDir(&dir);
}

// A jump far to the right moves the window by whole columns: the cursor keeps its screen row.
TEST(Cursor, JumpRepositionsByWholeColumns) {
    Session session;
    DIR_INFO dir{};
    dir.lay.iScreenWidth = 80;
    dir.list.iFSType = FS_OTHER;
    dir.list.szPath = YEW_STRDUP("/tmp");
    // Only entry 150 starts with t, so 'T' has a single target, far beyond the first window of 88
    // cells.
    for (int i = 0; i < 200; ++i) AddEntry(&dir, i == 150 ? "target" : "file");
    SetWindow(&dir);
    SetLayout(&dir, 0, 4);
    DrawAll(&dir);
    JumpToLetter(&dir, 'T');
    EXPECT_EQ(dir.lay.iCursorFile, 150);
    // The starts that are multiples of 22 and keep 150 among the 88 cells are 66, 88, 110 and 132.
    // Any of them puts the target on row 1 + 150 % 22 = 19.
    EXPECT_EQ(dir.lay.iStartFile % 22, 0);
    EXPECT_LE(dir.lay.iStartFile, 150);
    EXPECT_LT(150, dir.lay.iStartFile + 88);
    // For example, with start 132 the offset 18 gives row 19 and window column 0.
    const int row = 1 + (150 - dir.lay.iStartFile) % 22, col = 20 * ((150 - dir.lay.iStartFile) / 22);
    EXPECT_EQ(Text(row, col + 1, 6), "target");
    EXPECT_EQ(Attr(row, col + 1), kColors[COLOR_CURSOR]);
    FreeDir(&dir);
}

// After the list is read again (`*`, or a copy into the folder), the window is laid out around
// the cursor's entry: the entry stays in view and no row is empty while entries exist above.
TEST(Cursor, AReReadLaysTheWindowOutAroundTheCursor) {
    // Each case places the cursor with keys, then changes the folder behind the record. added
    // creates that many names beginning with a, which sort before the m names. removedAfterCursor
    // deletes up to that many entries following the cursor.
    const struct {
        const char* what;
        int cols, files;
        std::vector<Op> ops;
        int added, removedAfterCursor;
    } cases[] = {
        {"four columns, End, four names before the cursor", 4, 3, {END}, 4, 0},
        {"one column, entries after the cursor gone", 1, 40, {END, PGUP, UP, UP}, 0, 12},
        {"four columns, entries after the cursor gone", 4, 150, {END, LEFT, LEFT}, 0, 60},
        {"one column, names before the cursor", 1, 40, {END}, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        CwdGuard cwd;
        // Numbering from 1000 gives every number four digits, so name order matches creation
        // order.
        for (int i = 0; i < c.files; ++i) t.File("m" + std::to_string(1000 + i));
        Session session;
        DIR_INFO dir;
        InitDir(&dir, t.path.c_str(), nullptr);
        ChangePath(&dir, t.path.c_str(), CHDIR_RESET_CURSOR);
        // SetColumns's result is passed to PaintAfterCommand, so the screen matches the new column
        // count before the keys are applied.
        PaintAfterCommand(&dir, SetColumns(&dir, c.cols));
        for (Op op : c.ops) Apply(&dir, op);
        // The name is copied because the re-read replaces the entries and the cursor must then be
        // matched by name.
        const std::string name = dir.list.pFiles[dir.lay.iCursorFile]->sName;
        for (int i = 0; i < c.added; ++i) t.File("a" + std::to_string(i));
        // The deletion uses the old list's indexes and names. The bound on iNumFile stops the loop
        // at the end when fewer entries follow the cursor.
        for (int i = dir.lay.iCursorFile + 1;
             i < dir.list.iNumFile && i <= dir.lay.iCursorFile + c.removedAfterCursor; ++i)
            ASSERT_EQ(unlink((t / dir.list.pFiles[i]->sName).c_str()), 0);

        ChangePath(&dir, ".", CHDIR_SAVE_CURSOR);
        const int n = dir.list.iNumFile, q = dir.lay.iCursorFile, st = dir.lay.iStartFile;
        const int R = dir.lay.win_file.rows, K = dir.cfg.iNumCols;
        EXPECT_EQ(dir.list.pFiles[q]->sName, name);
        EXPECT_LE(st, q);
        EXPECT_LT(q, st + R * K);
        // A window that starts past 0 must leave no empty rows. With one column, all R rows must
        // be filled. With K columns, the first K - 1 columns must be full plus one cell of the
        // last: for four columns of 22 rows that is 3 * 22 + 1 = 67 entries.
        if (st > 0) { EXPECT_GE(n - st, K == 1 ? R : (K - 1) * R + 1) << "empty rows with entries above"; }
        // The screen agrees: the window's first cell and the cursor bar's entry.
        const int top = dir.lay.win_file.top, left = dir.lay.win_file.left;
        // Short names such as ".." are padded to the five screen cells read.
        EXPECT_EQ(Text(unsigned(top), unsigned(left) + 1, 5),
                  (std::string(dir.list.pFiles[st]->sName) + "    ").substr(0, 5));
        // The offset q - st gives row (q - st) % R and window column (q - st) / R; each column is
        // iColWidth wide.
        const int row = top + (q - st) % R, col = left + dir.lay.iColWidth * ((q - st) / R);
        EXPECT_EQ(Attr(unsigned(row), unsigned(col) + 1), kColors[COLOR_CURSOR]);
        FreeDir(&dir);
    }
}

}   // namespace
