// The viewer's command loop: key tables, movement in the text layout, line numbers and defaults.
#include "lister/viewloop.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/screenlayers.h"
#include "lister/filter.h"
#include "lister/hexfcn.h"
#include "lister/highlight.h"
#include "lister/liveview.h"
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
// (ignored without a sound on an empty file), either the result that ends the view or the command
// to run, and its help row: the place (1 first, 0 none), the keys and what they do. Other bindings
// of the same command give no text and share the row.
struct ViewKey {
    int key;
    bool needs_data;
    int leave;
    ViewCmd cmd;
    int help = 0;
    const char* help_key = nullptr;
    const char* help_text = nullptr;
};

bool FileBegun(const VIEW_INFO* fi) { return fi->port.l_top_start <= 0; }

int CmdHome(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexHome(fi);
    if (Filtered(fi)) return FilterHome(fi);
    if (FileBegun(fi)) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start = 0;
    return Redraw(fi);
}

int CmdUp(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexUp(fi);
    if (Filtered(fi)) return FilterUp(fi);
    if (FileBegun(fi)) {
        ShowMessage(fi, "Start of File");
        return 0;
    }
    fi->port.l_top_start--;
    return ScrollTextDown(fi);
}

int CmdPageUp(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexPageUp(fi);
    if (Filtered(fi)) return FilterPageUp(fi);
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
    if (Filtered(fi)) return FilterDown(fi);
    if (fi->file.l_n_lines != -1 && fi->port.l_top_start >= fi->file.l_n_lines - 1) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_top_start++;
    return ScrollTextUp(fi);
}

int CmdPageDown(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexPageDown(fi);
    if (Filtered(fi)) return FilterPageDown(fi);
    if (fi->file.l_n_lines != -1 && fi->port.l_top_start + fi->port.Disp_Height >= fi->file.l_n_lines) {
        ShowMessage(fi, "End of File");
        return 0;
    }
    fi->port.l_top_start += fi->port.Disp_Height - 1;
    return Redraw(fi);   // a page beyond the end lands on the last screenful
}

int CmdEnd(VIEW_INFO* fi) {
    if (fi->port.mode == MODE_HEX) return HexEnd(fi);
    if (Filtered(fi)) return FilterEnd(fi);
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
    {KEY_ESC, false, VIEW_RC_RETURN, nullptr, 26, "ESC", "Return to filer (if active)"},
    {' ', true, KEEP_VIEWING, CmdPageDown},
    {'g', true, KEEP_VIEWING, GotoLine, 12, "g", "Goto line number"},
    {'w', true, KEEP_VIEWING, ToggleWrap, 13, "w", "Toggle Wrap at screen width"},
    {'l', false, KEEP_VIEWING, CmdLineNumbers, 16, "l", "Toggle Line numbers"},
    {'M', false, KEEP_VIEWING, ViewMemoryList},
    {'s', true, KEEP_VIEWING, CmdScan, 1, "s or /", "Scan (case sensitive)"},
    {'/', true, KEEP_VIEWING, CmdScan, 1},
    {'?', true, KEEP_VIEWING, CmdScanReverse, 2, "S or ?", "Scan reverse"},
    {'f', true, KEEP_VIEWING, CmdFind, 3, "f or \\", "Find (case insensitive)"},
    {'\\', true, KEEP_VIEWING, CmdFind, 3},
    {'|', true, KEEP_VIEWING, CmdFindReverse, 4, "F or |", "Find reverse"},
    {'r', true, KEEP_VIEWING, CmdRegexp, 11, "r", "search Regular Expression"},
    {'R', true, KEEP_VIEWING, CmdRegexpReverse, 28, "R", "Regular expression reverse"},
    {'&', true, KEEP_VIEWING, CmdFilter, 29, "&", "Filter lines"},
    {'*', false, KEEP_VIEWING, CmdToggleHighlightAll, 30, "*", "Highlight all matches"},
    {'#', false, KEEP_VIEWING, CmdHighlight, 31, "#", "Highlight a pattern"},
    {'.', true, KEEP_VIEWING, CmdHexSearch, 5, ".", "Search Hex string"},
    {'>', true, KEEP_VIEWING, CmdHexSearchReverse, 6, ">", "Search Hex reverse"},
    {',', true, KEEP_VIEWING, CmdValueSearch, 7, ",", "Search for Value"},
    {'<', true, KEEP_VIEWING, CmdValueSearchReverse, 8, "<", "Search for value reverse"},
    {'h', true, KEEP_VIEWING, ToggleHex, 14, "h", "Toggle HEX Mode"},
    {'d', true, KEEP_VIEWING, ToggleDump, 15, "d", "Toggle DUMP Mode"},
    {'z', false, KEEP_VIEWING, ToggleCompressed, 27, "z", "Compressed bytes / its text"},
    {'t', false, KEEP_VIEWING, CmdFollow, 32, "t", "Follow the end as it grows"},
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
    {SC_ALT_Q, false, VIEW_RC_QUIT_LEAVE, nullptr, 25, "ALT-q", "Quit, leaving file displayed"},
    {SC_ALT_O, true, KEEP_VIEWING, OptionsDialog, 17, "ALT-o", "Set options"},
    {SC_ALT_D, false, KEEP_VIEWING, CmdUpdateDefaults, 18, "ALT-d", "Update saved defaults"},
    {SC_ALT_X, false, VIEW_RC_EXIT_RESTORE, nullptr, 24, "ALT-x", "Exit, restoring screen"},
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
    {SC_F3, true, KEEP_VIEWING, search_again, 9, "F3", "Search again"},
    {SC_SHIFT_F3, true, KEEP_VIEWING, search_again_reverse, 10, "Shft-F3", "Search again reverse"},
    {SC_ALT_M, true, KEEP_VIEWING, CmdMarkTop, 20, "ALT-m", "Mark top line"},
    {SC_ALT_B, true, KEEP_VIEWING, CmdMarkBottom, 21, "ALT-b", "Mark Bottom line"},
    {SC_ALT_U, true, KEEP_VIEWING, CmdUnmark, 22, "ALT-u", "Unmark lines"},
    {SC_ALT_W, true, KEEP_VIEWING, WriteMarkedText, 23, "ALT-w", "Write marked text"},
    {SC_ALT_S, true, KEEP_VIEWING, CmdSaveRedirection, 19, "ALT-s", "Save Redirection buffer"},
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

// The places 1 to 26 are the viewer's own keys, in the order its help has always shown them ("S"
// and "F" are named beside "?" and "|" there); keys added later follow.
std::vector<ViewHelpRow> ViewHelpRows() {
    std::vector<const ViewKey*> placed;
    for (const ViewKey& k : plain_keys)
        if (k.help_text) placed.push_back(&k);
    for (const ViewKey& k : extended_keys)
        if (k.help_text) placed.push_back(&k);
    std::stable_sort(placed.begin(), placed.end(),
                     [](const ViewKey* a, const ViewKey* b) { return a->help < b->help; });
    std::vector<ViewHelpRow> rows;
    for (const ViewKey* k : placed) rows.push_back({k->help_key, k->help_text});
    return rows;
}

int ReadPipedInput(VIEW_INFO* fi) {
    if (fi->file.fh == STDIN_FILENO) return LiveStartPipe(fi);   // shown as it arrives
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

// Lines a notch of the mouse wheel scrolls.
constexpr int WHEEL_LINES = 3;

// A notch of the mouse wheel scrolls WHEEL_LINES lines, as the arrow keys do.
static int WheelScroll(VIEW_INFO* fi, const MouseEvent& m) {
    if (m.kind != MouseEvent::WHEEL_UP && m.kind != MouseEvent::WHEEL_DOWN) return 0;
    const ViewKey* line = FindKey(extended_keys, m.kind == MouseEvent::WHEEL_UP ? SC_UP : SC_DOWN);
    const std::int64_t top = fi->port.l_top_start, hex = fi->port.l_hex_pos;
    for (int i = 0; line && fi->file.l_len > 0 && i < WHEEL_LINES; ++i)
        if (line->cmd(fi) == VIEW_ABORT) return VIEW_ABORT;
    LiveAfterCommand(fi, top, hex);   // up pauses following
    return 0;
}

int ViewLoop(VIEW_INFO* fi) {
    // A resize while a prompt, question or the help is open lays the view out again under it.
    VidLayer view([fi] { (void)FitViewToScreen(fi); });
    view.SetOwner(1);
    if (fi->file.in_stdin) {
        const int rc = ReadPipedInput(fi);
        if (rc == LIVE_LEFT) return VIEW_RC_RETURN;   // ESC before any input came
        if (rc != 0) return VIEW_RC_FIRST_DRAW;
    }
    if (ZViewFirstPass(fi) != 0) return VIEW_RC_FIRST_DRAW;   // compressed data: its text
    if (Redraw(fi) == VIEW_ABORT) return VIEW_RC_FIRST_DRAW;
    if (const int type = fi->search.open_search) {
        fi->search.open_search = 0;
        if (search_start(fi, type) == VIEW_ABORT) return VIEW_ABORT;
    }
    if (LiveUpdate(fi) == VIEW_ABORT) return VIEW_ABORT;   // following from the start

    for (;;) {
        if (fi->port.msg_expiry != 0 && ViewNow() >= fi->port.msg_expiry) {
            WriteBanner(fi);
            fi->port.msg_expiry = 0;
        }
        const Key key = con_readkey(true);
        if (key.kind == Key::RESIZE) {
            if (VIDRESIZE() && FitViewToScreen(fi) == VIEW_ABORT) return VIEW_ABORT;
            continue;
        }
        if (key.kind == Key::WAKE) {   // new data, or the followed file changed
            if (LiveUpdate(fi) == VIEW_ABORT) return VIEW_ABORT;
            continue;
        }
        if (const int live = LiveBeforeKey(fi, key.Value())) {
            if (live == VIEW_ABORT) return VIEW_ABORT;
            continue;   // the file was read again from its start
        }
        if (key.kind == Key::MOUSE) {   // a notch of the wheel scrolls three lines
            if (WheelScroll(fi, key.mouse) == VIEW_ABORT) return VIEW_ABORT;
            continue;
        }
        const ViewKey* binding = key.kind == Key::EXT    ? FindKey(extended_keys, key.code)
                                 : key.kind == Key::BYTE ? FindKey(plain_keys, key.code)
                                                         : nullptr;   // a typed character binds nothing
        if (binding == nullptr) {
            ShowMessageF(fi, "%d", key.kind == Key::EXT ? key.code : key.Value());
            beep();
            continue;
        }
        if (binding->needs_data && fi->file.l_len < 1) continue;
        if (binding->leave != KEEP_VIEWING) return binding->leave;
        const std::int64_t top = fi->port.l_top_start, hex = fi->port.l_hex_pos;
        int rc = binding->cmd(fi);
        if (rc == VIEW_ABORT && LiveRecover(fi) != 0) return rc;   // a file that shrank is read again
        LiveAfterCommand(fi, top, hex);
        if (LiveUpdate(fi) == VIEW_ABORT) return VIEW_ABORT;
    }
}
