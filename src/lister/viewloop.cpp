// The viewer's command loop: key tables, movement in the text layout, line numbers and defaults.
#include "lister/viewloop.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "lister/hexfcn.h"
#include "lister/manip.h"
#include "lister/marks.h"
#include "lister/search.h"
#include "lister/viewinst.h"
#include "lister/viewcmds.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "lister/zview.h"
#include "cons32/console_keys.h"

namespace {

constexpr int KEEP_VIEWING = -1;
constexpr int LINENO_DEFAULT_WIDTH = 3;

using ViewCmd = int (*)(VIEW_INFO* fi);

// One key binding: the key (a byte, or a scan code in the extended table), whether it needs data
// (ignored without a sound on an empty file), and either the result that ends the view or the
// command to run.
struct ViewKey {
    int key;
    bool needs_data;
    int leave;
    ViewCmd cmd;
};

bool FileBegun(const VIEW_INFO* fi) { return fi->port.l_top_start <= 0; }

int CmdHome(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexHome(fi);
    if (FileBegun(fi)) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start = 0;
    return Redraw(fi);
}

int CmdUp(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexUp(fi);
    if (FileBegun(fi)) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start--;
    return ScrollTextDown(fi);
}

int CmdPageUp(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexPageUp(fi);
    std::int64_t top = std::max<std::int64_t>(fi->port.l_top_start - (fi->port.Disp_Height - 1), 0);
    if (top == fi->port.l_top_start) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start = top;
    return Redraw(fi);
}

int CmdDown(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexDown(fi);
    if (fi->file.l_n_lines != -1 && fi->port.l_top_start >= fi->file.l_n_lines - 1) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_top_start++;
    return ScrollTextUp(fi);
}

int CmdPageDown(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexPageDown(fi);
    if (fi->file.l_n_lines != -1 && fi->port.l_top_start + fi->port.Disp_Height >= fi->file.l_n_lines) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_top_start += fi->port.Disp_Height - 1;
    return Redraw(fi);   // a page beyond the end lands on the last screenful
}

int CmdEnd(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexEnd(fi);
    // Find the end first, so that ESC can stop a long scan with the view where it was.
    int rc = ScanAhead(fi, LINE_PAST_END, -1);
    if (rc == VIEW_STOPPED) return StoppedScan(fi);
    if (rc != 0) return rc;
    std::int64_t before = fi->port.l_top_start;
    fi->port.l_top_start = LINE_PAST_END;
    ClampTop(fi);
    if (fi->port.l_top_start != before) {
        if ((rc = Redraw(fi)) != 0) return rc;
    }
    ShowMessage(fi, "End of File");
    return 0;
}

// The rightmost useful left_start: the widest line's end shows at the right edge. The
// line-number gutter takes columns from the text, so without it in the sum the last columns
// of the widest lines could never be seen.
int RightBorder(const VIEW_INFO* fi) {
    int gutter = fi->opts.lineno_width > 0 ? fi->opts.lineno_width + 1 : 0;
    return fi->opts.max_width - (fi->port.Disp_Width - gutter);
}

int CmdLeft(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return 0;   // the byte layouts do not scroll sideways
    if (fi->port.left_start <= 0) return 0;
    fi->port.left_start -= SIDEWAYS_STEP;
    return Redraw(fi);
}

int CmdRight(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return 0;   // the byte layouts do not scroll sideways
    if (fi->port.left_start >= RightBorder(fi)) {
        ShowMessage(fi, "Righthand border");
        return 0;
    }
    fi->port.left_start += SIDEWAYS_STEP;
    return Redraw(fi);
}

int CmdLeftEdge(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return 0;   // the byte layouts do not scroll sideways
    if (fi->port.left_start <= 0) return 0;
    fi->port.left_start = 0;
    return Redraw(fi);
}

int CmdRightEdge(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return 0;   // the byte layouts do not scroll sideways
    if (fi->port.left_start < RightBorder(fi)) {
        fi->port.left_start = (RightBorder(fi) + SIDEWAYS_STEP - 1) / SIDEWAYS_STEP * SIDEWAYS_STEP;
        if (int rc = Redraw(fi)) return rc;
    }
    ShowMessage(fi, "Righthand border");
    return 0;
}

int CmdLineNumbers(VIEW_INFO* fi) {
    fi->opts.lineno_width = fi->opts.lineno_width > 0 ? 0 : LINENO_DEFAULT_WIDTH;
    return Redraw(fi);
}

int CmdUpdateDefaults(VIEW_INFO* fi) {
    SaveInstDefaults(fi);
    ShowMessage(fi, "Defaults updated");
    return 0;
}

int CmdHelp(VIEW_INFO* fi) {
    if (int rc = ViewHelp(fi)) return rc;
    return Redraw(fi);
}

const ViewKey plain_keys[] = {
    {KEY_ESC, false, VIEW_RC_RETURN, nullptr},
    {' ', true, KEEP_VIEWING, CmdPageDown},
    {'g', true, KEEP_VIEWING, GotoLine},
    {'w', true, KEEP_VIEWING, ToggleWrap},
    {'l', false, KEEP_VIEWING, CmdLineNumbers},
    {'M', false, KEEP_VIEWING, ViewMemoryList},
    {'s', true, KEEP_VIEWING, CmdScan},
    {'/', true, KEEP_VIEWING, CmdScan},
    {'?', true, KEEP_VIEWING, CmdScanReverse},
    {'f', true, KEEP_VIEWING, CmdFind},
    {'\\', true, KEEP_VIEWING, CmdFind},
    {'|', true, KEEP_VIEWING, CmdFindReverse},
    {'r', true, KEEP_VIEWING, CmdRegexp},
    {'R', true, KEEP_VIEWING, CmdRegexpReverse},
    {'.', true, KEEP_VIEWING, CmdHexSearch},
    {'>', true, KEEP_VIEWING, CmdHexSearchReverse},
    {',', true, KEEP_VIEWING, CmdValueSearch},
    {'<', true, KEEP_VIEWING, CmdValueSearchReverse},
    {'h', true, KEEP_VIEWING, ToggleHex},
    {'d', true, KEEP_VIEWING, ToggleDump},
    {'z', false, KEEP_VIEWING, ToggleCompressed},
    {'1', true, KEEP_VIEWING, CmdJumpToBookmark<0>},
    {'2', true, KEEP_VIEWING, CmdJumpToBookmark<1>},
    {'3', true, KEEP_VIEWING, CmdJumpToBookmark<2>},
    {'4', true, KEEP_VIEWING, CmdJumpToBookmark<3>},
    {'5', true, KEEP_VIEWING, CmdJumpToBookmark<4>},
    {'6', true, KEEP_VIEWING, CmdJumpToBookmark<5>},
    {'7', true, KEEP_VIEWING, CmdJumpToBookmark<6>},
    {'8', true, KEEP_VIEWING, CmdJumpToBookmark<7>},
    {'9', true, KEEP_VIEWING, CmdJumpToBookmark<8>},
    {'0', true, KEEP_VIEWING, CmdJumpToBookmark<9>},
};

const ViewKey extended_keys[] = {
    {SC_ALT_Q, false, VIEW_RC_QUIT_LEAVE, nullptr},
    {SC_ALT_O, true, KEEP_VIEWING, OptionsDialog},
    {SC_ALT_D, false, KEEP_VIEWING, CmdUpdateDefaults},
    {SC_ALT_X, false, VIEW_RC_EXIT_RESTORE, nullptr},
    {SC_F1, false, KEEP_VIEWING, CmdHelp},
    {SC_HOME, true, KEEP_VIEWING, CmdHome},
    {SC_UP, true, KEEP_VIEWING, CmdUp},
    {SC_PGUP, true, KEEP_VIEWING, CmdPageUp},
    {SC_LEFT, true, KEEP_VIEWING, CmdLeft},
    {SC_RIGHT, true, KEEP_VIEWING, CmdRight},
    {SC_END, true, KEEP_VIEWING, CmdEnd},
    {SC_DOWN, true, KEEP_VIEWING, CmdDown},
    {SC_PGDN, true, KEEP_VIEWING, CmdPageDown},
    {SC_CTRL_LEFT, true, KEEP_VIEWING, CmdLeftEdge},
    {SC_CTRL_RIGHT, true, KEEP_VIEWING, CmdRightEdge},
    {SC_F3, true, KEEP_VIEWING, search_again},
    {SC_SHIFT_F3, true, KEEP_VIEWING, search_again_reverse},
    {SC_ALT_M, true, KEEP_VIEWING, CmdMarkTop},
    {SC_ALT_B, true, KEEP_VIEWING, CmdMarkBottom},
    {SC_ALT_U, true, KEEP_VIEWING, CmdUnmark},
    {SC_ALT_W, true, KEEP_VIEWING, WriteMarkedText},
    {SC_ALT_S, true, KEEP_VIEWING, CmdSaveRedirection},
    {SC_ALT_1, true, KEEP_VIEWING, CmdSetBookmark<0>},
    {SC_ALT_1 + 1, true, KEEP_VIEWING, CmdSetBookmark<1>},
    {SC_ALT_1 + 2, true, KEEP_VIEWING, CmdSetBookmark<2>},
    {SC_ALT_1 + 3, true, KEEP_VIEWING, CmdSetBookmark<3>},
    {SC_ALT_1 + 4, true, KEEP_VIEWING, CmdSetBookmark<4>},
    {SC_ALT_1 + 5, true, KEEP_VIEWING, CmdSetBookmark<5>},
    {SC_ALT_1 + 6, true, KEEP_VIEWING, CmdSetBookmark<6>},
    {SC_ALT_1 + 7, true, KEEP_VIEWING, CmdSetBookmark<7>},
    {SC_ALT_1 + 8, true, KEEP_VIEWING, CmdSetBookmark<8>},
    {SC_ALT_0, true, KEEP_VIEWING, CmdSetBookmark<9>},
};

template <std::size_t N>
const ViewKey* FindKey(const ViewKey (&table)[N], int key) {
    for (const ViewKey& k : table)
        if (k.key == key) return &k;
    return nullptr;
}

}   // namespace

int ReadPipedInput(VIEW_INFO* fi) {
    const char* cut = nullptr;
    if (ReadStdin(fi, &cut) != 0) return VIEW_ABORT;
    if (fi->file.l_len == 0) fi->file.l_n_lines = 0;
    struct stat st;
    const bool empty_file = fi->file.l_len == 0 && fstat(fi->file.fh, &st) == 0 && S_ISREG(st.st_mode);
    if (empty_file) WriteBanner(fi);   // an empty file says nothing
    else if (cut) ShowMessageF(fi, "Read %lld characters (%s).", (long long)fi->file.l_len, cut);
    else ShowMessageF(fi, "Read %lld characters.", (long long)fi->file.l_len);
    return 0;
}

int ViewLoop(VIEW_INFO* fi) {
    if (fi->file.in_stdin && ReadPipedInput(fi) != 0) return VIEW_RC_FIRST_DRAW;
    if (ZViewFirstPass(fi) != 0) return VIEW_RC_FIRST_DRAW;   // compressed data: its text
    if (Redraw(fi) == VIEW_ABORT) return VIEW_RC_FIRST_DRAW;
    if (const int type = fi->search.open_search) {
        fi->search.open_search = 0;
        if (search_start(fi, type) == VIEW_ABORT) return VIEW_ABORT;
    }

    for (;;) {
        if (fi->port.msg_expiry != 0 && ViewNow() >= fi->port.msg_expiry) {
            WriteBanner(fi);
            fi->port.msg_expiry = 0;
        }
        int key = con_getevent();
        if (key == KEY_RESIZE) {
            if (VIDRESIZE() && FitViewToScreen(fi) == VIEW_ABORT) return VIEW_ABORT;
            continue;
        }
        const ViewKey* binding;
        if (key & KEY_EXT) {
            key &= 0xFF;
            binding = FindKey(extended_keys, key);
        } else {
            binding = FindKey(plain_keys, key);
        }
        if (binding == nullptr) {
            ShowMessageF(fi, "%d", key);
            beep();
            continue;
        }
        if (binding->needs_data && fi->file.l_len < 1) continue;
        if (binding->leave != KEEP_VIEWING) return binding->leave;
        int rc = binding->cmd(fi);
        if (rc == VIEW_ABORT) return rc;
    }
}
