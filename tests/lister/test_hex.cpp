// Hex and dump layouts of the viewer on the headless screen: row text, colours, short rows,
// movement, one-row scrolls, the layout toggles and Goto.
#include "view_harness.h"

#include <cstring>

#include "lister/hexfcn.h"
#include "lister/search.h"
#include "lister/textview.h"

using namespace viewtest;

namespace {

// Bytes 0, 1, 2, ... cycling through `period` values.
std::string Counting(size_t n, int period = 256) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++) s[i] = (char)(i % period);
    return s;
}

class HexTest : public ViewTest {
protected:
    // A view opened in a byte layout and drawn, with options set before the first drawing.
    struct HexView {
        VIEW_INFO fi;
        HexView(const std::string& path, int flags, int strip = 0, int ctrl = 0) {
            EXPECT_EQ(OpenView(&fi, path.c_str(), flags), 0);
            fi.opts.strip_bit8 = strip;
            fi.opts.ctrl_blank = ctrl;
            AllocBlocks(&fi, BLK_BUFFERS_VIEW);
            DrawFrame(&fi);
            EXPECT_EQ(Redraw(&fi), 0);
        }
        ~HexView() {
            FreeBlocks(&fi);
            close(fi.file.fh);
            YEW_FREE(fi.file.name);
        }
    };

    void Loop(VIEW_INFO* fi, const std::string& keys) {
        RunUntilKeysRunOut(keys, [&] { (void)ViewLoop(fi); });
    }
};

TEST_F(HexTest, RowTextOfTheHexLayout) {
    HexView v(File(Counting(0x200, 16)), TV_START_HEX);
    EXPECT_EQ(v.fi.port.mode, MODE_HEX);
    EXPECT_EQ(v.fi.port.hex_num, 16);
    // The 19th row holds positions 0x120 to 0x12F.
    EXPECT_EQ(Row(19, 0, 60), "0000:0120  00 01 02 03 04 05 06 07-08 09 0A 0B 0C 0D 0E 0F  ");
    for (unsigned k = 0; k < 16; k++) ASSERT_EQ(Char(19, 60 + k), k) << k;
    EXPECT_EQ(v.fi.port.dirty_col[18], 76);
    EXPECT_EQ(Attr(19, 0), ATTR_DEFAULT);
}

TEST_F(HexTest, ShortRowsAndTheEndOfTheData) {
    HexView v(File("ABCDEFGHIJKLMNOPQRSTU"), TV_START_HEX);
    EXPECT_EQ(Row(2, 0, 60), "0000:0010  51 52 53 54 55" + std::string(60 - 25, ' '));
    EXPECT_EQ(Row(2, 60, 5), "QRSTU");
    EXPECT_EQ(v.fi.port.dirty_col[1], 65);
    EXPECT_EQ(Trimmed(3), "");

    // 100 bytes: the last row holds 4 bytes at 0x60; the rows below are blank.
    HexView w(File(std::string(100, 'z'), "hundred"), TV_START_HEX);
    EXPECT_EQ(Trimmed(7, 0, 24), "0000:0060  7A 7A 7A 7A");
    EXPECT_EQ(Trimmed(7, 60), "zzzz");
    for (unsigned r = 8; r <= TEXT_ROWS; r++) ASSERT_EQ(Trimmed(r), "") << r;
}

TEST_F(HexTest, StripBit8AndControlBytes) {
    std::string data = "\xC1\t";
    {
        HexView v(File(data), TV_START_HEX, 1, 0);
        EXPECT_EQ(Row(1, 11, 5), "41 09");
        EXPECT_EQ(Char(1, 60), 'A');
        EXPECT_EQ(Char(1, 61), '\t');
    }
    {
        HexView v(File(data), TV_START_HEX, 0, 1);
        EXPECT_EQ(Row(1, 11, 5), "C1 09");
        EXPECT_EQ(Char(1, 60), 0xC1);
        EXPECT_EQ(Char(1, 61), ' ');
    }
    // The dump layout shows 64 characters from column 11.
    HexView d(File(std::string(64, 'a') + std::string(64, 'b') + "\x01\x7F"), TV_START_DUMP, 0, 1);
    EXPECT_EQ(d.fi.port.hex_num, 64);
    EXPECT_EQ(Row(2, 0, 11 + 64), "0000:0040  " + std::string(64, 'b'));
    EXPECT_EQ(Row(3, 0, 13), "0000:0080    ");   // two control bytes, blanked
    EXPECT_EQ(d.fi.port.dirty_col[2], 13);
}

TEST_F(HexTest, MatchAndMarkColours) {
    HexView v(File(Counting(64)), TV_START_HEX);
    // Three matched bytes from byte 14 of the first row; bytes 2 to 15 marked.
    v.fi.pat.search_type = SEARCH_CASE;
    v.fi.search.l_search_pos = 14;
    v.fi.pat.search_len = 3;
    v.fi.marks.lMarkStart = 2;
    v.fi.marks.lMarkEnd = 16;
    ASSERT_EQ(Redraw(&v.fi), 0);
    for (unsigned r : {1u, 2u}) EXPECT_EQ(Attr(r, 0), ATTR_FOUND_LINE) << r;
    EXPECT_EQ(Attr(3, 0), ATTR_DEFAULT);
    auto byte_attrs = [](unsigned row, unsigned k) {
        return std::vector<unsigned char>{Attr(row, 11 + 3 * k), Attr(row, 12 + 3 * k), Attr(row, 13 + 3 * k),
                                          Attr(row, 60 + k)};
    };
    using A = std::vector<unsigned char>;
    EXPECT_EQ(byte_attrs(1, 14), A(4, ATTR_FOUND_TEXT));
    EXPECT_EQ(byte_attrs(1, 15), A(4, ATTR_FOUND_TEXT));
    EXPECT_EQ(byte_attrs(2, 0), A(4, ATTR_FOUND_TEXT));
    EXPECT_EQ(byte_attrs(2, 1), A(4, ATTR_FOUND_LINE));
    EXPECT_EQ(byte_attrs(1, 13), A(4, ATTR_MARKED));   // the match wins where both apply
    EXPECT_EQ(byte_attrs(1, 1), A(4, ATTR_FOUND_LINE));
    EXPECT_EQ(Attr(1, 10), ATTR_FOUND_LINE);
    EXPECT_EQ(Attr(1, 59), ATTR_FOUND_LINE);
}

TEST_F(HexTest, ShortRowDrawnOverAFullOneLeavesNothing) {
    HexView v(File(Counting(100)), TV_START_HEX);
    v.fi.pat.search_type = SEARCH_CASE;
    v.fi.search.l_search_pos = 97;
    v.fi.pat.search_len = 2;
    // A full row was on screen row 7 before.
    VIDWRITECHARN('#', 7, 0, COLOR_DEFAULT, 80);
    v.fi.port.dirty_col[6] = 80;
    ASSERT_EQ(Redraw(&v.fi), 0);
    EXPECT_EQ(Row(7, 11 + 12, 60 - 23), std::string(37, ' '));
    EXPECT_EQ(Row(7, 64, 16), std::string(16, ' '));
    EXPECT_EQ(Attr(7, 11 + 3), ATTR_FOUND_TEXT);
    EXPECT_EQ(Attr(7, 70), ATTR_DEFAULT);
}

TEST_F(HexTest, PositionsBeyondFourGibibytesWidenTheField) {
    VIEW_INFO fi{};
    fi.file.l_len = 5LL << 30;
    fi.port.hex_num = 16;
    char buf[HEX_ROW_BUF];
    unsigned char bytes[16] = {'a'};
    int e = ComposeHexRow(&fi, buf, bytes, 16, (5LL << 30) - 16, nullptr);
    EXPECT_EQ(std::string(buf, 12), "13FFF:FFF0  ");
    EXPECT_EQ(e, 77);
    EXPECT_EQ(buf[61], 'a');
    e = ComposeHexRow(&fi, buf, bytes, 1, 0x120, nullptr);
    EXPECT_EQ(std::string(buf, 12), "00000:0120  ");
}

TEST_F(HexTest, MovementScrollsAndMessages) {
    std::string path = File(Counting(1000));
    HexView v(path, TV_START_HEX);
    Loop(&v.fi, Ext(SC_UP));
    EXPECT_EQ(Message(), "Start of File");
    Loop(&v.fi, Ext(SC_DOWN));
    EXPECT_EQ(v.fi.port.l_hex_pos, 16);
    EXPECT_EQ(Row(1, 0, 9), "0000:0010");
    EXPECT_EQ(Row(TEXT_ROWS, 0, 9), "0000:0170");   // the new bottom row
    Loop(&v.fi, Ext(SC_PGDN));
    EXPECT_EQ(v.fi.port.l_hex_pos, 16 + 16 * TEXT_ROWS);
    Loop(&v.fi, Ext(SC_END));
    EXPECT_EQ(v.fi.port.l_hex_pos, 640);   // 1000 - 16 x 22, rounded down to a row
    EXPECT_EQ(Message(), "End of File");
    EXPECT_EQ(Row(TEXT_ROWS, 0, 9), "0000:03E0");
    EXPECT_EQ(v.fi.port.dirty_col[TEXT_ROWS - 1], 60 + 8);
    Loop(&v.fi, Ext(SC_PGDN));
    EXPECT_EQ(Message(), "End of File");
    Loop(&v.fi, Ext(SC_UP));
    EXPECT_EQ(v.fi.port.l_hex_pos, 624);
    EXPECT_EQ(Row(1, 0, 9), "0000:0270");
    EXPECT_EQ(Row(TEXT_ROWS, 0, 9), "0000:03D0");   // the rows moved down with the scroll
    Loop(&v.fi, Ext(SC_LEFT) + Ext(SC_RIGHT) + Ext(SC_CTRL_RIGHT));
    EXPECT_EQ(v.fi.port.left_start, 0);
    Loop(&v.fi, Ext(SC_PGUP));
    EXPECT_EQ(v.fi.port.l_hex_pos, 624 - 16 * TEXT_ROWS);
    Loop(&v.fi, Ext(SC_HOME));
    EXPECT_EQ(v.fi.port.l_hex_pos, 0);
    Loop(&v.fi, Ext(SC_PGUP));
    EXPECT_EQ(Message(), "Start of File");
}

TEST_F(HexTest, TogglesKeepThePlace) {
    const std::string text = NumberedLines(400);
    // The text of the line that holds byte pos.
    auto line_holding = [&](std::int64_t pos) {
        size_t start = text.rfind('\n', (size_t)pos - 1);
        start = start == std::string::npos ? 0 : start + 1;
        return text.substr(start, text.find('\n', start) - start);
    };
    OpenedView v(File(text));
    Loop(&v.fi, Ext(SC_PGDN) + Ext(SC_DOWN) + "h");
    EXPECT_EQ(v.fi.port.mode, MODE_HEX);
    const std::int64_t line24 = (std::int64_t)text.find("line 24\n");
    EXPECT_EQ(v.fi.port.l_hex_pos, line24 / 16 * 16);
    // The dump layout rounds down to its own rows.
    Loop(&v.fi, "d");
    EXPECT_EQ(v.fi.port.hex_num, 64);
    EXPECT_EQ(v.fi.port.l_hex_pos, line24 / 64 * 64);
    // Back in the text layout the line that held the top byte is at the top.
    Loop(&v.fi, "d");
    EXPECT_EQ(v.fi.port.mode, MODE_TEXT);
    EXPECT_EQ(Trimmed(1), line_holding(line24 / 64 * 64));
    Loop(&v.fi, Ext(SC_HOME) + "g200\r" + "hh");
    EXPECT_EQ(v.fi.port.mode, MODE_TEXT);
    const std::int64_t line200 = (std::int64_t)text.find("line 200\n");
    EXPECT_EQ(Trimmed(1), line_holding(line200 / 16 * 16));
}

TEST_F(HexTest, GotoInTheHexLayout) {
    OpenedView v(File(NumberedLines(50)));
    Loop(&v.fi, "hg20\r");
    std::int64_t at = 0;
    for (int i = 1; i < 20; i++) at += (std::int64_t)("line " + std::to_string(i) + "\n").size();
    EXPECT_EQ(v.fi.port.l_hex_pos, at / 16 * 16);
    Loop(&v.fi, "g999\r");
    EXPECT_EQ(Message(), "Line number out of range");   // the count is known here
    // While the count is unknown a line beyond the end lands on the last one.
    OpenedView big(File(NumberedLines(30000), "big.txt"));
    Loop(&big.fi, "hg99999\r");
    EXPECT_EQ(Message(), "Out of range. Jumped to last line");
    std::int64_t last = (std::int64_t)NumberedLines(29999).size();
    EXPECT_EQ(big.fi.port.l_hex_pos, last / 16 * 16);
}

TEST_F(HexTest, QuickViewInTheHexLayout) {
    std::string path = File(Counting(40, 10));
    VIDCLEARSCREEN(COLOR_DEFAULT);
    EXPECT_EQ(ViewQuick(path.c_str(), TV_START_HEX, 2, 3, 79, 6), 0);
    EXPECT_EQ(Row(3, 2, 20), "0000:0000  00 01 02 ");
    EXPECT_EQ(Row(5, 2, 11), "0000:0020  ");
    EXPECT_EQ(Trimmed(6), "");
    EXPECT_EQ(Row(3, 0, 2), "  ");
}

}   // namespace
