// Pop-up pick list: placement, highlight bar, scrolling both ways, exact restore of the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hist.h"
#include "common/picklist.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "support/screen_snapshot.h"

namespace {

// Seven colours handed to VIDSETCOLORS; kAttrBox is entry 4 of this table.
const int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
const unsigned char kAttrBox = 31;     // colour 4
// 31 is 0x1F; swapping its nibbles gives 0xF1, and dropping the intensity bit of the new
// background gives 0x71.
const unsigned char kAttrBar = 0x71;   // colour 4 reversed, intensity dropped

// Both readers look at snap, the screen that Show leaves behind, not at the live screen.
Cell At(unsigned row, unsigned col) { return snap.At(row, col); }

std::string RowText(unsigned row, unsigned col, unsigned n) { return snap.Text(row, col, n); }

// Entries are "entry0", "entry1" and so on, six or seven characters, so row checks pad them with
// spaces to the width they read.
std::string EntryText(int i) { return "entry" + std::to_string(i); }

class PickList : public ::testing::Test {
protected:
    void SetUp() override {
        UseSnapshottingBackend();
        HeadlessSetSize(80, 25);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        // A busy background, so a restore that misses a cell shows.
        for (unsigned r = 0; r < 25; ++r) {
            std::string line;
            // Cell (r, c) holds 'a' + (r + c) % 26; for example (18, 9) holds 'b'. Tests use the
            // same formula to prove that cells beside the box were left alone.
            for (unsigned c = 0; c < 80; ++c) line += char('a' + (r + c) % 26);
            VIDWRITESTRINGN(line.data(), r, 0, COLOR_DEFAULT + r % 3, 80);
        }
    }
    // Drops any keys a test left unread, closes the video and frees every list made through List.
    void TearDown() override {
        KeyScriptClear();
        VIDFINISH(0);
        for (HIST* h : lists_) hist_free(h);
    }

    // Entries are added oldest first, so entry count - 1 is the newest. Each list is recorded for
    // TearDown to free.
    HIST* List(int max_len, int count) {
        HIST* h = hist_create(max_len, HIST_TEXT);
        for (int i = 0; i < count; ++i) hist_add(h, EntryText(i).c_str());
        lists_.push_back(h);
        return h;
    }
    // Runs the list to its end.
    static int Pick(HIST* h, int col, const std::string& keys) {
        KeyScriptSet(keys);
        int rc = hist_pick(h, col);
        // Any key left over means the list ended before reading the whole script.
        EXPECT_EQ(KeyScriptRemaining(), 0u);
        return rc;
    }
    // Runs the list through its keys and ESC; snap holds the screen as it was before the ESC.
    static void Show(HIST* h, int col, const std::string& keys) {
        // Clearing snap first lets the ASSERT catch a run in which no screen was captured.
        snap = ScreenSnapshot{};
        KeyScriptSet(keys + "\x1b");
        EXPECT_EQ(hist_pick(h, col), -1);
        ASSERT_FALSE(snap.empty());
    }
    // The screen row that carries the bar, or -1.
    static int BarRow(unsigned col) {
        // Scans one column for the bar attribute; finding it on two rows fails the test.
        int found = -1;
        for (unsigned r = 0; r < 25; ++r)
            if (CellAttr(At(r, col)) == kAttrBar) {
                EXPECT_EQ(found, -1) << "two bars";
                found = int(r);
            }
        return found;
    }

    std::vector<HIST*> lists_;
};

TEST_F(PickList, ThreeEntriesSitAboveTheBottomLine) {
    // Three entries plus two border rows make a five-row box ending on row 23, one above the
    // bottom line. Each entry row is padded to the 40-column interior.
    HIST* h = List(40, 3);
    Show(h, 10, "");
    // Box rows 19..23, columns 9..50 (max_len + 2 wide, one left of the field).
    EXPECT_EQ(CellCp437(At(19, 9)), 0xDA);
    EXPECT_EQ(CellCp437(At(19, 50)), 0xBF);
    EXPECT_EQ(CellCp437(At(23, 9)), 0xC0);
    EXPECT_EQ(CellCp437(At(23, 50)), 0xD9);
    EXPECT_EQ(CellAttr(At(19, 9)), kAttrBox);
    EXPECT_EQ(CellCp437(At(18, 9)), 'a' + (18 + 9) % 26) << "nothing above the box";
    EXPECT_EQ(CellCp437(At(19, 51)), 'a' + (19 + 51) % 26) << "nothing right of the box";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowText(20 + i, 10, 40), EntryText(i) + std::string(40 - EntryText(i).size(), ' '));
    EXPECT_EQ(BarRow(10), 22) << "newest highlighted";
    EXPECT_EQ(CellAttr(At(22, 49)), kAttrBar);
    EXPECT_EQ(CellAttr(At(22, 50)), kAttrBox) << "the bar covers the interior only";
    EXPECT_EQ(CellAttr(At(21, 10)), kAttrBox);
}

TEST_F(PickList, FortyEntriesFillTheScreenWithTheNewest) {
    // Between borders on rows 1 and 23 there are 21 entry rows (2 to 22), so only entries 19 to 39
    // fit, with the newest on the bottom row.
    HIST* h = List(40, 40);
    Show(h, 10, "");
    EXPECT_EQ(CellCp437(At(1, 9)), 0xDA);
    EXPECT_EQ(CellCp437(At(23, 9)), 0xC0);
    EXPECT_EQ(RowText(2, 10, 7), "entry19");
    EXPECT_EQ(RowText(22, 10, 7), "entry39");
    EXPECT_EQ(BarRow(10), 22);
}

TEST_F(PickList, BoxIsCentredWhenTheFieldIsTooFarRight) {
    HIST* h = List(40, 3);
    // The box is 42 wide, and (80 - 42) / 2 = 19 puts it in columns 19 to 60.
    Show(h, 50, "");   // 50 + 40 + 4 >= 80
    EXPECT_EQ(CellCp437(At(19, 19)), 0xDA);
    EXPECT_EQ(CellCp437(At(19, 60)), 0xBF);
}

TEST_F(PickList, FieldAtTheLeftEdgeKeepsTheBoxOffColumnZero) {
    HIST* h = List(40, 3);
    // The box starts in column 1, and column 0 keeps its background letter.
    Show(h, 0, "");
    EXPECT_EQ(CellCp437(At(19, 1)), 0xDA);
    EXPECT_EQ(CellCp437(At(19, 0)), 'a' + 19 % 26);
}

struct MoveCase {
    const char* name;
    std::string keys;
    int chosen;      // entry returned by Enter
    int top_entry;   // entry shown on list row 0
    unsigned beeps;
};

// With 40 entries and 21 rows, top entry 19 means the newest page. Home then PgDn puts the bar on
// the page's bottom row (entry 20); one more Down scrolls by a single row, so entry 1 goes to the
// top.
TEST_F(PickList, MovingTheBar) {
    const std::string U = Ext(SC_UP), D = Ext(SC_DOWN), PU = Ext(SC_PGUP), PD = Ext(SC_PGDN);
    const std::string HO = Ext(SC_HOME), EN = Ext(SC_END);
    std::string up39;
    for (int i = 0; i < 39; ++i) up39 += U;
    const MoveCase cases[] = {
        {"enter picks newest", "", 39, 19, 0},
        {"up one", U, 38, 19, 0},
        {"down at newest is silent", D + EN, 39, 19, 0},
        {"up to the top row scrolls", up39 + U + U, 0, 0, 0},
        {"pgup to the top row", PU, 19, 19, 0},
        {"pgup twice pages", PU + PU, 0, 0, 0},
        {"pgup three times", PU + PU + PU, 0, 0, 0},
        {"home", HO, 0, 0, 0},
        {"home then down", HO + D, 1, 0, 0},
        {"home, pgdn to bottom row", HO + PD, 20, 0, 0},
        {"last page ends at newest", HO + PD + PD, 39, 19, 0},
        {"down on bottom row scrolls", HO + PD + D, 21, 1, 0},
        {"end", HO + EN, 39, 19, 0},
        {"other keys beep", std::string("x") + Ext(SC_F1) + Ext(SC_INSERT), 39, 19, 3},
    };
    // The same list is reused: each case opens it afresh with the bar on the newest entry.
    HIST* h = List(40, 40);
    for (const MoveCase& c : cases) {
        unsigned before = HeadlessBellCount();
        // Show gives the view before ESC; Pick then replays the same keys with Enter to check the
        // returned index. The bell count is compared as a difference, since earlier cases also
        // rang.
        Show(h, 10, c.keys);
        EXPECT_EQ(RowText(2, 10, 8),
                  EntryText(c.top_entry) + std::string(8 - EntryText(c.top_entry).size(), ' '))
            << c.name;
        EXPECT_EQ(RowText(BarRow(10), 10, 8),
                  EntryText(c.chosen) + std::string(8 - EntryText(c.chosen).size(), ' '))
            << c.name;
        EXPECT_EQ(HeadlessBellCount() - before, c.beeps) << c.name;
        EXPECT_EQ(Pick(h, 10, c.keys + "\r"), c.chosen) << c.name;
    }
}

TEST_F(PickList, WideListStepsSideways) {
    HIST* h = hist_create(256, HIST_TEXT);
    lists_.push_back(h);
    std::string wide;
    for (int i = 0; i < 256; ++i) wide += char('A' + i % 26);
    hist_add(h, "short");
    hist_add(h, wide.c_str());
    const std::string R = Ext(SC_RIGHT), L = Ext(SC_LEFT);

    // 76 interior columns from column 2. The largest shift is 256 - 76 = 180, so 25 steps of 9
    // stop there. One Left from the stop gives 171, and Left past zero stays at 0.
    Show(h, 10, R);
    // Box 78 wide from column 1; the step is 78 / 8 = 9.
    EXPECT_EQ(CellCp437(At(20, 1)), 0xDA);
    EXPECT_EQ(CellCp437(At(20, 78)), 0xBF);
    EXPECT_EQ(RowText(22, 2, 76), wide.substr(9, 76));
    EXPECT_EQ(RowText(21, 2, 76), std::string(76, ' ')) << "an entry shorter than the shift is blank";

    std::string far;
    for (int i = 0; i < 25; ++i) far += R;
    Show(h, 10, far);
    EXPECT_EQ(RowText(22, 2, 76), wide.substr(180, 76)) << "the shift stops at 180";
    Show(h, 10, far + L);
    EXPECT_EQ(RowText(22, 2, 76), wide.substr(171, 76));
    Show(h, 10, R + L + L);
    EXPECT_EQ(RowText(22, 2, 76), wide.substr(0, 76));
    // After the list is moved sideways, the bar still sits on the newest entry's row.
    EXPECT_EQ(BarRow(2), 22);
}

TEST_F(PickList, ListThatFitsNeverMovesSideways) {
    HIST* h = List(40, 2);
    // Two entries fit inside the box, so Right leaves the text where it was.
    Show(h, 10, Ext(SC_RIGHT) + Ext(SC_RIGHT));
    EXPECT_EQ(RowText(22, 10, 7), "entry1 ");
}

TEST_F(PickList, ExitRestoresTheScreenExactly) {
    // Both ways out are checked, ESC after a sideways move and Enter after a move. Each must leave
    // every cell and attribute as it was before the list opened.
    HIST* h = List(256, 40);
    std::vector<Cell> before = HeadlessScreen();
    EXPECT_EQ(Pick(h, 10, Ext(SC_UP) + Ext(SC_RIGHT) + Ext(SC_HOME) + "\x1b"), -1);
    EXPECT_EQ(HeadlessScreen(), before);
    EXPECT_EQ(Pick(h, 10, Ext(SC_UP) + "\r"), 38);
    EXPECT_EQ(HeadlessScreen(), before);
}

TEST_F(PickList, ListLeftByAnExceptionReleasesWhatItSaved) {
    // The sanitizer run's leak check fails here when the saved cells stay allocated.
    HIST* h = List(40, 5);
    // The script runs out during the pick, and the exception thrown by the key reader passes out
    // through hist_pick.
    KeyScriptSet(Ext(SC_UP));
    EXPECT_THROW(hist_pick(h, 10), KeyScriptExhausted);
}

TEST_F(PickList, EmptyListDrawsNothingAndReadsNoKey) {
    // With no entries, hist_pick returns -1 at once: the Enter stays unread and the screen is
    // unchanged.
    HIST* h = List(40, 0);
    std::vector<Cell> before = HeadlessScreen();
    KeyScriptSet("\r");
    EXPECT_EQ(hist_pick(h, 10), -1);
    EXPECT_EQ(KeyScriptRemaining(), 1u);
    EXPECT_EQ(HeadlessScreen(), before);
}

}   // namespace
