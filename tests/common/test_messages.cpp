// Messages on the headless screen: error lines, their keys and restore, status messages, centring, fatal report.
#include <gtest/gtest.h>
#include <ctime>
#include <string>
#include "common/messages.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"

namespace {

const int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
const unsigned char kAttrTopBottom = 31;   // colour 4
const unsigned char kAttrHigh = 30;        // colour 6
// The hint's Enter symbol as three code-page bytes, compared against cells read back by RowText.
const std::string kEnterSymbol = "\x11\xC4\xD9";

// Reads cells back as code-page bytes, so hints and messages compare as plain strings.
std::string RowText(unsigned row, unsigned col, unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; i++) s += char(CellCp437(HeadlessCell(row, col + i)));
    return s;
}

// All 80 cells of the row, characters and attributes, for comparing a row before and after.
std::vector<Cell> RowCells(unsigned row) {
    std::vector<Cell> cells;
    for (unsigned c = 0; c < 80; c++) cells.push_back(HeadlessCell(row, c));
    return cells;
}

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessSetSize(80, 25);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        VIDCLEARSCREEN(COLOR_DEFAULT);
    }
    void TearDown() override {
        KeyScriptClear();
        VIDFINISH(0);
    }

    std::time_t tMessage = 0;
    // Row 23 carries status messages and error lines appear on the row below it, 24;
    // status_message stores its time through the pointer to tMessage.
    MsgArea area{23, &tMessage};
};

enum Kind { ASK, WAIT, NOTIFY };

// WAIT and NOTIFY give no result, so they report -1; -2 is unreachable for the three kinds.
int RunErrorLine(const MsgArea* area, Kind kind, const char* text) {
    switch (kind) {
        case ASK: return error_ask(area, "%s", text);
        case WAIT: error_wait(area, "%s", text); return -1;
        case NOTIFY: error_notify(area, "%s", text); return -1;
    }
    return -2;
}

// Keys, the result (error_ask only) and the tones: the error tone plus one beep per refused byte.
struct KeyCase {
    Kind kind;
    std::string keys;
    int result;
    unsigned bells;
};

TEST_F(Messages, ErrorLinesEndOnTheirKeysAndBeepAtOthers) {
    // Every refused byte beeps, and an extended key is two bytes, so F1 costs two beeps plus the
    // error tone: 3. After a lone 0xE0 the 0x1B is taken as a scan code, not ESC, so two refused
    // bytes beep and then Enter ends the line.
    const KeyCase cases[] = {
        {ASK, "\r", 0, 1},
        {ASK, "\x1b", 1, 1},
        {ASK, "ab\r", 0, 3},
        {ASK, "q\x1b", 1, 2},
        {ASK, Ext(SC_F1) + "\x1b", 1, 3},
        {ASK, Ext(0x0D) + "\x1b", 1, 3},   // a scan code equal to Enter is no Enter
        {ASK, std::string("\xE0\x1b", 2) + "\r", 0, 3},
        {WAIT, "\r", -1, 1},
        {WAIT, "\x1bx\r", -1, 3},   // ESC does not end a waiting line
        {NOTIFY, "\x1b", -1, 1},
        {NOTIFY, "\r", -1, 1},
        {NOTIFY, " \r", -1, 2},
    };
    for (const KeyCase& c : cases) {
        unsigned before = HeadlessBellCount();
        KeyScriptSet(c.keys);
        EXPECT_EQ(RunErrorLine(&area, c.kind, "Something failed"), c.result) << c.kind << " " << c.keys;
        EXPECT_EQ(HeadlessBellCount() - before, c.bells) << c.kind << " " << c.keys;
        EXPECT_EQ(KeyScriptRemaining(), 0u) << "every key read, none beyond the ending one";
    }
}

TEST_F(Messages, ErrorLineLayout) {
    struct Layout {
        Kind kind;
        std::string hint;    // as shown
        std::string highs;   // 'h' where the hint is in the highlight colour
    };
    const Layout layouts[] = {
        {ASK, kEnterSymbol + " continue  ESC cancel",
         "hhh"
         "           "
         "hhh"
         "       "},
        {WAIT, " " + kEnterSymbol + " continue",
         " hhh"
         "         "},
        {NOTIFY, "ESC cancel",
         "hhh"
         "       "},
    };
    for (const Layout& l : layouts) {
        VIDCLEARSCREEN(COLOR_DEFAULT);
        KeyScriptSet("");   // no keys: the line is left on the screen when the script runs dry
        EXPECT_THROW(RunErrorLine(&area, l.kind, "Cannot open foo.txt"), KeyScriptExhausted);

        EXPECT_EQ(RowText(24, 0, 26), "Error: Cannot open foo.txt");
        // The hint ends at column 79 and starts at 80 minus its length; the rest of the row,
        // message included, is in colour 4.
        unsigned start = 80 - unsigned(l.hint.size());
        EXPECT_EQ(RowText(24, start, unsigned(l.hint.size())), l.hint);
        for (unsigned c = 0; c < 80; c++) {
            bool high = c >= start && l.highs[c - start] == 'h';
            EXPECT_EQ(CellAttr(HeadlessCell(24, c)), high ? kAttrHigh : kAttrTopBottom) << "column " << c;
        }
    }
}

TEST_F(Messages, ErrorLinePutsBackTheRowBelowAndTheCursorShape) {
    for (Kind kind : {ASK, WAIT, NOTIFY}) {
        VIDCLEARSCREEN(COLOR_DEFAULT);
        VIDWRITESTRING("Avail:", 24, 15, COLOR_TOP_BOTTOM);
        VIDWRITESTRING("something else", 24, 60, COLOR_CURSOR);
        VIDCURSORON(CUR_LARGE);
        VidCursorInfo before{};
        VIDGETCURTYPE(&before);
        std::vector<Cell> row = RowCells(24);

        // Each kind ends on the Enter after the beeping x, so the ESC stays unread and is cleared
        // below.
        KeyScriptSet("x\r\x1b");
        RunErrorLine(&area, kind, "Disk full");
        KeyScriptClear();

        // Row 24, which the error line covered, must come back cell for cell, and the cursor shape
        // must match the one set before.
        EXPECT_EQ(RowCells(24), row) << "kind " << kind;
        VidCursorInfo after{};
        VIDGETCURTYPE(&after);
        EXPECT_EQ(after.start, before.start);
        EXPECT_EQ(after.end, before.end);
        EXPECT_EQ(after.attr, before.attr);
    }
}

TEST_F(Messages, LongErrorTextStaysOnItsRow) {
    // Area row 10 puts the error on row 11; the 300-character name is cut so the hint stays at
    // columns 70 to 79 and row 12 is untouched.
    MsgArea mid{10, nullptr};
    VIDWRITESTRING("keep me", 12, 0, COLOR_DEFAULT);
    std::string name(300, 'n');
    KeyScriptSet("");
    EXPECT_THROW(error_notify(&mid, "Cannot read %s", name.c_str()), KeyScriptExhausted);
    EXPECT_EQ(RowText(11, 0, 20), "Error: Cannot read n");
    EXPECT_EQ(RowText(11, 70, 10), "ESC cancel");
    EXPECT_EQ(RowText(12, 0, 7), "keep me");
}

TEST_F(Messages, StatusMessageWidthRowBelowAndTimer) {
    VIDWRITESTRING(std::string(80, '.').c_str(), 23, 0, COLOR_DEFAULT);
    VIDWRITESTRING("old error", 24, 0, COLOR_DEFAULT);
    std::string text(100, 'm');
    std::time_t before = std::time(nullptr);
    status_message(&area, "%s", text.c_str());

    EXPECT_EQ(RowText(23, 0, 65), std::string(65, 'm'));    // screen width - 15
    EXPECT_EQ(RowText(23, 65, 15), std::string(15, '.'));   // the rest untouched
    EXPECT_EQ(CellAttr(HeadlessCell(23, 0)), kAttrTopBottom);
    EXPECT_EQ(CellAttr(HeadlessCell(23, 65)), kColors[COLOR_DEFAULT]);
    // The row below is cleared to spaces in colour 4, which removes the old error text.
    EXPECT_EQ(RowText(24, 0, 80), std::string(80, ' '));
    EXPECT_EQ(CellAttr(HeadlessCell(24, 40)), kAttrTopBottom);
    // tMessage receives the current time, at least the time read before the call.
    EXPECT_GE(tMessage, before);

    status_message(&area, "File %s", "copied");
    EXPECT_EQ(RowText(23, 0, 12), "File copiedm");   // short texts overwrite only their own length

    MsgArea noTimer{23, nullptr};
    // A null timer pointer is allowed and the message still appears.
    status_message(&noTimer, "%s", "fine");
    EXPECT_EQ(RowText(23, 0, 4), "fine");
}

TEST_F(Messages, MessagesLongerThanTheirBufferAreCut) {
    std::string huge(5000, 'z');
    // Far longer than the message buffer, the text is cut and its first 65 characters still show.
    status_message(&area, "%s", huge.c_str());
    EXPECT_EQ(RowText(23, 0, 65), std::string(65, 'z'));
}

TEST_F(Messages, WriteCentered) {
    // "abcd" starts at (80 - 4) / 2 = 38; the spaces at 36, 37, 42 and 43 show that nothing else
    // is written.
    write_centered("abcd", 5);
    EXPECT_EQ(RowText(5, 36, 8), "  abcd  ");
    EXPECT_EQ(CellAttr(HeadlessCell(5, 38)), kColors[COLOR_DEFAULT]);
    write_centered("abc", 6);   // (80 - 3) / 2 = 38
    EXPECT_EQ(RowText(6, 38, 3), "abc");
    write_centered(std::string(80, 'w').c_str(), 7);
    EXPECT_EQ(RowText(7, 0, 80), std::string(80, 'w'));
}

TEST_F(Messages, WriteCenteredRefusesTextWiderThanTheScreen) {
    std::string wide(81, 'w');
    // Text wider than the screen trips the check on the start column and ends the process, which
    // EXPECT_DEATH runs in a child.
    EXPECT_DEATH(write_centered(wide.c_str(), 3), "col >= 0");
}

TEST(FatalReport, WritesModuleLineAndMessageThenExits1) {
    // The module is the file name without directory or extension, followed by " - ", the line, a
    // colon, a bell, a tab and the formatted message.
    EXPECT_EXIT(report_fatal("src/filer/filer.cpp", 42, "Bad iItem = %d", 7), ::testing::ExitedWithCode(1),
                "\r\nfiler - 42:\a\tBad iItem = 7\n");
    // However deep the directory, only the file's base name appears.
    EXPECT_EXIT(report_fatal("/tmp/clone/src/filer/filerdir.cpp", 9, "x"), ::testing::ExitedWithCode(1),
                "\r\nfiler - 9:\a\tx\n");
    // The build's own path never shows, wherever the clone lives.
    EXPECT_EXIT(report_fatal(__FILE__, __LINE__, "Unable to start Vio"), ::testing::ExitedWithCode(1),
                "^[^/]*test_messages - [0-9]+:[^/]*$");
}

}   // namespace
