// Text rendering of the viewer: rows with tabs expanded, gutter, horizontal offset and colours.
#include "lister/writefcn.h"

#include <algorithm>
#include <cstdio>

#include "cons32/cellstyle.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "lister/byterange.h"
#include "lister/filter.h"
#include "lister/hexfcn.h"
#include "lister/highlight.h"
#include "lister/manip.h"
#include "lister/viewinst.h"
#include "lister/viewstatus.h"

namespace {

// Widest expanded part of a row that is drawn (left_start up to 1,000 plus the screen width).
constexpr int EXPAND_MAX = 4096;

// The part of a range of the data that falls within a line, in byte indexes of the line; `on`
// when the two meet.
struct Span {
    ByteRange part;
    bool on = false;
    bool Has(int i) const { return on && part.Has(i); }
};

Span Overlap(const ByteRange& r, std::int64_t a, int n) {
    const ByteRange line{a, a + n};
    if (!r.Meets(line)) return {};
    return {r.Within(line), true};
}

int TextLeft(const VIEW_INFO* fi) { return fi->port.quick_mode ? fi->port.quick_l : 0; }

// Blanks columns [from, to) of a text row in COLOR_DEFAULT.
void BlankCols(int row, int from, int to) {
    if (from < to) VIDCLEAREOL(row, from, to - 1, COLOR_DEFAULT);
}

}   // namespace

int DecimalDigits(std::int64_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        d++;
    }
    return d;
}

void ClearText(VIEW_INFO* fi) {
    int left = TextLeft(fi);
    for (int j = 0; j < fi->port.Disp_Height; j++) {
        BlankCols(fi->port.Disp_Start_Row + j, left, left + fi->port.Disp_Width);
        fi->port.dirty_col[j] = 0;
    }
}

void ClampTop(VIEW_INFO* fi) {
    YASSERT(fi->port.mode == MODE_TEXT);
    if (Filtered(fi)) return;   // the filtered drawing brings the top onto a shown line
    if (fi->port.l_top_start < 0) fi->port.l_top_start = 0;
    if (fi->file.l_n_lines != -1 && fi->port.l_top_start >= fi->file.l_n_lines)
        fi->port.l_top_start = std::max<std::int64_t>(fi->file.l_n_lines - fi->port.Disp_Height, 0);
}

int Redraw(VIEW_INFO* fi) {
    if (fi->file.l_len == 0) {
        if (fi->port.quick_mode) return 0;
        YASSERT(fi->file.l_n_lines != -1);
        WritePosition(fi, 0, 0);
        ClearText(fi);
        return 0;
    }
    if (fi->port.mode == MODE_HEX) return WriteHexScreen(fi);
    return WriteTextScreen(fi);
}

namespace {

// A line expanded into columns: each column's cell, the byte it came from and its SGR style.
struct Expanded {
    Cell chars[EXPAND_MAX];
    int from[EXPAND_MAX];
    unsigned style[EXPAND_MAX];
    int len = 0;
};

// Expands tabs and characters into columns up to `stop`. UTF-8 text (not with strip_bit8) gives
// wide characters two columns and joins marks to their letter; a wide character that would cross
// the right edge shows as a blank. SGR sequences take no columns; each column keeps the number of
// the style they set (0: none).
void ExpandLine(const VIEW_INFO* fi, const unsigned char* b, int n, int stop, Expanded* x) {
    const bool utf8 = TextUtf8() && !fi->opts.strip_bit8;
    const bool sgr = ViewSgrColours();
    VidStyle sgrStyle;
    unsigned sgrNumber = 0;
    int& len = x->len;
    auto put = [&](int src) {
        x->style[len] = sgrNumber;
        x->from[len++] = src;
    };
    for (int i = 0; i < n && len < stop;) {
        unsigned char c = b[i];
        if (fi->opts.strip_bit8) c &= 0x7F;
        if ((c == '\r' || c == '\n') && !fi->opts.show_crlf) break;
        if (c == 0x1B && sgr) {
            if (const int sl = VidSgrLength(b + i, std::size_t(n - i))) {
                VidApplySgr(&sgrStyle, (const char*)b + i + 2, std::size_t(sl - 3));
                sgrNumber = VidStyleNumber(sgrStyle);
                i += sl;
                continue;
            }
        }
        if (c == '\t' && fi->opts.tab_size > 0) {
            int iTabTemp = TabStop(len, fi->opts.tab_size) - len;
            YASSERT(iTabTemp >= 0);
            while (iTabTemp-- > 0 && len < stop) {
                x->chars[len] = MakeCell(' ', 0);
                put(i);
            }
            i++;
            continue;
        }
        if (!utf8 || (c < 0x80 && (i + 1 >= n || b[i + 1] < 0x80))) {   // no mark can follow
            x->chars[len] = MakeCell(c, 0);
            put(i++);
            continue;
        }
        int cl = (int)TextCharLen((const char*)b, (std::size_t)n, (std::size_t)i);
        unsigned cells =
            TextToCells((const char*)b + i, (std::size_t)cl, 0, x->chars + len, (unsigned)(stop - len));
        for (unsigned j = 0; j < cells; j++) put(i);
        i += cl;
    }
    YASSERT(len >= 0);
    // Scrolled sideways into the middle of a wide character: its right half is a blank.
    if (fi->port.left_start < len && (x->chars[fi->port.left_start] & CELL_RIGHT))
        x->chars[fi->port.left_start] = MakeCell(' ', 0);
}

// Colour codes of a row's bytes: a colour number, or HI_BASE + a highlight pattern's number.
constexpr int HI_BASE = 100;

struct RowColours {
    Span matched, marked;
    int line_color = COLOR_DEFAULT;
    std::vector<HiSpan> spans;
    // The current match, then every other match, then marked text.
    int Of(int i) const {
        if (matched.Has(i)) return COLOR_FOUND_TEXT;
        for (const HiSpan& s : spans)
            if (i >= s.from && i < s.to)
                return s.kind == HIGHLIGHT_FOUND ? COLOR_FOUND_TEXT : HI_BASE + s.kind;
        if (marked.Has(i)) return COLOR_MARKED_TEXT;
        return line_color;
    }
};

// Draws the expanded columns from left_start at row r from the margin, in runs of one colour.
void DrawRuns(const VIEW_INFO* fi, const Expanded& x, const RowColours& rc, int r, int margin) {
    auto color_of = [&](int col) { return rc.Of(x.from[col]); };
    const int left = fi->port.left_start;
    for (int col = left; col < x.len;) {
        int color = color_of(col);
        int run = col + 1;
        while (run < x.len && color_of(run) == color) run++;
        const int at_col = margin + col - left;
        if (color >= HI_BASE) {
            VIDWRITECELLS(x.chars + col, run - col, r, at_col, rc.line_color);
            VIDSTYLECELLS(HighlightStyle(color - HI_BASE), run - col, r, at_col);
        } else {
            VIDWRITECELLS(x.chars + col, run - col, r, at_col, color);
        }
        // The text's own colours where nothing else colours it.
        for (int at = col; color == COLOR_DEFAULT && at < run;) {
            int end = at + 1;
            while (end < run && x.style[end] == x.style[at]) end++;
            if (const VidStyle* s = VidStyleOf(x.style[at]))
                VIDSTYLECELLS(*s, end - at, r, margin + at - left);
            at = end;
        }
        col = run;
    }
}

}   // namespace

void WriteTextLine(VIEW_INFO* fi, const unsigned char* b, int n, std::int64_t k, std::int64_t a, int r) {
    int iDirtyColRow = r - fi->port.Disp_Start_Row;
    YASSERT(iDirtyColRow >= 0);
    YASSERT(iDirtyColRow < fi->port.Disp_Height);
    YASSERT(fi->port.mode == MODE_TEXT);

    RowColours colours;
    if (fi->marks.lMarkStart != -1)
        colours.marked = Overlap({fi->marks.lMarkStart, fi->marks.lMarkEnd}, a, n);
    if (fi->pat.search_type != SEARCH_NONE && fi->search.l_search_pos >= 0)
        colours.matched =
            Overlap({fi->search.l_search_pos, fi->search.l_search_pos + fi->pat.search_len}, a, n);
    colours.line_color = colours.matched.on ? COLOR_FOUND_LINE : COLOR_DEFAULT;
    LineHighlights(fi, b, n, &colours.spans);

    int left = TextLeft(fi);
    int gutter = fi->opts.lineno_width > 0 ? fi->opts.lineno_width + 1 : 0;
    int margin = left + gutter;
    int iDispWidth = std::max(fi->port.Disp_Width - gutter, 0);

    if (gutter > 0) {
        char num[32];
        int len = std::snprintf(num, sizeof num, "%*lld:", fi->opts.lineno_width, (long long)k);
        len = std::min({len, (int)sizeof num - 1, fi->port.Disp_Width});
        VIDWRITESTRINGN(num, r, left, colours.line_color, len);
    }

    Expanded x;
    ExpandLine(fi, b, n, std::min(fi->port.left_start + iDispWidth, EXPAND_MAX), &x);
    int e = margin;
    if (x.len > fi->port.left_start) {
        YASSERT(x.len - fi->port.left_start <= iDispWidth);
        DrawRuns(fi, x, colours, r, margin);
        e = margin + x.len - fi->port.left_start;
    }

    BlankCols(r, e, fi->port.dirty_col[iDirtyColRow]);
    fi->port.dirty_col[iDirtyColRow] = e;
    YASSERT(fi->port.dirty_col[iDirtyColRow] >= 0);
}

int WriteTextScreen(VIEW_INFO* fi) {
    if (Filtered(fi)) return WriteFilteredScreen(fi);
    BLK_BUFFER* bb = nullptr;
    int rc = FindBlk(fi, fi->port.l_top_start, -1, 0, &bb);
    if (rc == VIEW_ABORT) return rc;
    if (rc == 1) {
        fi->port.l_top_start = LINE_PAST_END;
        ClampTop(fi);
        rc = FindBlk(fi, fi->port.l_top_start, -1, 0, &bb);
        if (rc == VIEW_ABORT) return rc;
        YASSERT(rc == 0);
    }

    // The gutter widens to hold the largest number on the screen; it never narrows by itself.
    if (fi->opts.lineno_width > 0) {
        int digits = DecimalDigits(fi->port.l_top_start + fi->port.Disp_Height);
        if (digits > fi->opts.lineno_width) fi->opts.lineno_width = digits;
    }

    LineIter it(fi, false);
    rc = it.Seek(fi->port.l_top_start);
    if (rc == VIEW_ABORT) return rc;
    YASSERT(rc == 0);
    if (!fi->port.quick_mode) WritePosition(fi, it.Block(), it.Offset());

    unsigned char line[LINE_BUF_SIZE];
    int j = 0;
    while (j < fi->port.Disp_Height) {
        std::int64_t k = it.Line();
        int len = 0;
        std::int64_t a = 0;
        rc = it.Next(line, &len, &a);
        if (rc == VIEW_ABORT) return rc;
        if (rc != 0) break;   // the end, or the data ended although the count said otherwise
        WriteTextLine(fi, line, len, k, a, fi->port.Disp_Start_Row + j);
        j++;
    }

    if (!fi->port.quick_mode) {
        for (; j < fi->port.Disp_Height; j++) {
            if (fi->port.dirty_col[j] > 0) {
                YASSERT(j + fi->port.Disp_Start_Row != (int)VIDGETHEIGHT() - 1);
                BlankCols(fi->port.Disp_Start_Row + j, 0, fi->port.dirty_col[j]);
                fi->port.dirty_col[j] = 0;
            }
        }
    }
    return 0;
}

int ScrollTextDown(VIEW_INFO* fi) {
    YASSERT(fi->port.l_top_start >= 0);
    unsigned char line[LINE_BUF_SIZE];
    int len = 0;
    std::int64_t a = 0;
    int rc = GetLine(fi, line, fi->port.l_top_start, &len, nullptr, &a);
    if (rc == VIEW_ABORT) return rc;
    YASSERT(rc == 0);

    int top = fi->port.Disp_Start_Row, bottom = top + fi->port.Disp_Height - 1;
    VIDSCROLLDOWN(top, 0, bottom, fi->port.Disp_Width - 1, 1, ViewFillAttr());
    std::copy_backward(fi->port.dirty_col, fi->port.dirty_col + fi->port.Disp_Height - 1,
                       fi->port.dirty_col + fi->port.Disp_Height);
    fi->port.dirty_col[0] = 0;

    WritePosition(fi, a / fi->file.blk_size, a % fi->file.blk_size);
    WriteTextLine(fi, line, len, fi->port.l_top_start, a, top);
    return 0;
}

int ScrollTextUp(VIEW_INFO* fi) {
    std::int64_t blk = 0, off = 0;
    if (fi->file.l_n_lines == -1) {
        int rc = GetBlk(fi, fi->port.l_top_start, &blk, &off);
        if (rc == VIEW_ABORT) return rc;
        if (rc == 1) {   // the new top lies beyond the end after all: stay where the view was
            fi->port.l_top_start--;
            return 0;
        }
    }
    WritePosition(fi, blk, off);

    int top = fi->port.Disp_Start_Row, bottom = top + fi->port.Disp_Height - 1;
    VIDSCROLLUP(top, 0, bottom, fi->port.Disp_Width - 1, 1, ViewFillAttr());
    std::copy(fi->port.dirty_col + 1, fi->port.dirty_col + fi->port.Disp_Height, fi->port.dirty_col);
    fi->port.dirty_col[fi->port.Disp_Height - 1] = 0;

    std::int64_t k = fi->port.l_top_start + fi->port.Disp_Height - 1;
    unsigned char line[LINE_BUF_SIZE];
    int len = 0;
    std::int64_t a = 0;
    int rc = GetLine(fi, line, k, &len, nullptr, &a);
    if (rc == 1) return 0;   // beyond the end: the bottom row stays blank
    if (rc != 0) return rc;
    if (fi->opts.lineno_width > 0 && DecimalDigits(k) > fi->opts.lineno_width) return WriteTextScreen(fi);
    WriteTextLine(fi, line, len, k, a, bottom);
    return 0;
}
