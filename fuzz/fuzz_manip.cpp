// Fuzz target of the viewer's block buffer and line index against a whole-file line model.
//
// Input: four option bytes (tab size, max width, strip bit 8 / block size / counting of long runs,
// buffers / one-block limit / access order / one-byte characters / UTF-8 characters), then the
// file's bytes. With the UTF-8 bit each byte from 0x80 up stands for one of a few characters
// (accented, wide, emoji, combining, C1 control, cut short, stray). Every line by GetBlk and
// GetLine, every byte by PosToLine, and every line start by LineToPos must agree with the model.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_view.h"
#include "cons32/textcells.h"
#include "lister/manip.h"
#include "tests/lister/line_model.h"

namespace {

using Model = LineModel;

const std::int64_t kBlockSizes[] = {1, 2, 3, 7, 16, 64, 100, 128, 1000, 8192};

const char* const kChars[] = {
    "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9F\x8E\x89", "\xCC\x81",     "\xC2\x85",     "\xE6\x97",
    "\x80",     "\xF0\x9F",     "\xEF\xBC\xA1",     "\xE2\x80\x8B", "\xED\xA0\x80", "\xFF"};

// The bytes with each byte from 0x80 up replaced by one of kChars.
std::vector<unsigned char> Utf8Text(const unsigned char* s, std::int64_t n) {
    std::vector<unsigned char> out;
    for (std::int64_t i = 0; i < n; i++) {
        if (s[i] < 0x80) {
            out.push_back(s[i]);
            continue;
        }
        for (const char* c = kChars[s[i] % (sizeof kChars / sizeof *kChars)]; *c; c++)
            out.push_back((unsigned char)*c);
    }
    return out;
}

// One view over the bytes in a memory file, as the viewer would open it.
struct View {
    VIEW_INFO vi{};
    View(int fd, std::int64_t len, int tab, int width, int strip, std::int64_t limit, int buffers,
         std::int64_t blk) {
        FuzzTextView(&vi, fd, len);
        vi.file.l_blk_limit = limit;
        vi.file.l_n_lines = len == 0 ? 0 : -1;
        vi.opts.tab_size = tab;
        vi.opts.strip_bit8 = strip;
        vi.opts.max_width = width;
        AllocBlocks(&vi, buffers, blk);
    }
    ~View() { FreeBlocks(&vi); }
};

void CheckLine(VIEW_INFO* fi, const Model& m, const unsigned char* s, std::int64_t l, unsigned char mask) {
    const std::int64_t n_lines = (std::int64_t)m.lines.size();
    std::int64_t blk = -1, off = -1;
    int rc = GetBlk(fi, l, &blk, &off);
    FUZZ_CHECK(rc == (l < n_lines ? 0 : 1));
    FUZZ_CHECK(blk * fi->file.blk_size + off == m.lines[l < n_lines ? l : n_lines - 1].start);

    unsigned char buf[LINE_BUF_SIZE];
    int len = -1, col = -1;
    std::int64_t abs = -1;
    rc = GetLine(fi, buf, l, &len, &col, &abs);
    if (l >= n_lines) {
        FUZZ_CHECK(rc == 1);
        return;
    }
    FUZZ_CHECK(rc == 0);
    const Model::Line& ln = m.lines[l];
    FUZZ_CHECK(abs == ln.start);
    FUZZ_CHECK(len == ln.end - ln.start);
    FUZZ_CHECK(col == ln.end_col);
    for (int i = 0; i < len; i++) FUZZ_CHECK(buf[i] == (s[ln.start + i] & mask));

    BLK_BUFFER* bb = nullptr;
    FUZZ_CHECK(FindBlk(fi, l, -1, 1, &bb) == 0);
    FUZZ_CHECK(bb->blk_num == ln.start / fi->file.blk_size);
    FUZZ_CHECK(LineToPos(fi, bb, l) == ln.start % fi->file.blk_size);
}

void CheckByte(VIEW_INFO* fi, const Model& m, std::int64_t p) {
    BLK_BUFFER* bb = nullptr;
    FUZZ_CHECK(FindBlk(fi, -1, p / fi->file.blk_size, 1, &bb) == 0);
    std::int64_t line = -1, abs = -1;
    int printcol = -1, line_off = -1;
    PosToLine(fi, bb, p % fi->file.blk_size, &line, &printcol, &line_off, &abs);
    FUZZ_CHECK(line == m.line_of[p]);
    FUZZ_CHECK(printcol == m.col_of[p]);
    FUZZ_CHECK(line_off == m.off_of[p]);
    FUZZ_CHECK(abs == p);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 || size > 200000) return 0;
    const int tab = data[0] % (TAB_SIZE_MAX + 1);
    // Narrow widths are where line breaking gets interesting; now and then the widest.
    const int width = data[1] == 255 ? MAX_WIDTH_MAX : 1 + data[1] % 90;
    const int strip = data[2] & 1;
    const std::int64_t blk = kBlockSizes[(data[2] >> 1) % 10];
    // Long runs on two threads, or on one with every segment after the first from a guess.
    const int segment_chunks[] = {0, 1, 3};
    CountInSegmentsForTest(segment_chunks[(data[2] >> 1) / 10 % 3]);
    const int buffers = 2 + ((data[3] & 7) % 7);
    const std::int64_t limit = (data[3] & 8) ? BLK_LIMIT_DEFAULT : 0;
    const int order = (data[3] >> 4) & 3;
    TextSetUtf8((data[3] & 0x40) == 0);
    std::vector<unsigned char> text;
    if (data[3] & 0x80) text = Utf8Text(data + 4, (std::int64_t)size - 4);
    else text.assign(data + 4, data + size);
    const unsigned char* s = text.data();
    const std::int64_t n = (std::int64_t)text.size();
    if (blk < 16 && n > 2000) return 0;   // tiny blocks over large inputs only cost time

    int fd = FuzzMemFile("fuzz_manip", std::string(text.begin(), text.end()));
    {
        View v(fd, n, tab, width, strip, limit, buffers, blk);
        VIEW_INFO* fi = &v.vi;
        Model m(s, n, width, tab, strip);
        const std::int64_t n_lines = (std::int64_t)m.lines.size();
        const unsigned char mask = strip ? 0x7F : 0xFF;
        if (n == 0) {
            BLK_BUFFER* bb = nullptr;
            (void)FindBlk(fi, 0, -1, 1, &bb);
        } else {
            // Orders of first access: from the top, from the end, from the middle, from both ends.
            if (order == 1) {
                BLK_BUFFER* bb = nullptr;
                FUZZ_CHECK(FindBlk(fi, LINE_PAST_END, -1, 1, &bb) == 1);
                FUZZ_CHECK(fi->file.l_n_lines == n_lines);
            }
            if (order == 2) CheckLine(fi, m, s, n_lines / 2, mask);
            for (std::int64_t i = 0; i <= n_lines; i++) {
                std::int64_t l = order == 3 && (i & 1) ? n_lines - 1 - i / 2 : order == 3 ? i / 2 : i;
                CheckLine(fi, m, s, l, mask);
            }
            for (std::int64_t p = n - 1; p >= 0; p -= 1 + p % 3) CheckByte(fi, m, p);
            BLK_BUFFER* bb = nullptr;
            FUZZ_CHECK(FindBlk(fi, LINE_PAST_END, -1, 1, &bb) == 1);
            FUZZ_CHECK(fi->file.l_n_lines == n_lines);
        }
    }
    close(fd);
    return 0;
}
