// The one-line input editor: bracketed field, insert/overtype, scrolling, history recall; and beep.
#include "common/lineinput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/picklist.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/console_keys.h"
#include "cons32/console_tone.h"
#include "cons32/screenlayers.h"

namespace {

// One switch per compiled copy of the common services: the file manager's and the viewer
// library's prompts each keep their own mode, and it persists from one prompt to the next.
bool insert_mode = true;

const char ARROW_UP = 24;   // code page 437 up arrow: "this field has a history"
const char FULL_MARK = char(0xFE);
// A field whose end comes this near the right edge has its width made from the screen's.
const int RIGHT_EDGE_NEAR = 16;   // code page 437 square, in place of ']': the text is full

struct Field {
    int row;
    int col;   // the opening bracket
    int f;     // first column of the text
    int width;
    int requested;   // the width the caller asked for
    int char_width;
    HIST* hst;
    int flags;
    const char* allowed;
    bool arrow;   // the history arrow was drawn
    int len;
    int cursor;
    bool notice;   // a refusal's reason covers the text until the next key
    char buf[LI_MAX_CHARS + 1];
};

// Puts the field on row with the requested width (narrowed at the right edge) and draws its
// brackets and history arrow.
void Place(Field& fd, int row, int width) {
    fd.row = row;
    int screen_width = VIDGETWIDTH();
    if (fd.f + width >= screen_width - 2) width -= 2;
    // A field that still would not fit (never one of the system's own prompts) is narrowed so
    // the closing bracket and the arrow stay on this row instead of running onto the next.
    if (fd.f + width + 2 > screen_width) width = screen_width - fd.f - 2;
    if (width < 1) width = 1;
    fd.width = width;
    VIDWRITECHARN('[', row, fd.col, COLOR_TOP_BOTTOM, 1);
    VIDWRITECHARN(']', row, fd.f + width, COLOR_TOP_BOTTOM, 1);
    fd.arrow = fd.hst && fd.hst->next > 0;
    if (fd.arrow) VIDWRITECHARN(ARROW_UP, row, fd.f + width + 1, COLOR_HI_INTENSITY, 1);
}

void ShowCursor() { VIDCURSORON(insert_mode ? CUR_NORMAL : CUR_LARGE); }

// Positions and widths count display columns: the view starts at the cursor's column - width
// when the cursor is beyond the width, else at 0. A wide character cut by the left edge leaves
// a blank.
void Draw(const Field& fd) {
    int at = int(TextColumns(fd.buf, std::size_t(fd.cursor)));
    int offset = at > fd.width ? at - fd.width : 0;
    bool cut = false;
    std::size_t from = TextSkip(fd.buf, std::size_t(fd.len), unsigned(offset), &cut);
    int col = fd.f, left = fd.width;
    if (cut) {
        VIDWRITECHARN(' ', fd.row, col++, COLOR_HI_INTENSITY, 1);
        --left;
    }
    int shown = 0;
    if (left > 0 && from < std::size_t(fd.len))
        shown =
            VIDWRITETEXTN(fd.buf + from, std::size_t(fd.len) - from, fd.row, col, COLOR_HI_INTENSITY, left);
    if (shown < left) VIDWRITECHARN(' ', fd.row, col + shown, COLOR_HI_INTENSITY, left - shown);
    // A text that takes no more shows it at the closing bracket; further keys are ignored.
    const bool full = fd.char_width > 0 && fd.len >= fd.char_width;
    VIDWRITECHARN(full ? FULL_MARK : ']', fd.row, fd.f + fd.width, COLOR_TOP_BOTTOM, 1);
    VIDSETCURPOS(fd.row, fd.f + at - offset);
}

// Bytes of the character (with its marks) at pos, and the start of the one before it.
int CharLen(const Field& fd, int pos) {
    return int(TextCharLen(fd.buf, std::size_t(fd.len), std::size_t(pos)));
}
int PrevChar(const Field& fd, int pos) {
    std::size_t p = TextPrevStart(fd.buf, std::size_t(pos));
    while (p > 0 && TextDecode(fd.buf + p, std::size_t(fd.len) - p).width == 0) p = TextPrevStart(fd.buf, p);
    return int(p);
}

// The longest start of text of at most limit bytes that keeps its characters whole.
int WholeChars(const char* text, int limit) {
    return int(TextByteCut(text, std::strlen(text), std::size_t(limit < 0 ? 0 : limit)));
}

// Leaves the text visible but takes away the brackets and the arrow.
void Finish(const Field& fd) {
    VIDCURSOROFF();
    VIDWRITECHARN(' ', fd.row, fd.col, COLOR_HI_INTENSITY, 1);
    VIDWRITECHARN(' ', fd.row, fd.f + fd.width, COLOR_HI_INTENSITY, 1);
    if (fd.arrow) VIDWRITECHARN(' ', fd.row, fd.f + fd.width + 1, COLOR_HI_INTENSITY, 1);
}

void KeyLeft(Field& fd) {
    if (fd.cursor > 0) fd.cursor = PrevChar(fd, fd.cursor);
}
void KeyRight(Field& fd) {
    if (fd.cursor < fd.len) fd.cursor += CharLen(fd, fd.cursor);
}
void KeyHome(Field& fd) { fd.cursor = 0; }
void KeyEnd(Field& fd) { fd.cursor = fd.len; }
void KeyInsert(Field&) {
    insert_mode = !insert_mode;
    ShowCursor();
}
void KeyDelete(Field& fd) {
    if (fd.cursor >= fd.len) return;
    int n = CharLen(fd, fd.cursor);
    std::memmove(fd.buf + fd.cursor, fd.buf + fd.cursor + n, fd.len - fd.cursor - n + 1);
    fd.len -= n;
}
void KeyUp(Field& fd) {
    if (!fd.hst) {
        beep();
        return;
    }
    VIDCURSOROFF();
    int picked = hist_pick(fd.hst, fd.f);
    if (picked >= 0) {
        const char* entry = fd.hst->entries[picked];
        int n = WholeChars(entry, fd.char_width);
        std::memcpy(fd.buf, entry, n);
        fd.buf[n] = '\0';
        fd.len = fd.cursor = n;
    }
    ShowCursor();
}

struct ExtKey {
    unsigned char scan;
    void (*run)(Field&);
};
// Every other extended key beeps.
const ExtKey kExtKeys[] = {
    {SC_LEFT, KeyLeft},     {SC_RIGHT, KeyRight},   {SC_HOME, KeyHome}, {SC_END, KeyEnd},
    {SC_INSERT, KeyInsert}, {SC_DELETE, KeyDelete}, {SC_UP, KeyUp},
};

void ExtendedKey(Field& fd, int scan) {
    for (const ExtKey& k : kExtKeys)
        if (k.scan == scan) {
            k.run(fd);
            return;
        }
    beep();
}

// Puts in a whole new text and cursor; false (with the beep) when it does not fit the prompt.
bool SetText(Field& fd, const std::string& text, int cursor) {
    if (int(text.size()) > fd.char_width) {
        beep();
        return false;
    }
    std::memcpy(fd.buf, text.c_str(), text.size() + 1);
    fd.len = int(text.size());
    fd.cursor = std::clamp(cursor, 0, fd.len);
    return true;
}

// Tab: what is certain goes in; when nothing more is, a second Tab in a row shows the choices in
// the pick list. Nothing to complete beeps.
void Complete(Field& fd, const LineCompleter& complete, bool again) {
    LineCompletion c = complete(std::string(fd.buf, std::size_t(fd.len)), fd.cursor);
    if (c.text != fd.buf || c.cursor != fd.cursor) {
        SetText(fd, c.text, c.cursor);
        return;
    }
    if (!again || c.choices.size() < 2) {
        beep();
        return;
    }
    std::vector<std::string> names;
    for (const LineChoice& choice : c.choices) names.push_back(choice.name);
    VIDCURSOROFF();
    const int picked = list_pick(names, fd.f);
    if (picked >= 0) SetText(fd, c.choices[std::size_t(picked)].text, c.choices[std::size_t(picked)].cursor);
    ShowCursor();
}

void Backspace(Field& fd) {
    if (fd.cursor == 0) return;
    int start = PrevChar(fd, fd.cursor), n = fd.cursor - start;
    std::memmove(fd.buf + start, fd.buf + fd.cursor, fd.len - fd.cursor + 1);
    fd.len -= n;
    fd.cursor = start;
}

// A whole character the screen cannot show (code page 437 only) is refused with the beep, and the
// field says why until the next key; anything else that is no character is ignored.
void Unshowable(Field& fd, const char* ch, int n) {
    const char32_t code = TextUnshowable(ch, std::size_t(n));
    if (code == 0) return;
    beep();
    char why[64];
    std::snprintf(why, sizeof why, "U+%04X is not in code page 437", unsigned(code));
    VIDWRITESTRINGMAXN(why, fd.row, fd.f, COLOR_HI_INTENSITY, fd.width);
    const int shown = std::min(int(std::strlen(why)), fd.width);
    if (shown < fd.width) VIDWRITECHARN(' ', fd.row, fd.f + shown, COLOR_HI_INTENSITY, fd.width - shown);
    fd.notice = true;
}

// A typed character passes the prompt's restrictions in this order; refusals beep, control
// characters and a text with no room for it are ignored silently. A character the screen cannot
// show is refused with its reason.
void Type(Field& fd, const Key& key) {
    const char* ch = key.kind == Key::CHAR ? key.text : reinterpret_cast<const char*>(&key.code);
    const int n = key.kind == Key::CHAR ? key.len : 1;
    const unsigned char c = (unsigned char)ch[0];
    if (key.kind == Key::CHAR) {
        TextChar t = TextDecode(ch, std::size_t(n));
        if (t.glyph || int(t.len) != n) return Unshowable(fd, ch, n);
    }
    if (fd.allowed && (c == 0 || n > 1 || !std::strchr(fd.allowed, c))) return beep();
    if ((fd.flags & LI_DIGITS_ONLY) && !(c >= '0' && c <= '9')) return beep();
    if ((fd.flags & LI_NO_SLASH) && (c == '\\' || c == '/')) return beep();
    if ((fd.flags & LI_NO_STAR) && c == '*') return beep();
    if (c < 32) return;
    if (fd.len >= fd.char_width) return;
    // Overtyping replaces the whole character under the cursor.
    int over = (!insert_mode && fd.cursor < fd.len) ? CharLen(fd, fd.cursor) : 0;
    if (fd.len - over + n > fd.char_width) return;
    std::memmove(fd.buf + fd.cursor + n, fd.buf + fd.cursor + over, fd.len - fd.cursor - over + 1);
    fd.len += n - over;
    std::memcpy(fd.buf + fd.cursor, ch, std::size_t(n));
    fd.cursor += n;
}

}   // namespace

void beep() { con_tone(250, 75); }

int line_input(int row, int col, char* text, int width, int char_width, HIST* hst, int flags,
               const char* allowed, const LineCompleter& complete) {
    Field fd{};
    fd.row = row;
    fd.col = col;
    fd.f = col + 1;
    fd.hst = hst;
    fd.flags = flags;
    fd.allowed = allowed;
    fd.char_width = char_width < 0 ? 0 : (char_width > LI_MAX_CHARS ? LI_MAX_CHARS : char_width);

    fd.requested = width;
    Place(fd, row, width);
    // A text longer than the prompt allows is cut, so acceptance never overruns the caller's buffer.
    int n = WholeChars(text, fd.char_width);
    std::memcpy(fd.buf, text, n);
    fd.buf[n] = '\0';
    fd.len = fd.cursor = n;

    Draw(fd);
    ShowCursor();
    // Through a resize a field on the bottom rows (a message row) keeps its distance to the
    // bottom, and one that reaches near the right edge (its width made from the screen's) keeps
    // its distance to that edge; a field elsewhere (a dialog's) keeps its place.
    const int height = VIDGETHEIGHT(), screen_width = VIDGETWIDTH();
    const bool bottom = row >= height - 3;
    const int below = height - row, margin = screen_width - fd.f - fd.requested;
    const bool follows = bottom && margin <= RIGHT_EDGE_NEAR;
    VidLayer layer([&] {
        Place(fd, bottom ? VIDGETHEIGHT() - below : fd.row,
              follows ? VIDGETWIDTH() - fd.f - margin : fd.requested);
        Draw(fd);
        ShowCursor();
    });
    layer.SetSplit([&](int r) { return r == fd.row ? fd.f + fd.width : -1; });
    bool tabbed = false;   // the key before was Tab
    for (;;) {
        const Key typed = con_getkeyvalue();
        const int key = typed.kind == Key::BYTE ? typed.code : -1;
        const bool again = tabbed;
        tabbed = key == KEY_TAB;
        if (key == KEY_TAB && complete) {
            Complete(fd, complete, again);
        } else if (typed.kind == Key::EXT) {
            ExtendedKey(fd, typed.code);
        } else if (key == KEY_ENTER) {
            std::memcpy(text, fd.buf, fd.len + 1);
            Finish(fd);
            if ((flags & LI_ADD_HISTORY) && hst) hist_add(hst, fd.buf);
            return ((flags & LI_EMPTY_CANCELS) && fd.len == 0) ? 1 : 0;
        } else if (key == KEY_ESC) {
            Finish(fd);
            return 1;
        } else if (key == KEY_BACKSPACE) {
            Backspace(fd);
        } else {
            Type(fd, typed);
        }
        if (fd.notice) {
            fd.notice = false;
            continue;
        }
        Draw(fd);
    }
}
