// Search in the viewer: the search commands with their prompts and parsers, showing a match, and
// what the byte and regular-expression searches share.
#include "lister/search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/lineinput.h"
#include "common/settings.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "lister/filter.h"
#include "lister/manip.h"
#include "lister/search_internal.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"

namespace searchimpl {

// Polls the keyboard without waiting. A key that is waiting is read and so consumed, but only ESC
// counts as a request to stop; any other key pressed during a search is dropped.
bool AbortRequested() {
    if (!con_kbhit()) return false;
    return con_getkey() == KEY_ESC;
}

// Shows the message and returns 1, the "not found or abandoned" code that the commands pass back
// to the loop.
int NotFound(VIEW_INFO* fi) {
    ShowMessage(fi, MSG_NOT_FOUND);
    return 1;
}

int Aborted(VIEW_INFO* fi) {
    ShowMessage(fi, MSG_ABORTED);
    return 1;
}

// Shows a percentage only once it has grown by at least PROGRESS_STEP since the last one shown.
// Callers start last_shown at 0, so nothing appears until the search is PROGRESS_STEP percent
// through.
void Progress(VIEW_INFO* fi, const char* fmt, int pct, int* last_shown) {
    if (pct >= *last_shown + PROGRESS_STEP) {
        ShowMessageF(fi, fmt, pct);
        *last_shown = pct;
    }
}

// Only VIEW_ABORT is passed back. Any other nonzero code, or an empty block, is asserted never to
// happen, so callers may read bb->data from index 0 onward.
int Fetch(VIEW_INFO* fi, std::int64_t n, BLK_BUFFER** bb) {
    int rc = FindBlk(fi, -1, n, 1, bb);
    if (rc == VIEW_ABORT) return rc;
    YASSERT(rc == 0);
    YASSERT((*bb)->datalen > 0);
    return 0;
}

// off must lie inside the block that bb holds. PosToLine sets the match's line, its positions and
// its display column from it, and then the view is moved to show the match. Always returns 0.
int Found(VIEW_INFO* fi, BLK_BUFFER* bb, std::int64_t off) {
    YASSERT(off >= 0 && off < bb->datalen);
    int col = 0;
    PosToLine(fi, bb, off, &fi->search.l_search_line, &col, &fi->search.search_pos, &fi->search.l_search_pos);
    search_show_found(fi, col);
    return 0;
}

// Used when the match starts in block n but bb now holds another block, as after scanning the seam
// between two blocks: block n is fetched again before the match is placed.
int FoundIn(VIEW_INFO* fi, std::int64_t n, std::int64_t off) {
    BLK_BUFFER* bb = nullptr;
    if (int rc = Fetch(fi, n, &bb)) return rc;
    return Found(fi, bb, off);
}

// Display column of byte `off` of a line's bytes (tabs and UTF-8 characters as the text layout
// counts them).
int ColumnOf(const VIEW_INFO* fi, const unsigned char* line, int off) {
    // Characters are decoded as UTF-8 only when the text layout uses UTF-8 and bit 8 is not
    // stripped. Otherwise every byte counts as one column.
    const bool utf8 = TextUtf8() && !fi->opts.strip_bit8;
    int col = 0;
    for (int i = 0; i < off;) {
        // With strip_bit8 the tab test masks the high bit, so 0x89 counts as a tab. A tab_size of
        // 0 makes a tab count as one column.
        if ((line[i] & (fi->opts.strip_bit8 ? 0x7F : 0xFF)) == '\t' && fi->opts.tab_size > 0) {
            col = TabStop(col, fi->opts.tab_size);
            i++;
        } else if (utf8 && line[i] >= 0x80) {
            // Decoding is limited to the off - i bytes that are left, so a character cut off at
            // off is never read past it.
            TextChar c = TextDecode((const char*)line + i, (std::size_t)(off - i));
            col += c.width;
            i += (int)c.len;
        } else {
            col++;
            i++;
        }
    }
    return col;
}

}   // namespace searchimpl

using namespace searchimpl;

namespace {

constexpr int VALUE_FIELD = 20;
constexpr int HEX_FIELD_MAX = 120;
// Two hex digits make one byte, so ParseHex stops after this many digits.
constexpr int HEX_DIGITS_MAX = 2 * HEX_BYTES_MAX;

// Whether the last match is still on the screen.
bool MatchOnScreen(const VIEW_INFO* fi) {
    // A negative l_search_pos means there is no match to show.
    if (fi->search.l_search_pos < 0) return false;
    // In hex mode the screen shows hex_num bytes per row for Disp_Height rows. For example, with
    // l_hex_pos 0x100, hex_num 16 and 25 rows, it covers 0x100 up to but not including 0x290.
    if (fi->port.mode == MODE_HEX)
        return fi->search.l_search_pos >= fi->port.l_hex_pos &&
               fi->search.l_search_pos <
                   fi->port.l_hex_pos + (std::int64_t)fi->port.hex_num * fi->port.Disp_Height;
    if (Filtered(fi))
        return fi->search.l_search_line >= fi->filter->drawn_first &&
               fi->search.l_search_line <= fi->filter->drawn_last;
    return fi->search.l_search_line >= fi->port.l_top_start &&
           fi->search.l_search_line <= fi->port.l_top_start + fi->port.Disp_Height - 1;
}

// The match lies on a line the filter hides.
bool MatchHidden(VIEW_INFO* fi, int* rc) {
    *rc = 0;
    // A match can only be hidden when a filter is on. On VIEW_ABORT this returns false, with *rc
    // still holding the abort, so SearchDir stops and passes the abort on.
    if (!Filtered(fi) || fi->search.l_search_line < 0) return false;
    std::int64_t shown = -1;
    *rc = NextShown(fi, fi->search.l_search_line, &shown);
    if (*rc == VIEW_ABORT) return false;
    *rc = 0;
    // The match's line is hidden when the first shown line that NextShown reports is some other
    // line.
    return shown != fi->search.l_search_line;
}

// Searches from pos in direction dir; under a filter, matches on hidden lines are passed over.
// On failure the previous match stays as it was.
int SearchDir(VIEW_INFO* fi, std::int64_t pos, int dir) {
    // The match and view position are saved before any search runs. Each hidden match found along
    // the way overwrites them, because search_show_found moves the view.
    const SEARCH_STATE before = fi->search;
    const std::int64_t top = fi->port.l_top_start;
    const int left = fi->port.left_start;
    for (;;) {
        int rc = dir == SEARCH_BACKWARDS ? search_backward(fi, pos) : search_forward(fi, pos);
        if (rc != 0) {
            // Under a filter, matches on hidden lines found in earlier passes have changed the
            // fields, so a final failure puts them back. Without a filter a failure can only come
            // on the first pass, before anything was set.
            if (rc != VIEW_ABORT && Filtered(fi)) {
                fi->search.l_search_line = before.l_search_line;
                fi->search.l_search_pos = before.l_search_pos;
                fi->search.search_pos = before.search_pos;
                fi->port.l_top_start = top;
                fi->port.left_start = left;
            }
            return rc;
        }
        int hidden_rc = 0;
        // A shown match ends the loop with 0, and an abort while checking ends it with VIEW_ABORT.
        if (!MatchHidden(fi, &hidden_rc)) return hidden_rc;
        // The next pass starts one byte past the hidden match, in the search direction.
        pos = fi->search.l_search_pos + (dir == SEARCH_BACKWARDS ? -1 : 1);
    }
}

// Runs a new search from the top of the view with the pattern just set, then redraws.
int SearchFromTop(VIEW_INFO* fi, int type, int dir) {
    int previous = fi->pat.search_type;
    fi->pat.search_type = type;
    fi->pat.search_dir = dir;
    std::int64_t pos = 0;
    if (int rc = FirstShownPos(fi, &pos)) return rc;
    int rc = SearchDir(fi, pos, dir);
    if (rc == VIEW_ABORT) return rc;
    // On failure the match is cleared. When no search had run before, the view is left as it is;
    // otherwise it is redrawn and rc (1) is returned, unless the redraw itself aborts.
    if (rc != 0) {
        fi->search.l_search_line = -1;
        fi->search.l_search_pos = -1;
        if (previous == SEARCH_NONE) return rc;
    }
    int drawn = Redraw(fi);
    return drawn == VIEW_ABORT ? drawn : rc;
}

// Prompt on the bottom line and the line editor after it; false when cancelled (banner back).
bool Ask(VIEW_INFO* fi, const char* prompt, char* text, int width_max, int chars, HIST* hst,
         const char* allowed) {
    int col = Prompt(fi, prompt);
    // The field is as wide as the row allows after the prompt, less one column, and never wider
    // than width_max. chars caps the number of characters typed separately.
    int width = std::min(fi->port.Disp_Width - col - 1, width_max);
    text[0] = '\0';
    // Any nonzero result counts as a cancel. With LI_EMPTY_CANCELS, an empty entry cancels as
    // well.
    if (line_input(fi->port.Status_Row, col, text, width, chars, hst, LI_ADD_HISTORY | LI_EMPTY_CANCELS,
                   allowed) != 0) {
        WriteBanner(fi);
        return false;
    }
    return true;
}

// The text and expression prompts take patterns longer than YEW.CFG's history of them holds: the
// prompt recalls from the history file's list (YEW.CFG's entries after it), and YEW.CFG keeps the
// texts that fit.
bool AskText(VIEW_INFO* fi, const char* prompt, char* text) {
    static const char* const kHistory = "viewer.search";
    HIST* saved = fi->hists.search_hst_txt;
    std::vector<std::string> texts = settings_history(kHistory);
    // The short saved history's entries are appended from the newest index down. A larger
    // temporary history is then loaded from the merged list for the prompt.
    for (int i = saved->next - 1; i >= 0; --i) texts.push_back(saved->entries[i]);
    settings_set_history(kHistory, texts);
    HIST* hst = hist_create(SEARCH_STR_MAX, HIST_TEXT);
    YASSERT(hst != nullptr);
    settings_get_history(kHistory, hst);
    const bool ok = Ask(fi, prompt, text, SEARCH_FIELD_WIDTH, SEARCH_STR_MAX, hst, nullptr);
    if (ok) {
        settings_put_history(kHistory, hst);
        // The typed text is kept in the saved history only when it fits that history's max_len.
        // The temporary history is freed whether or not the prompt was cancelled.
        if (int(std::strlen(text)) <= saved->max_len) hist_add(saved, text);
    }
    hist_free(hst);
    return ok;
}

}   // namespace

// ---- Parsers

int ParseValue(const char* text, unsigned char* out, char* bad) {
    std::uint32_t value = 0;
    bool hex = false, wide16 = false;
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n; i++) {
        char c = text[i];
        char u = (char)std::toupper((unsigned char)c);
        // An X is taken only once and only while the value is still 0, so "0x1F", "x1F" and
        // "00x1F" are all hex, while "1x2" is refused at the x.
        if (u == 'X' && !hex && value == 0) {
            hex = true;
        } else if (u == 'S' && i == n - 1) {
            wide16 = true;
        } else if (u >= '0' && u <= '9') {
            // The value builds up in 32 bits and wraps around on overflow. The letters A to F are
            // refused until an X has been seen.
            value = value * (hex ? 16u : 10u) + (std::uint32_t)(u - '0');
        } else if (hex && u >= 'A' && u <= 'F') {
            value = value * 16u + (std::uint32_t)(u - 'A' + 10);
        } else {
            *bad = c;
            return 0;
        }
    }
    // Bytes are written least significant first. "65" gives 41 00 00 00 and "0x102S" gives 02 01.
    // An empty text gives four zero bytes.
    int len = wide16 ? 2 : 4;
    for (int k = 0; k < len; k++) out[k] = (unsigned char)(value >> (8 * k));
    return len;
}

int ParseHex(const char* text, unsigned char* out) {
    int digits = 0, count = 0;
    for (const char* s = text; *s && digits < HEX_DIGITS_MAX; s++) {
        // Digits are paired by their count, not by the spaces, so "41 4 2" gives 0x41 0x42.
        if (!IsHex(*s)) continue;   // spaces (and anything else a history might hold)
        int v = HexValue(*s);
        // With an odd digit count, the last byte keeps the lone digit's value, so "ABC" gives 0xAB
        // 0x0C.
        if (digits % 2 == 0) out[count++] = (unsigned char)v;   // alone it is the byte's value
        else out[count - 1] = (unsigned char)(out[count - 1] << 4 | v);
        digits++;
    }
    return count;
}

// ---- Showing a match

void search_show_found(VIEW_INFO* fi, int col) {
    const int rows = fi->port.Disp_Height;
    if (fi->port.mode == MODE_HEX) {
        // The cast to unsigned turns a match above l_hex_pos into a huge row number, so that case
        // scrolls too.
        std::uint64_t row =
            (std::uint64_t)(fi->search.l_search_pos - fi->port.l_hex_pos) / (std::uint64_t)fi->port.hex_num;
        // The match is brought to a third of the way down. For example, with 24 rows, hex_num 16
        // and a match at 0x1234 from a top of 0, row 291 is past 16, so the top becomes 0x1230 -
        // 8*16 = 0x11B0. The top is never set below 0.
        if (row > (std::uint64_t)(2 * rows / 3)) {
            std::int64_t top = fi->search.l_search_pos / fi->port.hex_num * fi->port.hex_num -
                               (std::int64_t)(rows / 3) * fi->port.hex_num;
            fi->port.l_hex_pos = std::max<std::int64_t>(top, 0);
        }
    } else if (Filtered(fi)) {
        // Filtered: a third of the rows above the match, counted in shown lines.
        const ViewFilter* f = fi->filter;
        const std::int64_t line = fi->search.l_search_line;
        if (line < f->drawn_first || line > f->drawn_last) {
            std::int64_t near = line, top = line, moved = 0;
            // The top moves back rows/3 shown lines from the shown line nearest the match. If
            // either step fails, the view is left where it was.
            if (NearestShown(fi, line, &near) == 0 && StepShown(fi, near, -(rows / 3), &top, &moved) == 0)
                fi->port.l_top_start = top;
        }
    } else {
        // The view scrolls when the match is above the top or in the lower third of the rows, so
        // the match ends up a third of the way down. ClampTop then limits the new top.
        if (fi->search.l_search_line < fi->port.l_top_start ||
            fi->search.l_search_line >= fi->port.l_top_start + (2 * rows) / 3) {
            fi->port.l_top_start = std::max<std::int64_t>(fi->search.l_search_line - rows / 3, 0);
            ClampTop(fi);
        }
        if (col < fi->port.left_start) {
            // The view scrolls left by whole SIDEWAYS_STEP steps, as many as reach col. For
            // example, with a step of 10, left_start 40 and col 25, it moves 2 steps, to 20.
            fi->port.left_start -=
                ((fi->port.left_start - col + SIDEWAYS_STEP - 1) / SIDEWAYS_STEP) * SIDEWAYS_STEP;
        } else {
            // The line-number column and one column after it take up part of the width, so the
            // last usable text column comes that many columns sooner.
            int margin = fi->opts.lineno_width > 0 ? fi->opts.lineno_width + 1 : 0;
            int limit = fi->port.left_start + fi->port.Disp_Width - margin - 1;
            if (col >= limit)
                fi->port.left_start += ((col - limit + SIDEWAYS_STEP - 1) / SIDEWAYS_STEP) * SIDEWAYS_STEP;
        }
    }
    ShowMessage(fi, "Pattern Found!");
}

// ---- Commands

int search_text(VIEW_INFO* fi, int type, int dir) {
    YASSERT(type == SEARCH_CASE || type == SEARCH_NOCASE || type == SEARCH_REGEXP);
    const char* what = type == SEARCH_CASE     ? "Scan for case sensitive text "
                       : type == SEARCH_NOCASE ? "Find case insensitive text "
                                               : "Search for regular expression ";
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, "%s%s", what, dir == SEARCH_BACKWARDS ? "reverse " : "");
    char text[SEARCH_STR_MAX + 1];
    // A cancelled prompt returns 1 and leaves the stored pattern unchanged.
    if (!AskText(fi, prompt, text)) return 1;
    int len = (int)std::strlen(text);
    // The terminator is copied too.
    std::memcpy(fi->pat.search_str, text, (size_t)len + 1);
    // A case-insensitive pattern is folded once here, so the scanners only need to fold the text.
    if (type == SEARCH_NOCASE)
        for (int i = 0; i < len; i++)
            fi->pat.search_str[i] = (char)Fold((unsigned char)fi->pat.search_str[i]);
    fi->pat.search_len = len;
    if (type == SEARCH_REGEXP) fi->pat.regexp_len = len;
    return SearchFromTop(fi, type, dir);
}

int search_start(VIEW_INFO* fi, int type) { return SearchFromTop(fi, type, SEARCH_FORWARDS); }

namespace {

// A prompt for bytes: its text (%s: " reverse" or nothing), its field, history and characters,
// and the parser of what was typed (the byte count, 0 when nothing is searched).
struct BytePrompt {
    // format holds one %s for the direction word.
    const char* format;
    int field;
    // This is a pointer to a member of VIEW_HISTS, so the same table picks out the right history
    // in each viewer's fi->hists.
    HIST* VIEW_HISTS::*hist;
    const char* allowed;
    int (*parse)(VIEW_INFO* fi, const char* text, unsigned char* out);
};

int ParseHexEntry(VIEW_INFO* fi, const char* text, unsigned char* out) {
    int n = ParseHex(text, out);
    // Nothing parsed means the banner is restored and no message is shown. A count of 0 makes
    // SearchBytes return 1.
    if (n == 0) WriteBanner(fi);   // no digit: nothing to search
    return n;
}

int ParseValueEntry(VIEW_INFO* fi, const char* text, unsigned char* out) {
    char bad = 0;
    int n = ParseValue(text, out, &bad);
    if (n == 0) ShowMessageF(fi, "Error: Invalid character '%c'", bad);
    return n;
}

const BytePrompt kHexPrompt{"Search%s for HEX string: ", HEX_FIELD_MAX, &VIEW_HISTS::search_hst_hex,
                            "0123456789abcdefABCDEF ", ParseHexEntry};
const BytePrompt kValuePrompt{"Search%s for HEX (0xFF) or DEC 32 bit VALUE: ", VALUE_FIELD,
                              &VIEW_HISTS::search_hst_val, "0123456789abcdefABCDEFsSxX", ParseValueEntry};

// Asks for the bytes, then searches for them as case-sensitive bytes from the top of the view.
int SearchBytes(VIEW_INFO* fi, int dir, const BytePrompt& bp) {
    char prompt[80];
    std::snprintf(prompt, sizeof prompt, bp.format, dir == SEARCH_BACKWARDS ? " reverse" : "");
    char text[HEX_FIELD_MAX + 1];
    // The field size serves both as the editor's width and as its character limit.
    if (!Ask(fi, prompt, text, bp.field, bp.field, fi->hists.*bp.hist, bp.allowed)) return 1;
    unsigned char bytes[SEARCH_STR_MAX];
    int n = bp.parse(fi, text, bytes);
    if (n == 0) return 1;
    std::memcpy(fi->pat.search_str, bytes, (size_t)n);
    // The bytes may contain zeros, so search_len is the true length and the terminator is only a
    // convenience.
    fi->pat.search_str[n] = '\0';
    fi->pat.search_len = n;
    // Hex and value searches run as exact case-sensitive byte searches. search_again later repeats
    // them as such.
    return SearchFromTop(fi, SEARCH_CASE, dir);
}

}   // namespace

int search_hex(VIEW_INFO* fi, int dir) { return SearchBytes(fi, dir, kHexPrompt); }
int search_value(VIEW_INFO* fi, int dir) { return SearchBytes(fi, dir, kValuePrompt); }

int search_again(VIEW_INFO* fi) {
    // Without a pattern this only shows a message and returns 0.
    if (fi->pat.search_type == SEARCH_NONE) {
        ShowMessage(fi, "No search pattern defined");
        return 0;
    }
    std::int64_t pos = 0;
    // While the last match is still on screen, the search continues one byte past it in the search
    // direction. Once the view has moved away, it starts again from the first shown position.
    if (MatchOnScreen(fi)) {
        pos = fi->search.l_search_pos + (fi->pat.search_dir == SEARCH_BACKWARDS ? -1 : 1);
    } else if (int rc = FirstShownPos(fi, &pos)) {
        return rc;
    }
    int rc = SearchDir(fi, pos, fi->pat.search_dir);
    // A failed repeat returns without redrawing.
    if (rc != 0) return rc;
    return Redraw(fi);
}

int search_again_reverse(VIEW_INFO* fi) {
    int dir = fi->pat.search_dir;
    // The direction is flipped only for this one search and then restored, so the next F3 goes the
    // original way.
    fi->pat.search_dir = dir == SEARCH_BACKWARDS ? SEARCH_FORWARDS : SEARCH_BACKWARDS;
    int rc = search_again(fi);
    fi->pat.search_dir = dir;
    return rc;
}

// ---- Key commands

int CmdScan(VIEW_INFO* fi) { return search_text(fi, SEARCH_CASE, SEARCH_FORWARDS); }
int CmdScanReverse(VIEW_INFO* fi) { return search_text(fi, SEARCH_CASE, SEARCH_BACKWARDS); }
int CmdFind(VIEW_INFO* fi) { return search_text(fi, SEARCH_NOCASE, SEARCH_FORWARDS); }
int CmdFindReverse(VIEW_INFO* fi) { return search_text(fi, SEARCH_NOCASE, SEARCH_BACKWARDS); }
int CmdRegexp(VIEW_INFO* fi) { return search_text(fi, SEARCH_REGEXP, SEARCH_FORWARDS); }
int CmdRegexpReverse(VIEW_INFO* fi) { return search_text(fi, SEARCH_REGEXP, SEARCH_BACKWARDS); }
int CmdHexSearch(VIEW_INFO* fi) { return search_hex(fi, SEARCH_FORWARDS); }
int CmdHexSearchReverse(VIEW_INFO* fi) { return search_hex(fi, SEARCH_BACKWARDS); }
int CmdValueSearch(VIEW_INFO* fi) { return search_value(fi, SEARCH_FORWARDS); }
int CmdValueSearchReverse(VIEW_INFO* fi) { return search_value(fi, SEARCH_BACKWARDS); }
