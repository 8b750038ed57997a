// Hex and dump layouts of the viewer: byte rows with their colours, screens, scrolls and movement.
#include "lister/hexfcn.h"

#include <algorithm>
#include <cstdio>

#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "lister/byterange.h"
#include "lister/manip.h"
#include "lister/search.h"
#include "lister/viewinst.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"

namespace {

// Width of the position column when no extra digits are needed: four hex digits, a colon, four hex
// digits and two spaces, which is the format composed at 135 with extra 0 (checked at 137).
constexpr int HEX_POS_WIDTH = 11;   // "0000:0000  "
// After the position come 16 bytes of three columns each, 11 + 48 = 59; the space at column 59 is
// filled at 152, so the characters start one column past the last byte's separator.
constexpr int HEX_CHARS_COL = 60;   // first character column of a hex row

// Extra digits of the position's upper half for data beyond 4 GiB, the same for every row of
// the view so that the columns stay put.
int ExtraDigits(const VIEW_INFO* fi) {
    // Upper half of the highest position. Example: l_len 0x100000000 gives 0xFFFF, which fits four
    // digits (extra 0); l_len 0x100000001 gives 0x10000, which needs five (extra 1). Empty data
    // uses 0.
    std::uint64_t upper = fi->file.l_len > 0 ? (std::uint64_t)(fi->file.l_len - 1) >> 16 : 0;
    int digits = 4;
    while (upper >> (4 * digits)) digits++;
    return digits - 4;
}

// The byte as the character part shows it.
unsigned char ShownChar(const VIEW_INFO* fi, unsigned char c) {
    // The bit is stripped before the control test, so a byte above 0x7F whose low seven bits are a
    // control code is blanked as well.
    if (fi->opts.strip_bit8) c &= 0x7F;
    if (fi->opts.ctrl_blank && (c < 0x20 || c == 0x7F)) c = ' ';
    return c;
}

int TextLeft(const VIEW_INFO* fi) { return fi->port.quick_mode ? fi->port.quick_l : 0; }

void CheckView(const VIEW_INFO* fi) {
    YASSERT(fi->port.mode == MODE_HEX);
    // Every top row starts at a multiple of the row width and within the data.
    YASSERT_TEXT(fi->port.l_hex_pos % fi->port.hex_num == 0, "fi->port.l_hex_pos%fi->port.hex_num == 0");
    YASSERT(fi->port.l_hex_pos < fi->file.l_len);
}

// l_top_start follows the byte at the top where its line is known (its block indexed), else it
// is not known yet (-1): a byte layout never indexes the whole file before it just to show it.
void FollowLine(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t p) {
    // PosToLine only runs on an indexed block; otherwise l_top_start is marked unknown.
    if (BlkIndexed(fi, bb)) PosToLine(fi, bb, p, &fi->port.l_top_start, nullptr, nullptr, nullptr);
    else fi->port.l_top_start = -1;
}

// The block of l_hex_pos: l_top_start follows the top byte and the position fields show it.
int FollowTop(VIEW_INFO* fi) {
    BLK_BUFFER* bb = nullptr;
    // Splits the top position into a block number and an offset within that block.
    std::int64_t b = fi->port.l_hex_pos / fi->file.blk_size, p = fi->port.l_hex_pos % fi->file.blk_size;
    if (int rc = FindDataBlk(fi, b, &bb)) return rc;
    YASSERT(p < bb->datalen);
    FollowLine(fi, bb, p);
    if (!fi->port.quick_mode) WritePosition(fi, b, p);
    return 0;
}

// Draws the row at position q on screen row r (nothing when q lies beyond the data).
int DrawRowAt(VIEW_INFO* fi, std::int64_t q, int r) {
    // Past the end, the row is left as the scroll left it, and its dirty_col entry was already set
    // to 0.
    if (q >= fi->file.l_len) return 0;
    BLK_BUFFER* bb = nullptr;
    if (int rc = FindDataBlk(fi, q / fi->file.blk_size, &bb)) return rc;
    std::int64_t pos = q % fi->file.blk_size;
    YASSERT(pos >= 0);
    // A row never crosses a block: it is cut short at the end of the block's data.
    int n = (int)std::min<std::int64_t>(bb->datalen - pos, fi->port.hex_num);
    char buf[HEX_ROW_BUF];
    WriteHexRow(fi, buf, bb->data + pos, n, q, r);
    return 0;
}

}   // namespace

std::int64_t HexRowOf(const VIEW_INFO* fi, std::int64_t pos) {
    // Rounds down to the start of a row. Example with width 16 and l_len 32: pos 5 gives 0, and
    // pos 32 gives 32, which is pulled back to 16 below. With l_len 0 the result is -16, which is
    // raised to 0.
    std::int64_t row = pos / fi->port.hex_num * fi->port.hex_num;
    if (row >= fi->file.l_len) row -= fi->port.hex_num;
    return std::max<std::int64_t>(row, 0);
}

int ComposeHexRow(const VIEW_INFO* fi, char* buf, const unsigned char* b, int n, std::int64_t a,
                  int* colors) {
    YASSERT_TEXT(n > 0, "iDataLen > 0");
    // At most 64 bytes, the dump width; the hex layout passes at most 16.
    YASSERT_TEXT(n < 65, "iDataLen < 65");
    const int extra = ExtraDigits(fi);
    // The upper half gets 4 + extra digits, then a colon and the lower 16 bits. Example: a =
    // 0x12345 composes "0001:2345  ".
    int len = std::snprintf(buf, HEX_ROW_BUF, "%0*llX:%04X  ", 4 + extra, (unsigned long long)a >> 16,
                            (unsigned)(a & 0xFFFF));
    YASSERT(len == HEX_POS_WIDTH + extra);
    const int pos_end = len;
    // Where byte k's hex digits and character sit; -1 for none.
    auto hex_col = [&](int k) { return fi->port.hex_num == HEX_WIDTH ? pos_end + 3 * k : -1; };
    int chars_col;
    if (fi->port.hex_num == HEX_WIDTH) {
        static const char digits[] = "0123456789ABCDEF";
        for (int k = 0; k < n; k++) {
            // The hex digits respect strip_bit8 too, so they agree with the character part.
            unsigned char c = fi->opts.strip_bit8 ? (unsigned char)(b[k] & 0x7F) : b[k];
            char* at = buf + hex_col(k);
            at[0] = digits[c >> 4];
            at[1] = digits[c & 15];
            // A dash after the eighth byte splits a full row into two groups of eight; it is not
            // written when the row ends there.
            at[2] = (k == 7 && n > 8) ? '-' : ' ';
        }
        chars_col = HEX_CHARS_COL + extra;
        // Pads a short row from its last triplet up to the character column. Example: n = 5 fills
        // columns 26 through 59, so the characters stay aligned with full rows.
        std::fill(buf + pos_end + 3 * n, buf + chars_col, ' ');
    } else {
        YASSERT(fi->port.hex_num == 64);
        // In the dump layout the characters follow the position directly.
        chars_col = pos_end;
    }
    for (int k = 0; k < n; k++) buf[chars_col + k] = (char)ShownChar(fi, b[k]);
    const int e = chars_col + n;
    // The longest row, a dump row, is 11 + extra + 64 columns, which is well within the buffer.
    YASSERT(e < HEX_ROW_BUF);
    buf[e] = '\0';

    if (colors != nullptr) {
        const ByteRange row{a, a + n};
        const ByteRange match{fi->search.l_search_pos, fi->search.l_search_pos + fi->pat.search_len};
        const ByteRange mark{fi->marks.lMarkStart, fi->marks.lMarkEnd};
        const bool matched =
            fi->pat.search_type != SEARCH_NONE && fi->search.l_search_pos >= 0 && match.Meets(row);
        // A lMarkStart of -1 means there is no mark.
        const bool marked = fi->marks.lMarkStart != -1 && mark.Meets(row);
        const ByteRange m = match.Within(row), km = mark.Within(row);
        const int row_color = matched ? COLOR_FOUND_LINE : COLOR_DEFAULT;
        // The whole row, including the position and the gaps, first takes the row colour: the
        // found-line colour when the match touches this row.
        std::fill(colors, colors + e, row_color);
        for (int k = 0; k < n; k++) {
            // On a byte that is both matched and marked, the found-text colour wins.
            int c = (matched && m.Has(k)) ? COLOR_FOUND_TEXT : (marked && km.Has(k)) ? COLOR_MARKED_TEXT : -1;
            if (c < 0) continue;
            // Both digits and the separator after them take the byte's colour.
            if (hex_col(k) >= 0) std::fill(colors + hex_col(k), colors + hex_col(k) + 3, c);
            colors[chars_col + k] = c;
        }
    }
    return e;
}

void WriteHexRow(VIEW_INFO* fi, char* buf, const unsigned char* b, int n, std::int64_t a, int r) {
    // dirty_col is indexed from the first display row.
    int iDirtyColRow = r - fi->port.Disp_Start_Row;
    YASSERT(iDirtyColRow >= 0);
    YASSERT(iDirtyColRow < fi->port.Disp_Height);
    YASSERT(fi->port.mode == MODE_HEX);

    int colors[HEX_ROW_BUF];
    // Quick mode draws in one colour, so no colours are computed.
    int e = ComposeHexRow(fi, buf, b, n, a, fi->port.quick_mode ? nullptr : colors);
    e = std::min(e, fi->port.Disp_Width);   // a narrow view shows what fits
    const int left = TextLeft(fi);

    if (fi->port.quick_mode) {
        VIDWRITESTRINGN(buf, r, left, COLOR_DEFAULT, e);
    } else {
        YASSERT(!fi->port.quick_mode);
        // Sends runs of equal colour as single writes. Outside quick mode left is 0, so col is the
        // screen column.
        for (int col = 0; col < e;) {
            int run = col + 1;
            while (run < e && colors[run] == colors[col]) run++;
            VIDWRITESTRINGN(buf + col, r, col, colors[col], run - col);
            col = run;
        }
    }
    // Clears only when the previous contents of this row were wider than what was just drawn;
    // dirty_col records that width for next time.
    if (e < fi->port.dirty_col[iDirtyColRow]) {
        if (!fi->port.quick_mode) YASSERT_TEXT(r != VIDGETHEIGHT() - 1, "iScreenRow != VidGetHeight()-1");
        VIDCLEAREOL(r, left + e, left + fi->port.Disp_Width - 1, COLOR_DEFAULT);
    }
    fi->port.dirty_col[iDirtyColRow] = e;
}

int WriteHexScreen(VIEW_INFO* fi) {
    CheckView(fi);
    std::int64_t b = fi->port.l_hex_pos / fi->file.blk_size, p = fi->port.l_hex_pos % fi->file.blk_size;
    BLK_BUFFER* bb = nullptr;
    if (int rc = FindDataBlk(fi, b, &bb)) return rc;
    FollowLine(fi, bb, p);
    if (!fi->port.quick_mode) WritePosition(fi, b, p);

    char buf[HEX_ROW_BUF];
    int i = 0;
    for (; i < fi->port.Disp_Height; i++) {
        // When a block's data runs out, the next block is taken; rows then start again at its
        // offset 0.
        if (p >= bb->datalen) {
            // At the last block the loop stops, and the remaining rows are cleared below.
            if (b == fi->file.n_file_blks - 1) break;
            if (int rc = FindDataBlk(fi, ++b, &bb)) return rc;
            p = 0;
        }
        int n = (int)std::min<std::int64_t>(bb->datalen - p, fi->port.hex_num);
        WriteHexRow(fi, buf, bb->data + p, n, b * fi->file.blk_size + p, fi->port.Disp_Start_Row + i);
        p += fi->port.hex_num;
    }
    if (!fi->port.quick_mode) {
        for (; i < fi->port.Disp_Height; i++) {
            YASSERT_TEXT(i + fi->port.Disp_Start_Row != VIDGETHEIGHT() - 1,
                         "i+fi->port.Disp_Start_Row != VidGetHeight()-1");
            VIDCLEARLINE(fi->port.Disp_Start_Row + i, COLOR_DEFAULT);
        }
    }
    return 0;
}

int ScrollHexUp(VIEW_INFO* fi) {
    CheckView(fi);
    int top = fi->port.Disp_Start_Row, bottom = top + fi->port.Disp_Height - 1;
    VIDSCROLLUP(top, 0, bottom, fi->port.Disp_Width - 1, 1, ViewFillAttr());
    // The dirty widths shift up with the screen; the new bottom row holds nothing yet.
    std::copy(fi->port.dirty_col + 1, fi->port.dirty_col + fi->port.Disp_Height, fi->port.dirty_col);
    fi->port.dirty_col[fi->port.Disp_Height - 1] = 0;
    if (int rc = FollowTop(fi)) return rc;
    // The new bottom row starts (Disp_Height - 1) rows below the top. Example: width 16 and height
    // 25 give l_hex_pos + 384.
    return DrawRowAt(fi, fi->port.l_hex_pos + (std::int64_t)fi->port.hex_num * (fi->port.Disp_Height - 1),
                     bottom);
}

int ScrollHexDown(VIEW_INFO* fi) {
    CheckView(fi);
    int top = fi->port.Disp_Start_Row, bottom = top + fi->port.Disp_Height - 1;
    VIDSCROLLDOWN(top, 0, bottom, fi->port.Disp_Width - 1, 1, ViewFillAttr());
    // The mirror of ScrollHexUp: widths shift down and the new top row is empty.
    std::copy_backward(fi->port.dirty_col, fi->port.dirty_col + fi->port.Disp_Height - 1,
                       fi->port.dirty_col + fi->port.Disp_Height);
    fi->port.dirty_col[0] = 0;
    if (int rc = FollowTop(fi)) return rc;
    return DrawRowAt(fi, fi->port.l_hex_pos, top);
}

// ---- Movement

int HexHome(VIEW_INFO* fi) {
    if (fi->port.l_hex_pos <= 0) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_hex_pos = 0;
    return Redraw(fi);
}

int HexUp(VIEW_INFO* fi) {
    if (fi->port.l_hex_pos <= 0) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    // Moves back one row; ScrollHexDown then draws it on the top row.
    fi->port.l_hex_pos -= fi->port.hex_num;
    return ScrollHexDown(fi);
}

int HexPageUp(VIEW_INFO* fi) {
    // Clamps at 0. Example: width 16, height 25, at 200 gives 200 - 400, which becomes 0.
    std::int64_t pos =
        std::max<std::int64_t>(fi->port.l_hex_pos - (std::int64_t)fi->port.hex_num * fi->port.Disp_Height, 0);
    if (pos == fi->port.l_hex_pos) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_hex_pos = pos;
    return Redraw(fi);
}

int HexDown(VIEW_INFO* fi) {
    // No row starts after the current top row, so there is nothing to scroll to.
    if (fi->port.l_hex_pos + fi->port.hex_num >= fi->file.l_len) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_hex_pos += fi->port.hex_num;
    return ScrollHexUp(fi);
}

int HexPageDown(VIEW_INFO* fi) {
    std::int64_t pos = fi->port.l_hex_pos + (std::int64_t)fi->port.hex_num * fi->port.Disp_Height;
    // Refuses only when the new top would lie past the data, so the last page may show fewer rows
    // than the screen holds.
    if (pos >= fi->file.l_len) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_hex_pos = pos;
    return Redraw(fi);
}

int HexEnd(VIEW_INFO* fi) {
    // Puts the last row on the bottom screen row. Example: l_len 1000, width 16, height 25 gives
    // 1000 - 384 = 616, rounded down to 608; row 24 then starts at 992 and holds bytes 992 to 999.
    std::int64_t pos = fi->file.l_len - (std::int64_t)fi->port.hex_num * (fi->port.Disp_Height - 1);
    pos = std::max<std::int64_t>(pos / fi->port.hex_num * fi->port.hex_num, 0);
    YASSERT(pos >= 0);
    YASSERT(pos < fi->file.l_len);
    // The screen is redrawn only if the top moved; the message is shown either way.
    if (pos != fi->port.l_hex_pos) {
        fi->port.l_hex_pos = pos;
        if (int rc = Redraw(fi)) return rc;
    }
    ShowMessage(fi, "End of File");
    return 0;
}

// ---- Layout toggle

int ToggleLayout(VIEW_INFO* fi, int hex_width) {
    YASSERT_TEXT((hex_width == 16) || (hex_width == 64), "(hex_width == 16) || (hex_width == 64)");
    if (fi->port.mode == MODE_TEXT) {
        BLK_BUFFER* bb = nullptr;
        // Finds the block of the top text line; the only failure expected here is VIEW_ABORT.
        int rc = FindBlk(fi, fi->port.l_top_start, -1, 0, &bb);
        if (rc == VIEW_ABORT) return rc;
        YASSERT(rc == 0);
        std::int64_t off = LineToPos(fi, bb, fi->port.l_top_start);
        fi->port.mode = MODE_HEX;
        fi->port.hex_num = hex_width;
        // The top line's first byte decides the top row, rounded down to a row of the new width.
        fi->port.l_hex_pos = HexRowOf(fi, BlkPos(fi, bb, off));
    } else if (fi->port.hex_num == hex_width) {
        YASSERT(fi->port.mode == MODE_HEX);
        // -1 marks a top byte whose block FollowLine found unindexed.
        if (fi->port.l_top_start < 0) {
            // The top byte's line is not known yet: index up to it (ESC keeps the byte layout).
            int rc = ScanToLineOf(fi, fi->port.l_hex_pos, &fi->port.l_top_start);
            // When ESC stops the scan, the byte layout is kept.
            if (rc == VIEW_STOPPED) return StoppedScan(fi);
            if (rc != 0) return rc;
        }
        fi->port.mode = MODE_TEXT;   // l_top_start holds the line of the top byte
    } else {
        fi->port.hex_num = hex_width;
        // Switching widths rounds the top down to a row of the new width. Example: 80 in the hex
        // layout becomes 64 in the dump layout.
        fi->port.l_hex_pos = HexRowOf(fi, fi->port.l_hex_pos);
    }
    return Redraw(fi);
}

int ToggleHex(VIEW_INFO* fi) { return ToggleLayout(fi, HEX_WIDTH); }
int ToggleDump(VIEW_INFO* fi) { return ToggleLayout(fi, DUMP_WIDTH); }
