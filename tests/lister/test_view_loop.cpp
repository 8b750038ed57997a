// Viewer command loop on the headless screen: frame, movement, goto, wrap, options, help, results.
#include "view_harness.h"

#include <cstring>
#include <sys/stat.h>

#include "common/hist.h"
#include "common/numfmt.h"
#include "cons32/textcells.h"
#include "lister/viewcmds.h"

using namespace viewtest;

namespace {

// Key sequences built once for the whole file; Ext gives an extended key by its scan code.
const std::string kEsc = Esc();
const std::string kUp = Ext(SC_UP), kDown = Ext(SC_DOWN), kPgUp = Ext(SC_PGUP), kPgDn = Ext(SC_PGDN),
                  kHome = Ext(SC_HOME), kEnd = Ext(SC_END), kLeft = Ext(SC_LEFT), kRight = Ext(SC_RIGHT),
                  kCtrlLeft = Ext(SC_CTRL_LEFT), kCtrlRight = Ext(SC_CTRL_RIGHT);

std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; i++) all += s;
    return all;
}

// Lines of 100 characters: the line's number, then letters, so columns can be told apart.
std::string WideLines(int n) {
    std::string s;
    for (int i = 1; i <= n; i++) {
        std::string line = "W" + std::to_string(i) + ":";
        // Pads the "W<n>:" prefix with a..z repeating until the line is 100 characters long, so
        // that any column's letter shows how far the view has scrolled.
        for (int c = 0; (int)line.size() < 100; c++) line += char('a' + c % 26);
        s += line + "\n";
    }
    return s;
}

// Formats n through num_fmt8 into a 16-byte buffer, giving the 8-column field the top line uses
// for its counters.
std::string Fmt8(std::uint64_t n) {
    char buf[16];
    return num_fmt8(buf, n);
}

class ViewLoopTest : public ViewTest {};

// The top line holds the program name in columns 0-6, the current line in 7-14, the sideways
// offset in 15-19, the line count in 21-28 and the path from column 51, cut to 29 characters.
TEST_F(ViewLoopTest, FirstScreenShowsFrameLinesAndBanner) {
    std::string path = File(NumberedLines(100));
    EXPECT_EQ(View(path, kEsc), 0);
    EXPECT_EQ(Row(0, 0, 7), "YEW/2  ");
    EXPECT_EQ(Row(0, 7, 8), Fmt8(1));
    EXPECT_EQ(Row(0, 15, 5), "     ");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(100));   // a one-block file is counted at the first drawing
    EXPECT_EQ(Trimmed(0, 51), path.substr(0, 29));
    for (unsigned c = 0; c < COLS; c++) ASSERT_EQ(Attr(0, c), ATTR_TOP_BOTTOM) << c;
    EXPECT_EQ(Trimmed(1), "line 1");
    EXPECT_EQ(Trimmed(23), "line 23");
    EXPECT_EQ(Attr(1, 0), ATTR_DEFAULT);
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
    EXPECT_EQ(Attr(STATUS_ROW, 79), ATTR_TOP_BOTTOM);
}

TEST_F(ViewLoopTest, FileTimeOnTheTopLine) {
    std::string path = File("x\n");
    // mktime reads these fields as local time, with tm_isdst -1 leaving daylight saving to it, so
    // the top line should show 03-07-24 09:05:03 whatever the time zone.
    struct tm t {};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    t.tm_isdst = -1;
    struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    // The access and modification times are both set to the same moment.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    View(path, kEsc);
    EXPECT_EQ(Row(0, 32, 17), "03-07-24 09:05:03");
}

struct MoveCase {
    const char* what;
    std::string keys;
    const char* top_row;   // text of the first text row afterwards
    const char* message;   // message on the bottom line, "" for the banner
};

TEST_F(ViewLoopTest, MovementInTheTextLayout) {
    const MoveCase cases[] = {
        {"Up at the start", kUp, "line 1", "Start of File"},
        {"Home at the start", kHome, "line 1", "Start of File"},
        {"PgUp at the start", kPgUp, "line 1", "Start of File"},
        {"Down", kDown, "line 2", ""},
        {"Down then Up", kDown + kUp, "line 1", ""},
        {"PgDn keeps one line", kPgDn, "line 23", ""},
        {"Space pages down", " ", "line 23", ""},
        {"PgDn then PgUp", kPgDn + kPgUp, "line 1", ""},
        {"PgDn to the last page", Repeat(kPgDn, 4), "line 89", ""},
        {"PgDn on the last page", Repeat(kPgDn, 5), "line 89", "End of File"},
        {"End shows the last screenful", kEnd, "line 78", "End of File"},
        {"End twice still says so", kEnd + kEnd, "line 78", "End of File"},
        {"Down to the last line", "g99\r" + kDown, "line 100", ""},
        {"Down on the last line", "g100\r" + kDown, "line 100", "End of File"},
        {"Home from the end", kEnd + kHome, "line 1", "End of File"},
    };
    std::string path = File(NumberedLines(100));
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // None of the moves may beep, not even at the start or end of the file.
        unsigned bells = HeadlessBellCount();
        EXPECT_EQ(View(path, c.keys + kEsc), 0);
        EXPECT_EQ(Trimmed(1), c.top_row);
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(HeadlessBellCount(), bells);
    }
}

TEST_F(ViewLoopTest, LastPageLeavesNoOldRowsBehind) {
    View(File(NumberedLines(100)), Repeat(kPgDn, 4) + kEsc);
    EXPECT_EQ(Trimmed(12), "line 100");
    for (unsigned r = 13; r <= 23; r++) EXPECT_EQ(Trimmed(r), "") << r;
}

TEST_F(ViewLoopTest, SidewaysScrolling) {
    struct Case {
        const char* what;
        std::string keys;
        unsigned left;   // expected left_start
        const char* message;
    };
    // Right and Left step 10 columns; Ctrl-Right jumps to the border at 920, where the lines of
    // 100 characters have scrolled out of view. Ctrl-Left returns to 0 but the border message
    // stays.
    const Case cases[] = {
        {"Left at the edge does nothing", kLeft, 0, ""},
        {"Right", kRight, 10, ""},
        {"Right twice, Left", kRight + kRight + kLeft, 10, ""},
        {"Ctrl-Right to the border", kCtrlRight, 920, "Righthand border"},
        {"Right at the border", kCtrlRight + kRight, 920, "Righthand border"},
        {"Ctrl-Left back", kCtrlRight + kCtrlLeft, 0, "Righthand border"},
    };
    std::string path = File(WideLines(30));
    const std::string first = WideLines(1).substr(0, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(View(path, c.keys + kEsc), 0);
        char field[16];
        // The offset field is "+" and four digits, e.g. "+ 920", and is blank when the view is not
        // scrolled.
        if (c.left > 0) std::snprintf(field, sizeof field, "+%4u", c.left);
        else std::snprintf(field, sizeof field, "     ");
        EXPECT_EQ(Row(0, 15, 5), field);
        std::string expect = c.left < first.size() ? first.substr(c.left, 80) : "";
        EXPECT_EQ(Trimmed(1), expect);
        EXPECT_EQ(Message(), c.message);
    }
}

TEST_F(ViewLoopTest, RightBorderLeavesRoomForTheLineNumbers) {
    // The gutter takes 4 columns: the end of a line of the longest width still comes into view,
    // also when wrapping at the screen width.
    std::string path = File(std::string(996, 'a') + "WXYZ" + "\n" + std::string(80, 'b') + "\n");
    // At offset 930 the row shows 'a' from column 930 to 995 (66 of them), then WXYZ at 996-999,
    // after the 4-column gutter.
    View(path, "l" + kCtrlRight + kEsc);
    EXPECT_EQ(Row(0, 15, 5), "+ 930");
    EXPECT_EQ(Row(1, 4, 70), std::string(66, 'a') + "WXYZ");
    // (Line numbers stay on for the next views.)
    View(path, kCtrlRight + kRight + kEsc);
    EXPECT_EQ(Row(0, 15, 5), "+ 930");
    EXPECT_EQ(Message(), "Righthand border");
    // Wrapping makes rows of 80 columns; after Right, columns 10-79 of the first row (70 'a's)
    // follow the gutter.
    View(path, "w" + kRight + kEsc);   // rows of 80 columns, 76 of them shown from column 0
    EXPECT_EQ(Row(0, 15, 5), "+  10");
    EXPECT_EQ(Row(1, 0, 74), std::string("  0:").append(70, 'a'));
}

TEST_F(ViewLoopTest, GotoLine) {
    struct Case {
        const char* what;
        std::string keys;
        const char* top_row;
        const char* message;
    };
    // In the last case x is refused and not entered, so "1x2" becomes 12.
    const Case cases[] = {
        {"a line in the file", "g50\r", "line 50", ""},
        {"the first line", "g1\r", "line 1", ""},
        {"the last line", "g100\r", "line 100", ""},
        {"zero", "g0\r", "line 1", "Line number out of range"},
        {"beyond the known end", "g101\r", "line 1", "Line number out of range"},
        {"an empty answer cancels", "g\r", "line 1", ""},
        {"ESC cancels", "g12" + kEsc, "line 1", ""},
        {"letters are refused", "g1x2\r", "line 12", ""},
    };
    std::string path = File(NumberedLines(100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(View(path, c.keys + kEsc), 0);
        EXPECT_EQ(Trimmed(1), c.top_row);
        EXPECT_EQ(Message(), c.message);
        if (*c.message == 0) { EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER); }
    }
    // Accepted numbers join the goto history, offered again in the next view.
    const HIST* h = ViewLocalInst()->hists.goto_hst;
    ASSERT_NE(h, nullptr);
    ASSERT_GE(h->next, 1);
    EXPECT_STREQ(h->entries[h->next - 1], "12");
}

TEST_F(ViewLoopTest, GotoBeyondAnUnknownEndShowsTheLastScreenful) {
    // Several blocks: the number of lines is unknown until the end has been read.
    View(File(NumberedLines(20000)), "g999999\r" + kEsc);
    // The unknown end is read, the view shows its last 23 lines, 19978-20000, with no message, and
    // the count is known afterwards.
    EXPECT_EQ(Trimmed(1), "line 19978");
    EXPECT_EQ(Trimmed(23), "line 20000");
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(20000));
}

TEST_F(ViewLoopTest, GotoInTheByteLayouts) {
    // Several blocks, so the end is unknown when the number is typed.
    std::string text = NumberedLines(20000);
    std::string path = File(text);
    // Byte addresses are shown as two 4-digit hex halves, the high 16 bits and the low 16 bits.
    auto address = [](std::int64_t pos) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04X:%04X", (unsigned)(pos >> 16), (unsigned)(pos & 0xFFFF));
        return std::string(buf);
    };
    // Line 4 starts at byte 21: the view starts at its row.
    View(path, "hg4\r" + kEsc);
    EXPECT_EQ(Row(1, 0, 9), address(16));
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
    View(path, "dg4\r" + kEsc);
    EXPECT_EQ(Row(1, 0, 9), address(0));
    // Beyond the end: the last line's row, and a message that says so.
    View(path, "hg999999\r" + kEsc);
    std::int64_t last = (std::int64_t)text.size() - (std::int64_t)std::strlen("line 20000\n");
    EXPECT_EQ(Row(1, 0, 9), address(last / 16 * 16));
    EXPECT_EQ(Message(), "Out of range. Jumped to last line");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(20000));
    View(path, "hg0\r" + kEsc);
    EXPECT_EQ(Message(), "Line number out of range");
}

TEST_F(ViewLoopTest, PercentageWhileTheLineCountIsUnknown) {
    // Files above 10,000,000 bytes of 100-byte lines; the percentage is reckoned in hundreds of
    // bytes there, so a tail of 99 bytes does not pull a quarter below 25%.
    struct Case {
        int lines;
        int tail;   // bytes after the last line end
        int goto_line;
        const char* first;   // the field on the first screen
        const char* there;   // after "Goto: "
    };
    const Case cases[] = {
        {120000, 0, 30001, "      0%", "     25%"},
        {100000, 99, 25001, "      0%", "     25%"},
    };
    for (const Case& c : cases) {
        std::string s;
        s.reserve((size_t)c.lines * 100 + (size_t)c.tail);
        std::string line(99, 'p');
        for (int i = 0; i < c.lines; i++) s += line + "\n";
        s += std::string((size_t)c.tail, 'q');
        std::string path = File(s);
        View(path, kEsc);
        EXPECT_EQ(Row(0, 21, 8), c.first) << c.lines;
        View(path, "g" + std::to_string(c.goto_line) + "\r" + kEsc);
        EXPECT_EQ(Row(0, 7, 8), Fmt8((std::uint64_t)c.goto_line)) << c.lines;
        EXPECT_EQ(Row(0, 21, 8), c.there) << c.lines;
    }
}

TEST_F(ViewLoopTest, WrapBreaksLinesAtTheScreenWidth) {
    std::string path = File("short\n" + std::string(200, 'x') + "\nend\n");
    // The 200 'x's become rows of 80, 80 and 40 columns, and the count field shows 5 rows.
    // "(wrapped)" covers the end of the name field.
    View(path, "w" + kEsc);
    EXPECT_EQ(Trimmed(1), "short");
    EXPECT_EQ(Trimmed(2), std::string(80, 'x'));
    EXPECT_EQ(Trimmed(3), std::string(80, 'x'));
    EXPECT_EQ(Trimmed(4), std::string(40, 'x'));
    EXPECT_EQ(Trimmed(5), "end");
    EXPECT_EQ(Row(0, 71, 9), "(wrapped)");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(5));
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(ViewLocalInst()->opts.max_width, 80);

    // Wrapping carries to the next view, so here w turns it off and the longest line goes back to
    // 1000.
    View(path, "w" + kEsc);   // the next view starts wrapped; w unwraps
    EXPECT_EQ(Trimmed(2), std::string(80, 'x'));
    EXPECT_EQ(Trimmed(3), "end");
    EXPECT_EQ(Row(0, 71, 9), "/view.txt");   // the name has its whole field again
    EXPECT_EQ(ViewLocalInst()->opts.max_width, 1000);
}

TEST_F(ViewLoopTest, WrapBreaksUtf8LinesInColumns) {
    // A wide character that would cross the screen's edge starts the next row; an accented
    // letter takes one column; nothing is split.
    std::string wide, cafe;
    // Each character takes 3 bytes and 2 columns: "a" plus 39 of them fill 79 columns, and the
    // 40th would cross column 80, so it moves to row 2.
    for (int i = 0; i < 40; i++) wide += "\xE6\x97\xA5";
    // "café " is 6 bytes and 5 columns; 16 of them fill 80 columns, leaving 4 for the next row,
    // and trailing spaces are trimmed.
    for (int i = 0; i < 20; i++) cafe += "caf\xC3\xA9 ";
    std::string path = File("a" + wide + "\n" + cafe + "\nend\n");
    View(path, "w" + kEsc);
    // Reads the row as UTF-8 and drops trailing spaces.
    auto row = [](unsigned r) {
        std::string s = HeadlessRowUtf8(r, 0, 80);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row(1), "a" + wide.substr(0, 39 * 3));
    EXPECT_EQ(row(2), "\xE6\x97\xA5");
    EXPECT_EQ(row(3), cafe.substr(0, 16 * 6 - 1));
    EXPECT_EQ(row(4), cafe.substr(0, 4 * 6 - 1));
    EXPECT_EQ(row(5), "end");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(5));
}

TEST_F(ViewLoopTest, WrapKeepsTheTopOfTheView) {
    // Scroll into a long line's second screen row, then wrap: the byte at the top stays on top.
    std::string path = File(NumberedLines(10) + std::string(300, 'y') + "\n" + NumberedLines(10, "after "));
    // The 300 'y's wrap into rows of 80, 80, 80 and 60, so "after 1" comes after the 4 'y' rows
    // and is on row 5.
    View(path, "g11\rw" + kEsc);
    EXPECT_EQ(Trimmed(1), std::string(80, 'y'));
    EXPECT_EQ(Row(0, 7, 8), Fmt8(11));
    EXPECT_EQ(Trimmed(5), "after 1");
}

TEST_F(ViewLoopTest, RightIsRefusedWhileWrapping) {
    // The second view starts wrapped as well, so Ctrl-Right also leaves the offset field blank.
    View(File(WideLines(5)), "w" + kRight + kEsc);
    EXPECT_EQ(Message(), "Righthand border");
    EXPECT_EQ(Row(0, 15, 5), "     ");
    View(File(WideLines(5)), kCtrlRight + kEsc);
    EXPECT_EQ(Row(0, 15, 5), "     ");
}

TEST_F(ViewLoopTest, LineNumbers) {
    std::string path = File(NumberedLines(1100));
    // Line numbers count from 0 and take 3 digits plus a colon.
    View(path, "l" + kEsc);
    EXPECT_EQ(Trimmed(1), "  0:line 1");
    EXPECT_EQ(Trimmed(23), " 22:line 23");
    View(path, "g1\r" + kEsc);   // the next view keeps them; Goto 1 shows the same first line
    EXPECT_EQ(Trimmed(1), "  0:line 1");
    View(path, "g997\r" + kEsc);   // 996 + 23 needs four digits
    EXPECT_EQ(Trimmed(1), " 996:line 997");
    View(path, "l" + kEsc);
    EXPECT_EQ(Trimmed(1), "line 1");
}

TEST_F(ViewLoopTest, LineNumbersWidenWhenScrollingReachesFourDigits) {
    std::string path = File(NumberedLines(1100));
    View(path, "lg977\r" + kDown + kEsc);
    EXPECT_EQ(Trimmed(1), "977:line 978");
    EXPECT_EQ(Trimmed(23), "999:line 1000");
    // One more Down shows number 1000 on the last row, so every row widens to four digits.
    View(path, "g977\r" + kDown + kDown + kEsc);
    EXPECT_EQ(Trimmed(1), " 978:line 979");
    EXPECT_EQ(Trimmed(23), "1000:line 1001");
}

TEST_F(ViewLoopTest, UnboundKeysShowTheirCodeAndBeep) {
    struct Case {
        std::string key;
        const char* message;
    };
    // The message is the key's code in decimal: a character's byte, or the scan code of an
    // extended key such as F10 (68).
    const Case cases[] = {
        {"x", "120"},           {"S", "83"},         {Ext(SC_F10), "68"},
        {Ext(SC_INSERT), "82"}, {"\xc3\xa9", "195"},   // a typed character is one key, named by its first byte
    };
    // The last case needs UTF-8 text for é to be one typed key.
    ASSERT_TRUE(TextUtf8());
    std::string path = File(NumberedLines(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        unsigned bells = HeadlessBellCount();
        View(path, c.key + kEsc);
        EXPECT_EQ(Message(), c.message);
        // Each unbound key beeps exactly once.
        EXPECT_EQ(HeadlessBellCount(), bells + 1);
    }
}

TEST_F(ViewLoopTest, EmptyFileTakesOnlyTheKeysThatNeedNoData) {
    std::string path = File("");
    unsigned bells = HeadlessBellCount();
    std::string silent = kDown + kUp + kPgDn + kPgUp + kHome + kEnd + kLeft + kRight + kCtrlLeft +
                         kCtrlRight + " " + "w" + "g" + Ext(SC_ALT_O) + "s/?f\\|r.>,<hd1234567890" +
                         Ext(SC_F3) + Ext(SC_SHIFT_F3) + Ext(SC_ALT_W) + Ext(SC_ALT_U) + Ext(SC_ALT_S) +
                         Ext(SC_ALT_B) + Ext(SC_ALT_M);
    // Alt-1 to Alt-0 are taken as a range of scan codes.
    for (int k = SC_ALT_1; k <= SC_ALT_0; k++) silent += Ext((unsigned char)k);
    EXPECT_EQ(View(path, silent + kEsc), 0);
    EXPECT_EQ(HeadlessBellCount(), bells);
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Row(0, 7, 8), Fmt8(0));
    EXPECT_EQ(Row(0, 21, 8), Fmt8(0));
    EXPECT_EQ(Trimmed(1), "");

    EXPECT_EQ(View(path, "x" + kEsc), 0);
    EXPECT_EQ(Message(), "120");
    // Alt-D still updates the defaults on an empty file and gives 0x100.
    EXPECT_EQ(View(path, Ext(SC_ALT_D) + kEsc), 0x100);
    // l works, F1 opens help, the space ends it and Alt-X ends the view with 2.
    EXPECT_EQ(View(path, "l" + Ext(SC_F1) + " " + Ext(SC_ALT_X)), 2);
}

TEST_F(ViewLoopTest, EndingKeysGiveTheirResults) {
    std::string path = File(NumberedLines(5));
    EXPECT_EQ(View(path, kEsc), 0);
    EXPECT_EQ(View(path, Ext(SC_ALT_Q)), 1);
    EXPECT_EQ(View(path, Ext(SC_ALT_X)), 2);
}

TEST_F(ViewLoopTest, UpdateSavedDefaults) {
    std::string path = File(NumberedLines(5));
    EXPECT_EQ(View(path, "l" + Ext(SC_ALT_D) + kEsc), 0x100);
    EXPECT_EQ(Message(), "Defaults updated");
    EXPECT_EQ(ViewSavedInst()->opts.lineno_width, 3);
    EXPECT_EQ(View(path, "l" + Ext(SC_ALT_Q)), 1);   // the flag belongs to the one view
    EXPECT_EQ(ViewSavedInst()->opts.lineno_width, 3);
    EXPECT_EQ(ViewLocalInst()->opts.lineno_width, 0);
    // Alt-D saves the local settings, with line numbers now off; 0x101 is the defaults flag 0x100
    // combined with Alt-Q's 1.
    EXPECT_EQ(View(path, Ext(SC_ALT_D) + Ext(SC_ALT_Q)), 0x101);
    EXPECT_EQ(ViewSavedInst()->opts.lineno_width, 0);
}

TEST_F(ViewLoopTest, MessageGivesWayAtTheFirstKeyTwoSecondsLater) {
    std::string path = File(NumberedLines(5));
    OpenedView v(path);
    ASSERT_EQ(Redraw(&v.fi), 0);
    ShowMessage(&v.fi, "Start of File");
    // One second after the message a key leaves it in place; at three seconds the next key brings
    // the banner back. Left at the edge changes nothing else.
    fake_now += 1;
    RunUntilKeysRunOut(kLeft, [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Message(), "Start of File");
    fake_now += 2;
    RunUntilKeysRunOut(kLeft, [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
}

TEST_F(ViewLoopTest, OptionsLine) {
    OpenedView v(File("ab\tX\n"));
    ASSERT_EQ(Redraw(&v.fi), 0);
    // s and c toggle strip bit8 and CTRL on the options line, but Enter never comes.
    RunUntilKeysRunOut("sc", [&] { (void)OptionsDialog(&v.fi); });
    std::string expect(80, ' ');
    auto put = [&](int col, const std::string& text) { expect.replace(col, text.size(), text); };
    put(0, "Options:");
    put(9, "Tab size:");
    put(18, "4");
    put(23, "Strip bit8:");
    put(34, "On ");
    put(39, "CTRL:");
    put(44, "On ");
    put(49, "CRLF:");
    put(54, "Off");
    put(59, "\x11\xC4\xD9 Accept  ESC Abort");
    EXPECT_EQ(Row(STATUS_ROW), expect);
    // The letter that selects each option is drawn highlighted, the rest of the label is not.
    EXPECT_EQ(Attr(STATUS_ROW, 9), ATTR_HI);   // T
    EXPECT_EQ(Attr(STATUS_ROW, 10), ATTR_TOP_BOTTOM);
    EXPECT_EQ(Attr(STATUS_ROW, 50), ATTR_HI);   // R of CRLF
    EXPECT_EQ(Attr(STATUS_ROW, 59), ATTR_HI);   // the Enter symbol
    EXPECT_EQ(Attr(STATUS_ROW, 62), ATTR_TOP_BOTTOM);
    EXPECT_EQ(Attr(STATUS_ROW, 71), ATTR_HI);   // ESC
    EXPECT_EQ(Attr(STATUS_ROW, 18), ATTR_TOP_BOTTOM);
    EXPECT_EQ(v.fi.opts.strip_bit8, 0);   // nothing applies before Enter
}

TEST_F(ViewLoopTest, OptionsDialogChangesTheView) {
    struct Case {
        const char* what;
        std::string keys;
        std::string first_row;
    };
    // With the default tab size of 4, "ab" runs to column 4. Stripping bit 8 turns 0xC1 into 'A'.
    // "t9" without a backspace makes 49, which is limited to 16, so "ab" is followed by 14 spaces.
    const Case cases[] = {
        {"tab size 8", "t\b8\r\r", "ab      X\xC1"},
        {"tab size off shows the tab byte", "t\b0\r\r", "ab\tX\xC1"},
        {"tab size is limited to 16", "t9\r\r", "ab              X\xC1"},
        {"ESC drops the changes", "t\b8\rsrc" + kEsc, "ab  X\xC1"},
        {"an empty tab size keeps the old one", "t\b\r\r", "ab  X\xC1"},
        {"CR and LF shown", "r\r", "ab  X\xC1\r\n"},
        {"strip bit 8", "s\r", "ab  XA"},
        {"upper case works too", "T\b8\rR\r", "ab      X\xC1\r\n"},
    };
    std::string path = File("ab\tX\xC1\r\nnext\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewTerminate();
        // The settings carry between views, so each case starts again from the defaults.
        ViewInitialize(kColors);   // every case from the defaults
        unsigned bells = HeadlessBellCount();
        View(path, Ext(SC_ALT_O) + c.keys + kEsc);
        EXPECT_EQ(Trimmed(1), c.first_row);
        EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
        EXPECT_EQ(HeadlessBellCount(), bells);
    }
}

TEST_F(ViewLoopTest, OptionsDialogRefusesOtherKeys) {
    unsigned bells = HeadlessBellCount();
    // q and F1 beep once each; the first ESC closes the dialog and the second ends the view.
    View(File("x\n"), Ext(SC_ALT_O) + "q" + Ext(SC_F1) + kEsc + kEsc);
    EXPECT_EQ(HeadlessBellCount(), bells + 2);
}

TEST_F(ViewLoopTest, TabSizeChangeForgetsTheSearchPatternButCrlfKeepsIt) {
    OpenedView v(File(NumberedLines(5)));
    ASSERT_EQ(Redraw(&v.fi), 0);
    v.fi.pat.search_type = SEARCH_CASE;
    // KeyScriptSet gives OptionsDialog its keys directly, without the view loop.
    KeyScriptSet("r\r");
    EXPECT_EQ(OptionsDialog(&v.fi), 0);
    EXPECT_EQ(v.fi.pat.search_type, SEARCH_CASE);
    KeyScriptSet("t\b8\r\r");
    EXPECT_EQ(OptionsDialog(&v.fi), 0);
    // Changing the tab size sets the search type back to SEARCH_NONE, while the CRLF toggle above
    // kept SEARCH_CASE.
    EXPECT_EQ(v.fi.pat.search_type, SEARCH_NONE);
    KeyScriptClear();
}

TEST_F(ViewLoopTest, HelpScreen) {
    OpenedView v(File(NumberedLines(30)));
    ASSERT_EQ(Redraw(&v.fi), 0);
    RunUntilKeysRunOut("", [&] { (void)ViewHelp(&v.fi); });
    int len = (int)std::strlen(VIEW_HELP_TITLE);
    // The title is centred on row 2; the key list below has two columns, starting at 0 and at 42.
    EXPECT_EQ(Row(2, (80 - len) / 2, len), VIEW_HELP_TITLE);
    EXPECT_EQ(std::string(VIEW_HELP_TITLE).rfind("YEW/2 version 0.04", 0), 0u);
    EXPECT_EQ(Trimmed(1), "");
    EXPECT_EQ(Trimmed(6, 0, 42), "  s or /    Scan (case sensitive)");
    EXPECT_EQ(Trimmed(6, 42), "S or ?    Scan reverse");
    EXPECT_EQ(Trimmed(7, 2, 40), "f or \\    Find (case insensitive)");
    EXPECT_EQ(Trimmed(18, 2, 40), "ALT-q     Quit, leaving file displayed");
    EXPECT_EQ(Trimmed(18, 42), "ESC       Return to filer (if active)");
    EXPECT_EQ(Trimmed(19, 0, 42), "  z         Compressed bytes / its text");   // the newer keys
    EXPECT_EQ(Trimmed(19, 42), "R         Regular expression reverse");
    EXPECT_EQ(Trimmed(20, 0, 42), "  &         Filter lines");
    EXPECT_EQ(Trimmed(20, 42), "*         Highlight all matches");
    EXPECT_EQ(Trimmed(21, 0, 42), "  #         Highlight a pattern");
    EXPECT_EQ(Trimmed(21, 42), "t         Follow the end as it grows");
    EXPECT_EQ(Message(), "Press <Return> to quit help");

    // F1 opens help, and x ends it and brings the text back.
    View(File(NumberedLines(30)), Ext(SC_F1) + "x" + kEsc);   // any key ends help
    EXPECT_EQ(Trimmed(1), "line 1");
    EXPECT_EQ(Trimmed(6), "line 6");
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
}

TEST_F(ViewLoopTest, SettingsCarryToTheNextViewOnly) {
    std::string path = File("a\tb\n");
    // The tab size and line numbers set in the first view stay in the local instance; the saved
    // tab size stays 4.
    View(path, Ext(SC_ALT_O) + "t\b8\r\r" + "l" + kEsc);
    EXPECT_EQ(ViewLocalInst()->opts.tab_size, 8);
    EXPECT_EQ(ViewSavedInst()->opts.tab_size, 4);
    View(path, kEsc);
    EXPECT_EQ(Trimmed(1), "  0:a       b");
}

}   // namespace
