// The viewer's dialog commands: options, "Goto: ", the wrap toggle and the help screen.
#include "lister/viewcmds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/lineinput.h"
#include "common/yewalloc.h"
#include "common/messages.h"
#include "cons32/cons32.h"
#include "cons32/screenlayers.h"
#include "cons32/yassert.h"
#include "lister/filter.h"
#include "lister/manip.h"
#include "lister/viewloop.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "cons32/console_keys.h"

namespace {

// Columns of the options line.
constexpr int OPT_TAB = 18, OPT_STRIP = 34, OPT_CTRL = 44, OPT_CRLF = 54;

const char* OnOff(int v) { return v ? "On " : "Off"; }

void ShowTabSize(VIEW_INFO* fi, int tab) {
    char buf[16];
    if (tab == 0) std::snprintf(buf, sizeof buf, "Off ");
    else std::snprintf(buf, sizeof buf, "%-4d", tab);
    VIDWRITESTRING(buf, fi->port.Status_Row, OPT_TAB, COLOR_TOP_BOTTOM);
}

void DrawOptionsLine(VIEW_INFO* fi, int tab, int strip, int ctrl, int crlf) {
    int row = fi->port.Status_Row;
    VIDWRITESTRINGEOL("Options:", row, 0, COLOR_TOP_BOTTOM, fi->port.Disp_Width - 1);
    VIDWRITECSTRINGJUSTIFYRIGHT("~\x11\xC4\xD9~ Accept  ~ESC~ Abort", row, fi->port.Disp_Width - 1,
                                COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    VIDWRITECSTRING("~T~ab size:", row, 9, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    VIDWRITECSTRING("~S~trip bit8:", row, 23, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    VIDWRITECSTRING("~C~TRL:", row, 39, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    VIDWRITECSTRING("C~R~LF:", row, 49, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    char buf[16];
    if (tab == 0) std::snprintf(buf, sizeof buf, "Off");
    else std::snprintf(buf, sizeof buf, "%d", tab);
    VIDWRITESTRING(buf, row, OPT_TAB, COLOR_TOP_BOTTOM);
    VIDWRITESTRING(OnOff(strip), row, OPT_STRIP, COLOR_TOP_BOTTOM);
    VIDWRITESTRING(OnOff(ctrl), row, OPT_CTRL, COLOR_TOP_BOTTOM);
    VIDWRITESTRING(OnOff(crlf), row, OPT_CRLF, COLOR_TOP_BOTTOM);
}

// Edits the tab size at its place on the options line; the copy changes only when accepted.
void EditTabSize(VIEW_INFO* fi, int* tab) {
    char szBuf[8];
    std::snprintf(szBuf, sizeof szBuf, "%d", *tab);
    YASSERT(strlen(szBuf) < 3);
    if (line_input(fi->port.Status_Row, OPT_TAB, szBuf, 2, 2, nullptr, LI_EMPTY_CANCELS | LI_DIGITS_ONLY,
                   nullptr) == 0)
        *tab = std::clamp(std::atoi(szBuf), 0, TAB_SIZE_MAX);
    ShowTabSize(fi, *tab);
}

// Applies an option that changes where lines break, keeping the byte at the top of the view.
// When ESC stops the scan up to it, the view shows the last lines counted.
template <typename Change>
int Rebreak(VIEW_INFO* fi, Change change) {
    fi->pat.search_type = SEARCH_NONE;   // the match's line and position are no longer valid
    std::int64_t top = 0;
    if (int rc = FirstShownPos(fi, &top)) return rc;
    change();
    int rc = Reindex(fi, top / fi->file.blk_size, top % fi->file.blk_size);
    if (rc == 0) rc = RescanFilter(fi);   // the filter counts lines, which broke anew
    return rc == VIEW_STOPPED ? StoppedScan(fi) : rc;
}

}   // namespace

int OptionsDialog(VIEW_INFO* fi) {
    int tab = fi->opts.tab_size, strip = fi->opts.strip_bit8, ctrl = fi->opts.ctrl_blank,
        crlf = fi->opts.show_crlf;
    DrawOptionsLine(fi, tab, strip, ctrl, crlf);
    for (;;) {
        int key = con_getkey();
        if (key & KEY_EXT) {
            beep();
            continue;
        }
        switch (std::tolower(key)) {
            case 't': EditTabSize(fi, &tab); continue;
            case 's':
                strip = !strip;
                VIDWRITESTRING(OnOff(strip), fi->port.Status_Row, OPT_STRIP, COLOR_TOP_BOTTOM);
                continue;
            case 'c':
                ctrl = !ctrl;
                VIDWRITESTRING(OnOff(ctrl), fi->port.Status_Row, OPT_CTRL, COLOR_TOP_BOTTOM);
                continue;
            case 'r':
                crlf = !crlf;
                VIDWRITESTRING(OnOff(crlf), fi->port.Status_Row, OPT_CRLF, COLOR_TOP_BOTTOM);
                continue;
            case KEY_ESC: WriteBanner(fi); return 0;
            case KEY_ENTER: break;
            default: beep(); continue;
        }
        break;
    }
    WriteBanner(fi);
    fi->opts.show_crlf = crlf;
    fi->opts.ctrl_blank = ctrl;
    if (tab != fi->opts.tab_size || strip != fi->opts.strip_bit8) {
        int rc = Rebreak(fi, [&] {
            fi->opts.tab_size = tab;
            fi->opts.strip_bit8 = strip;
        });
        if (rc) return rc;
    }
    return Redraw(fi);
}

int GotoLine(VIEW_INFO* fi) {
    int col = Prompt(fi, "Goto: ");
    char text[16] = "";
    if (line_input(fi->port.Status_Row, col, text, 15, 15, fi->hists.goto_hst,
                   LI_ADD_HISTORY | LI_DIGITS_ONLY | LI_EMPTY_CANCELS, nullptr) != 0) {
        WriteBanner(fi);
        return 0;
    }
    // Fifteen digits always fit a 64-bit number.
    std::int64_t n = std::strtoll(text, nullptr, 10);
    if (n < 1 || (fi->file.l_n_lines != -1 && n > fi->file.l_n_lines)) {
        ShowMessage(fi, "Line number out of range");
        return 0;
    }
    // Index up to the line first, so that ESC can stop a long scan with the view where it was.
    if (int rc = ScanAhead(fi, n - 1, -1)) return rc == VIEW_STOPPED ? StoppedScan(fi) : rc;
    if (fi->port.mode == MODE_HEX) {
        std::int64_t blk = 0, off = 0;
        int rc = GetBlk(fi, n - 1, &blk, &off);
        if (rc == VIEW_ABORT) return rc;
        fi->port.l_hex_pos = (blk * fi->file.blk_size + off) / fi->port.hex_num * fi->port.hex_num;
        if (rc == 1) ShowMessage(fi, "Out of range. Jumped to last line");
        else WriteBanner(fi);
        return Redraw(fi);
    }
    fi->port.l_top_start = n - 1;   // beyond an unknown end it lands on the last screenful
    if (Filtered(fi)) {
        std::int64_t near = 0;
        int rc = NearestShown(fi, n - 1, &near);
        if (rc == VIEW_ABORT) return rc;
        if (rc == 0) fi->port.l_top_start = near;
    }
    WriteBanner(fi);
    return Redraw(fi);
}

int FitViewToScreen(VIEW_INFO* fi) {
    const int width = VIDGETWIDTH(), height = VIDGETHEIGHT();
    YEW_FREE(fi->port.dirty_col);
    fi->port.Disp_Width = width;
    fi->port.Disp_Height = height - 2;
    fi->port.Status_Row = height - 1;
    fi->port.dirty_col = (int*)YEW_MALLOC(sizeof(int) * (size_t)fi->port.Disp_Height);
    YASSERT(fi->port.dirty_col != NULL);
    for (int i = 0; i < fi->port.Disp_Height; i++) fi->port.dirty_col[i] = fi->port.Disp_Width;
    if (fi->opts.wrap) {   // wrapped lines break at the new width
        if (int rc = Rebreak(fi, [&] { fi->opts.max_width = std::min(width, MAX_WIDTH_MAX); })) return rc;
    }
    DrawFrame(fi);
    return Redraw(fi);
}

int ToggleWrap(VIEW_INFO* fi) {
    int rc = Rebreak(fi, [&] {
        fi->opts.max_width = fi->opts.max_width == MAX_WIDTH_MAX
                                 ? std::min(fi->port.Disp_Width, MAX_WIDTH_MAX)
                                 : MAX_WIDTH_MAX;
        fi->opts.wrap = fi->opts.max_width == fi->port.Disp_Width;
        WriteTopLine(fi);
    });
    if (rc) return rc;
    return Redraw(fi);
}

namespace {

// One page of the help from row `first`; the rows a page holds.
int DrawHelpPage(VIEW_INFO* fi, const std::vector<ViewHelpRow>& rows, int first) {
    ClearText(fi);
    int len = (int)std::strlen(VIEW_HELP_TITLE);
    int col = std::max((fi->port.Disp_Width - len) / 2, 0);
    VIDWRITESTRINGMAXN(VIEW_HELP_TITLE, 2, col, COLOR_DEFAULT, fi->port.Disp_Width - col);
    const int n = (int)rows.size();
    const int max_rows = std::max(fi->port.Disp_Height - 7, 1);
    for (int i = first, row = 0; i < n && row < max_rows; i += 2, row++) {
        int r = 6 + row;
        const bool pair = i + 1 < n;
        write_help_row(r, rows[i].key, rows[i].text, pair ? rows[i + 1].key : nullptr,
                       pair ? rows[i + 1].text : nullptr);
    }
    return 2 * max_rows;
}

}   // namespace

// A page at a time when the rows do not fit one screen: any key turns the page (ESC ends the help).
int ViewHelp(VIEW_INFO* fi) {
    const std::vector<ViewHelpRow> rows = ViewHelpRows();
    for (int first = 0;;) {
        int per_page = 0;
        bool last = false;
        auto draw = [&] {
            per_page = DrawHelpPage(fi, rows, first);
            last = first + per_page >= (int)rows.size();
            ShowMessage(fi, last ? "Press <Return> to quit help"
                                 : "Press any key for more help, ESC to quit help");
        };
        draw();
        VidLayer layer(draw);   // a resize draws the page again over the new layout
        const int key = con_getkey();
        if (last || key == KEY_ESC) break;
        first += per_page;
    }
    ClearText(fi);
    WriteBanner(fi);
    fi->port.msg_expiry = 0;
    return 0;
}

void ForgetPlaces(VIEW_INFO* fi) {
    fi->port.l_top_start = 0;
    fi->port.left_start = 0;
    fi->port.l_hex_pos = 0;
    fi->marks.lMarkStart = fi->marks.lMarkEnd = -1;
    for (auto& b : fi->marks.bookmarks) b = -1;
    fi->search.l_search_line = -1;
    fi->search.l_search_pos = -1;
    fi->search.search_pos = 0;
}
