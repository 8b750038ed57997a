// Randomized screen test of the text layout: after every command of a random run of keys, each
// text row and the position fields must be what a plain whole-file model of the lines gives.
#include "view_harness.h"

#include <algorithm>
#include <random>
#include <vector>

#include "common/numfmt.h"
#include "line_model.h"

using namespace viewtest;

namespace {

// Text with every kind of line end (pairs included), tabs, bytes with bit 7 set and lines longer
// than the widest display line.
std::string Generate(std::mt19937& rng, size_t n) {
    std::string s;
    s.reserve(n);
    // Each pick of kind out of 100 chooses a piece: 0–4 CR, 5–14 LF, 15–19 tab, 20–21 CR LF, 22 LF
    // CR, 23–24 a run of 0 to 1500 'L's, 25–29 a random byte, and 30–99 the letter 'a' + k % 26.
    std::uniform_int_distribution<int> kind(0, 99), byte(0, 255), run(0, 1500);
    // The loop stops only once the size reaches n, so the last piece can run past n by up to 1500
    // bytes.
    while (s.size() < n) {
        int k = kind(rng);
        if (k < 5) s += '\r';
        else if (k < 15) s += '\n';
        else if (k < 20) s += '\t';
        else if (k < 22) s += "\r\n";
        else if (k < 23) s += "\n\r";
        else if (k < 25) s += std::string((size_t)run(rng), 'L');
        else if (k < 30) s += (char)byte(rng);
        else s += (char)('a' + k % 26);
    }
    return s;
}

// A display line as a byte offset into the content and its length in bytes.
struct Span {
    size_t start, len;
};

// Display lines of the whole data, from the whole-file line model.
std::vector<Span> ModelLines(const std::string& s, int max_width, int tab_size, bool strip) {
    std::vector<Span> lines;
    // Each model line's end minus its start becomes the span length.
    for (const LineModel::Line& l : LineModel(s, max_width, tab_size, strip ? 1 : 0).lines)
        lines.push_back({(size_t)l.start, (size_t)(l.end - l.start)});
    return lines;
}

// The 80 columns of a text row showing line k.
std::string ModelRow(const VIEW_INFO& fi, const std::string& s, Span line, std::int64_t k) {
    std::string row;
    // With line numbers on, the number k is right-aligned in lineno_width columns and then
    // followed by a colon: width 3 and k 7 give "  7:", a gutter of 4.
    int gutter = fi.opts.lineno_width > 0 ? fi.opts.lineno_width + 1 : 0;
    if (gutter > 0) {
        std::string num = std::to_string(k);
        row = std::string(size_t(std::max(0, fi.opts.lineno_width - int(num.size()))), ' ') + num + ":";
    }
    // The columns of text needed are the scrolled-off left part plus the width left after the
    // gutter; left_start 10, width 80 and gutter 4 give 86, so long lines are never expanded
    // whole.
    const size_t end = (size_t)(fi.port.left_start + fi.port.Disp_Width - gutter);
    std::string expanded;
    for (size_t i = 0; i < line.len && expanded.size() < end; i++) {
        unsigned char c = (unsigned char)s[line.start + i];
        if (fi.opts.strip_bit8) c &= 0x7F;
        // Bit 7 is stripped first, so with stripping on a byte 0x8A ends the line here like LF;
        // with show_crlf on, line ends are drawn as bytes.
        if ((c == '\r' || c == '\n') && !fi.opts.show_crlf) break;
        if (c == '\t' && fi.opts.tab_size > 0) {
            // Tab stops fall at multiples of tab_size, clipped at end: tab size 8 after 3 columns
            // gives 5 spaces; with tab size 0 the tab is drawn as a byte.
            size_t spaces = (size_t)fi.opts.tab_size - expanded.size() % (size_t)fi.opts.tab_size;
            expanded.append(std::min(spaces, end - expanded.size()), ' ');
            continue;
        }
        expanded += (char)c;
    }
    // A line no wider than the scrolled-off part leaves only the gutter.
    if (expanded.size() > (size_t)fi.port.left_start) row += expanded.substr((size_t)fi.port.left_start);
    // Padding to COLS makes trailing blanks part of the comparison.
    row.resize(COLS, ' ');
    return row;
}

class ViewRandomTest : public ViewTest {};

TEST_F(ViewRandomTest, RowsFollowTheModelThroughRandomCommands) {
    const std::vector<std::string> keys = {
        Ext(SC_UP),
        Ext(SC_DOWN),
        Ext(SC_PGUP),
        Ext(SC_PGDN),
        " ",
        Ext(SC_HOME),
        Ext(SC_END),
        Ext(SC_LEFT),
        Ext(SC_RIGHT),
        Ext(SC_CTRL_LEFT),
        Ext(SC_CTRL_RIGHT),
        "w",
        "l",
        "hh",
        "dd",
        "g1\r",
        "g77\r",
        "g500\r",
        "g1010\r",
        "g999999\r",
        Ext(SC_ALT_O) + "t\b\b16\r\r",
        Ext(SC_ALT_O) + "t\b\b0\r\r",
        Ext(SC_ALT_O) + "t\b\b3\r\r",
        Ext(SC_ALT_O) + "s\r",
        Ext(SC_ALT_O) + "r\r",
        Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN),
        Ext(SC_UP) + Ext(SC_UP),
    };
    // One block, two blocks, many blocks.
    const size_t sizes[] = {300, 70000, 400000};
    // The generator is shared across sizes, so each later file depends on the earlier draws and
    // key picks.
    for (unsigned seed = 1; seed <= 3; seed++) {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
        for (size_t size : sizes) {
            std::string content = Generate(rng, size);
            OpenedView v(File(content));
            ASSERT_EQ(Redraw(&v.fi), 0);
            for (int step = 0; step < 25; step++) {
                const std::string& key = keys[pick(rng)];
                // The return code of the loop is not checked, only the screen it leaves.
                RunUntilKeysRunOut(key, [&] { (void)ViewLoop(&v.fi); });
                SCOPED_TRACE("seed " + std::to_string(seed) + ", size " + std::to_string(size) + ", step " +
                             std::to_string(step) + ", top " + std::to_string(v.fi.port.l_top_start));
                char field[16];
                // Columns 7 to 14 of the top row show the top line's number counted from 1.
                ASSERT_EQ(Row(0, 7, 8), num_fmt8(field, (std::uint64_t)v.fi.port.l_top_start + 1));
                // The model is rebuilt at every step because commands change the width, the tab
                // size and bit stripping.
                std::vector<Span> lines =
                    ModelLines(content, v.fi.opts.max_width, v.fi.opts.tab_size, v.fi.opts.strip_bit8);
                for (int j = 0; j < v.fi.port.Disp_Height; j++) {
                    std::int64_t k = v.fi.port.l_top_start + j;
                    // Rows past the last model line must be blank.
                    std::string want = k < (std::int64_t)lines.size()
                                           ? ModelRow(v.fi, content, lines[(size_t)k], k)
                                           : std::string(COLS, ' ');
                    ASSERT_EQ(Row(1 + (unsigned)j), want) << "row " << j;
                }
            }
        }
    }
}

}   // namespace
