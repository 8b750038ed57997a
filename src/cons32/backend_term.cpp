// Terminal back-end: the cell array painted through ncursesw as code page 437 glyphs in PC colours.
//
// The cells live here, in the system's own layout; ncurses only ever sees them on flush (before
// a blocking key read, at the end of the session, and from the keyboard poll during long work).
// Every byte goes out as the Unicode glyph of its code page 437 character, so nothing a file or a
// file name contains can reach the terminal as a control sequence. Keys are not read through
// ncurses: console input reads the descriptor raw and decodes it with its own table.
#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cellscreen.h"
#include "cons32/cellstyle.h"
#include "cons32/cp437.h"
#include "cons32/terminal.h"
#include "cons32/console_keymap.h"
#include "cons32/signals.h"
#include "cons32/textcells.h"

#include <curses.h>

namespace {

const Cell BLANK_CELL = MakeCell(0x20, 0x07);
const unsigned MIN_COLS = VID_MIN_COLS, MIN_ROWS = VID_MIN_ROWS;

CellScreen Scr;
std::vector<Cell> Painted;   // what ncurses was last given, cell by cell
bool RepaintAll = true;

SCREEN* Term = nullptr;
FILE* TtyFile = nullptr;   // /dev/tty when standard input or output is not a terminal
int InFd = -1, OutFd = -1;
bool Active = false, Suspended = false;
struct termios ShellModes;
bool HaveShellModes = false;
locale_t Utf8 = (locale_t)0;

// Cursor as the terminal shows it now (to send changes only).
int ShownVisibility = -1;    // 0 hidden, 1 shown
int ShownStyle = -1;         // DECSCUSR value
std::string StyleSeq;        // terminfo Ss, with %d for the style
std::string StyleReset;      // terminfo Se
std::string ClearSeq;        // terminfo clear
bool HasAltScreen = false;   // the terminal keeps the shell's screen while we run
bool HasMouse = false;       // the terminal reports the mouse (its description names kmous)
bool MouseOn = false;        // reporting asked for; sent while full-screen mode is on
// xterm's button reporting (presses, releases and the wheel, no motion) in the SGR form.
const char MOUSE_ON[] = "\033[?1000h\033[?1006h";
const char MOUSE_OFF[] = "\033[?1006l\033[?1000l";

// Colours.
enum ColourMode { COLOURS_NONE, COLOURS_8, COLOURS_16 };
ColourMode Colours = COLOURS_NONE;
bool PairReady[257];
const short PC_TO_CURSES[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                               COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
const int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Pairs of styled cells, after the 256 of the PC attributes: (foreground << 32 | background) in
// the terminal's colour numbers to its pair; none are made once the terminal's pairs run out.
std::unordered_map<std::uint64_t, int> StylePairs;
int NextStylePair = 0;

// Emergency restore: prepared at start, written with one write() from any context.
char RestoreSeq[256];
std::size_t RestoreLen = 0;
volatile sig_atomic_t Restored = 1;
bool SizeUnknown = false;   // the terminal's size is asked again at the next paint

// ---- Locale: ncursesw encodes wide characters with the thread's LC_CTYPE; we always talk
// UTF-8 to the terminal without changing the program's own locale.
struct Utf8Scope {
    locale_t old = (locale_t)0;
    Utf8Scope() {
        if (Utf8) old = uselocale(Utf8);
    }
    ~Utf8Scope() {
        if (Utf8) uselocale(old);
    }
};

void OpenUtf8Locale() {
    if (Utf8) return;
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        Utf8 = newlocale(LC_CTYPE_MASK, name, (locale_t)0);
        if (Utf8) return;
    }
}

// ---- Emergency restore (the fatal path of signals.cpp and failed assertions)

void EmergencyRestore() {
    if (Restored) return;
    Restored = 1;
    if (OutFd >= 0) (void)!write(OutFd, RestoreSeq, RestoreLen);
    if (HaveShellModes && InFd >= 0) tcsetattr(InFd, TCSANOW, &ShellModes);
}

void PutStr(int fd, const char* s) { (void)!write(fd, s, std::strlen(s)); }

// ---- Terminal description

// A capability written without tputs: its padding ("$<50>", "$<5*/>") is left out, since the
// terminal would show it as text.
std::string Cap(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == (char*)-1) return {};
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

const char* KeyCap(const char* name) {
    char* s = tigetstr(name);
    return (s == nullptr || s == (char*)-1) ? nullptr : s;
}

void PrepareRestore() {
    std::string seq = Cap("sgr0");
    if (seq.empty()) seq = "\033[0m";
    seq += StyleReset;
    std::string cnorm = Cap("cnorm");
    seq += cnorm.empty() ? "\033[?25h" : cnorm;
    if (HasMouse) seq += MOUSE_OFF;
    seq += Cap("rmcup");
    seq.resize(std::min(seq.size(), sizeof RestoreSeq));
    std::memcpy(RestoreSeq, seq.data(), seq.size());
    RestoreLen = seq.size();
    Restored = 0;
}

void SetupColours() {
    Colours = COLOURS_NONE;
    std::fill(std::begin(PairReady), std::end(PairReady), false);
    if (!has_colors() || start_color() == ERR) return;
    if (COLORS >= 16 && COLOR_PAIRS >= 257) Colours = COLOURS_16;
    else if (COLORS >= 8 && COLOR_PAIRS >= 64) Colours = COLOURS_8;
    StylePairs.clear();
    NextStylePair = Colours == COLOURS_16 ? 257 : 0;
}

// The terminal's number of a style colour (xterm palette or direct): itself where the terminal
// has it, else the nearest it has. Direct-colour terminals take palette colours above 7 as RGB.
int TermColour(std::int32_t c) {
    if (COLORS >= 0x1000000) return (c & VID_RGB) || c >= 8 ? int(VidColorRgb(c)) : c;
    return VidNearestColor(c, COLORS >= 256 ? 256 : 16);
}

// The ncurses rendition of a styled cell: its colours (the attribute's where the style has
// none) in a pair of their own, and its effects. False when no pair is left for it; the cell's
// attribute, the nearest PC colours, is drawn instead.
bool StyleToCurses(const VidStyle& style, unsigned char attr, attr_t* attrs, short* pair) {
    if (Colours != COLOURS_16) return false;
    const int pcFg = attr & 0x0F, pcBg = attr >> 4;
    const int fg = TermColour(style.fg != VID_COLOR_NONE ? style.fg : PC_TO_ANSI[pcFg & 7] + (pcFg & 8));
    const int bg = TermColour(style.bg != VID_COLOR_NONE ? style.bg : PC_TO_ANSI[pcBg & 7] + (pcBg & 8));
    const std::uint64_t key = std::uint64_t(std::uint32_t(fg)) << 32 | std::uint32_t(bg);
    auto it = StylePairs.find(key);
    if (it == StylePairs.end()) {
        if (NextStylePair == 0 || NextStylePair >= std::min(COLOR_PAIRS, 32767) ||
            init_extended_pair(NextStylePair, fg, bg) == ERR)
            return false;
        it = StylePairs.emplace(key, NextStylePair++).first;
    }
    *pair = short(it->second);
    *attrs = A_NORMAL;
    if (style.flags & VID_BOLD) *attrs |= A_BOLD;
    if (style.flags & VID_DIM) *attrs |= A_DIM;
    if (style.flags & VID_ITALIC) *attrs |= A_ITALIC;
    if (style.flags & VID_UNDERLINE) *attrs |= A_UNDERLINE;
    if (style.flags & VID_BLINK) *attrs |= A_BLINK;
    if (style.flags & VID_REVERSE) *attrs |= A_REVERSE;
    return true;
}

// The ncurses rendition of a PC attribute byte.
void AttrToCurses(unsigned char attr, attr_t* attrs, short* pair) {
    int fg = attr & 0x0F, bg = attr >> 4;
    *attrs = A_NORMAL;
    *pair = 0;
    switch (Colours) {
        case COLOURS_16: {
            int p = attr + 1;
            if (!PairReady[p]) {
                init_pair(short(p), short(PC_TO_CURSES[fg & 7] + (fg & 8)),
                          short(PC_TO_CURSES[bg & 7] + (bg & 8)));
                PairReady[p] = true;
            }
            *pair = short(p);
            break;
        }
        case COLOURS_8: {
            // Bright foreground as bold; bright background is lost. Black on black takes the
            // terminal's default pair 0, the only one left over.
            int p = PC_TO_CURSES[fg & 7] * 8 + PC_TO_CURSES[bg & 7];
            if (p != 0 && !PairReady[p]) {
                init_pair(short(p), PC_TO_CURSES[fg & 7], PC_TO_CURSES[bg & 7]);
                PairReady[p] = true;
            }
            *pair = short(p);
            if (fg & 8) *attrs |= A_BOLD;
            break;
        }
        case COLOURS_NONE:
            if (bg != 0) *attrs |= A_REVERSE;
            if (fg & 8) *attrs |= A_BOLD;
            break;
    }
}

// DECSCUSR style of a cursor record: a block when it starts in the upper half of the cell.
int CursorStyle(const VidCursorInfo& c) {
    int startPct = c.start < 0 ? -c.start : c.start * 100 / 16;
    return startPct <= 50 ? 1 : 3;   // blinking block, blinking underline (as a PC cursor)
}

void PaintCursor() {
    bool visible = Scr.cursor.attr != -1;
    wmove(stdscr, int(Scr.curRow), int(Scr.curCol));
    int want = visible ? 1 : 0;
    if (want != ShownVisibility) {
        curs_set(want);
        ShownVisibility = want;
    }
}

// Sends the cursor style after ncurses has flushed its own output.
void PaintCursorStyle() {
    if (Scr.cursor.attr == -1 || StyleSeq.empty()) return;
    int style = CursorStyle(Scr.cursor);
    if (style == ShownStyle) return;
    char* seq = tiparm(StyleSeq.c_str(), style);
    if (seq) PutStr(OutFd, seq);
    ShownStyle = style;
}

int PaintedLines = -1, PaintedCols = -1;   // the terminal's size at the last paint

// One pass of painting the changed cells; true when the terminal's size changed under it.
bool PaintPass() {
    if (LINES != PaintedLines || COLS != PaintedCols) {
        if (PaintedLines >= 0) RepaintAll = true;
        PaintedLines = LINES;
        PaintedCols = COLS;
    }
    if (Painted.size() != Scr.cells.size()) {
        Painted.assign(Scr.cells.size(), 0);
        RepaintAll = true;
    }
    // A row with any change is given to ncurses whole, so a wide character and its right half
    // always go together; ncurses itself sends only what differs.
    for (unsigned r = 0; r < Scr.rows; ++r) {
        const Cell* row = Scr.cells.data() + std::size_t(r) * Scr.cols;
        Cell* done = Painted.data() + std::size_t(r) * Scr.cols;
        if (!RepaintAll && std::equal(row, row + Scr.cols, done)) continue;
        std::copy(row, row + Scr.cols, done);
        for (unsigned c = 0; c < Scr.cols; ++c) {
            Cell cell = row[c];
            attr_t attrs;
            short pair;
            const VidStyle* style = CellVidStyle(cell);
            if (!style || !StyleToCurses(*style, CellAttr(cell), &attrs, &pair))
                AttrToCurses(CellAttr(cell), &attrs, &pair);
            wchar_t glyph[CCHARW_MAX + 1] = {L' ', 0};
            bool wide = (cell & CELL_WIDE) && c + 1 < Scr.cols && (row[c + 1] & CELL_RIGHT);
            if (!(cell & CELL_RIGHT) && (!(cell & CELL_WIDE) || wide)) {
                char32_t chars[8];
                unsigned n = std::min<unsigned>(CellChars(cell, chars), CCHARW_MAX);
                for (unsigned k = 0; k < n; ++k) glyph[k] = wchar_t(chars[k] ? chars[k] : U' ');
                glyph[n ? n : 1] = 0;
            }
            if (!Utf8 && glyph[0] >= 0x80) glyph[0] = L'?', glyph[1] = 0;   // no UTF-8 at all: stay safe
            cchar_t cc;
            setcchar(&cc, glyph, attrs, pair, nullptr);
            mvwadd_wch(stdscr, int(r), int(c), &cc);   // the last cell reports ERR but is set
            if (wide) ++c;
        }
    }
    if (RepaintAll) clearok(curscr, TRUE);
    RepaintAll = false;
    PaintCursor();
    wnoutrefresh(stdscr);
    doupdate();
    PaintCursorStyle();
    return LINES != PaintedLines || COLS != PaintedCols;
}

// After a resize signal: ncurses takes the terminal's new size and everything is painted again.
void CheckSize() {
    if (!SigTakeResize() && !SizeUnknown) return;
    SizeUnknown = false;
    struct winsize ws;
    if (ioctl(OutFd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row != LINES || ws.ws_col != COLS) resizeterm(ws.ws_row, ws.ws_col);
    RepaintAll = true;
}

// A terminal below the least size shows only what it needs, centred; the cells come back whole
// once it is large enough.
bool PaintNotice() {
    if (LINES >= int(MIN_ROWS) && COLS >= int(MIN_COLS)) return false;
    char need[64], have[64];
    std::snprintf(need, sizeof need, "YEW needs at least %u x %u", MIN_COLS, MIN_ROWS);
    std::snprintf(have, sizeof have, "(this terminal is %d x %d)", COLS, LINES);
    werase(stdscr);
    int row = std::max(LINES / 2 - 1, 0);
    for (const char* text : {need, have}) {
        int len = int(std::strlen(text));
        if (row < LINES) mvwaddnstr(stdscr, row++, std::max((COLS - len) / 2, 0), text, COLS);
    }
    clearok(curscr, TRUE);
    if (ShownVisibility != 0) {
        curs_set(0);
        ShownVisibility = 0;
    }
    wnoutrefresh(stdscr);
    doupdate();
    RepaintAll = true;
    return true;
}

void LeaveScreen();
int Resume();

// The cells keep their size until the program takes the terminal's new one (VIDRESIZE); until
// then they are painted from the top left, cut where the terminal is smaller.
void Paint() {
    if (!Active || Suspended) return;
    if (SigTakeContinued()) {   // continued after a stop it did not make: full screen again
        SizeUnknown = true;
        {
            Utf8Scope utf8;
            endwin();
        }
        Suspended = true;
        Resume();
        return;
    }
    Utf8Scope utf8;
    CheckSize();
    if (PaintNotice()) return;
    if (PaintPass()) {
        RepaintAll = true;
        PaintPass();
    }
}

// Leaves full-screen mode and puts the cursor back to the terminal's own style.
void LeaveScreen() {
    Utf8Scope utf8;
    if (HasMouse && MouseOn) PutStr(OutFd, MOUSE_OFF);
    curs_set(1);
    endwin();
    if (!StyleReset.empty()) PutStr(OutFd, StyleReset.c_str());
    ShownVisibility = -1;
    ShownStyle = -1;
}

// After the session with leave 1: the last screen as UTF-8 text with colours, on the normal screen.
void PrintLastScreen() {
    std::string out;
    for (unsigned r = 0; r < Scr.rows; ++r) {
        int last = -1;
        for (unsigned c = 0; c < Scr.cols; ++c) {
            Cell cell = Scr.cells[std::size_t(r) * Scr.cols + c];
            int attr = CellAttr(cell);
            if (attr != last) {
                int fg = attr & 0x0F, bg = attr >> 4;
                std::string sgr = "\033[0";
                if (Colours == COLOURS_16 || Colours == COLOURS_NONE) {
                    sgr += ";" + std::to_string((fg & 8 ? 90 : 30) + PC_TO_ANSI[fg & 7]);
                    sgr += ";" + std::to_string((bg & 8 ? 100 : 40) + PC_TO_ANSI[bg & 7]);
                } else {
                    if (fg & 8) sgr += ";1";
                    sgr += ";" + std::to_string(30 + PC_TO_ANSI[fg & 7]);
                    sgr += ";" + std::to_string(40 + PC_TO_ANSI[bg & 7]);
                }
                out += sgr + "m";
                last = attr;
            }
            bool lone = (cell & CELL_WIDE) &&
                        (c + 1 == Scr.cols || !(Scr.cells[std::size_t(r) * Scr.cols + c + 1] & CELL_RIGHT));
            if ((cell & CELL_RIGHT) && c > 0 && (Scr.cells[std::size_t(r) * Scr.cols + c - 1] & CELL_WIDE))
                continue;
            std::size_t before = out.size();
            if (!lone) CellAppendUtf8(cell, out);
            if (out.size() == before) out += ' ';
        }
        out += "\033[0m\r\n";
    }
    for (std::size_t done = 0; done < out.size();) {
        ssize_t n = write(OutFd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
}

void CloseTerminal() {
    if (Term) {
        delscreen(Term);
        Term = nullptr;
    }
    if (TtyFile) {
        std::fclose(TtyFile);
        TtyFile = nullptr;
    }
    InFd = OutFd = -1;
}

// ---- Back-end operations

std::string TooSmall;   // why the session could not start, for the line printed on leaving

// One plain line on the standard error stream saying why full-screen mode cannot start.
void StartupLine(const std::string& why) {
    std::string line = std::string(program_invocation_short_name) + ": " + why + "\n";
    PutStr(STDERR_FILENO, line.c_str());
}

int Attach() {
    FILE* in = stdin;
    FILE* out = stdout;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        TtyFile = std::fopen("/dev/tty", "r+e");
        if (!TtyFile) return VID_ERROR_TERMINAL;
        in = out = TtyFile;
    }
    InFd = fileno(in);
    OutFd = fileno(out);
    HaveShellModes = tcgetattr(InFd, &ShellModes) == 0;
    OpenUtf8Locale();
    SigInstall();   // before ncurses, which then keeps its own handlers out
    {
        Utf8Scope utf8;
        const char* type = getenv("TERM");
        if (!type || !*type) type = "xterm";
        Term = newterm(type, out, in);
        if (!Term) {
            SigRemove();
            CloseTerminal();
            StartupLine(std::string("the terminal type \"") + type + "\" is not known");
            return VID_ERROR_TERMINAL;
        }
        set_term(Term);
        if (Cap("cup").empty()) {   // a terminal that cannot place the cursor (TERM=dumb)
            endwin();
            SigRemove();
            CloseTerminal();
            StartupLine(std::string("this terminal (TERM=") + type + ") cannot address the cursor");
            return VID_ERROR_TERMINAL;
        }
        raw();
        noecho();
        nonl();
        intrflush(stdscr, FALSE);
        keypad(stdscr, FALSE);
        scrollok(stdscr, FALSE);
        leaveok(stdscr, FALSE);
        SetupColours();
        StyleSeq = Cap("Ss");
        StyleReset = Cap("Se");
        ClearSeq = Cap("clear");
        HasAltScreen = !Cap("smcup").empty() && !Cap("rmcup").empty();
        HasMouse = !Cap("kmous").empty();
        KeyMapLoadTerminfo(KeyCap);
    }
    PrepareRestore();
    Active = true;
    Suspended = false;
    ShownVisibility = ShownStyle = -1;
    unsigned cols = unsigned(COLS), rows = unsigned(LINES);
    if (Scr.cols != cols || Scr.rows != rows || Scr.cells.empty()) Scr.Resize(cols, rows, BLANK_CELL);
    Painted.clear();
    RepaintAll = true;
    return 0;
}

int GetMode(VidMode* mode) {
    if (!Active) return VID_ERROR_TERMINAL;
    if (Scr.cols < MIN_COLS || Scr.rows < MIN_ROWS) {
        char text[96];
        std::snprintf(text, sizeof text, "this terminal is %u x %u; YEW needs at least %u x %u", Scr.cols,
                      Scr.rows, MIN_COLS, MIN_ROWS);
        TooSmall = text;   // said once the screen is left
        return VID_ERROR_MODE;
    }
    mode->cols = std::uint16_t(std::min(Scr.cols, 0xFFFFu));
    mode->rows = std::uint16_t(std::min(Scr.rows, 0xFFFFu));
    return 0;
}

int GetBuf(Cell** buf, unsigned* length) {
    if (!Active) return VID_ERROR_TERMINAL;
    *buf = Scr.cells.data();
    *length = unsigned(Scr.cells.size() * CELL_SIZE);
    return 0;
}

// The full screen goes away with the alternate screen, so nothing is painted on the way out:
// the last screen is printed on the normal screen when the caller leaves it, or, on a terminal
// without an alternate screen, stays where it is (leave 1) or is cleared (leave 0).
void Detach(int leave) {
    if (!Active) return;
    if (!Suspended) {
        if (!HasAltScreen) Paint();
        LeaveScreen();
    }
    if (HasAltScreen && leave) PrintLastScreen();
    if (!HasAltScreen && !leave && !ClearSeq.empty() && TooSmall.empty()) PutStr(OutFd, ClearSeq.c_str());
    Active = false;
    Suspended = false;
    MouseOn = false;   // the next session asks again
    Restored = 1;
    {
        Utf8Scope utf8;
        CloseTerminal();
    }
    SigRemove();
    if (!TooSmall.empty()) {
        StartupLine(TooSmall);
        TooSmall.clear();
    }
}

int Suspend() {
    if (!Active || Suspended) return 0;
    Paint();
    LeaveScreen();
    Suspended = true;
    Restored = 1;   // the terminal is in its normal state now
    return 0;
}

int Resume() {
    if (!Active || !Suspended) return 0;
    Suspended = false;
    {
        Utf8Scope utf8;
        reset_prog_mode();
        raw();
        noecho();
        nonl();
    }
    Restored = 0;
    if (HasMouse && MouseOn) PutStr(OutFd, MOUSE_ON);
    RepaintAll = true;
    ShownVisibility = ShownStyle = -1;
    SizeUnknown = true;   // the size may have changed meanwhile
    Paint();
    return 0;
}

int NewSize(unsigned* cols, unsigned* rows) {
    if (!Active || Suspended) return 0;
    {
        Utf8Scope utf8;
        CheckSize();
    }
    if (COLS < int(MIN_COLS) || LINES < int(MIN_ROWS)) return 0;
    if (unsigned(COLS) == Scr.cols && unsigned(LINES) == Scr.rows) return 0;
    *cols = unsigned(COLS);
    *rows = unsigned(LINES);
    return 1;
}

int ResizeCells(unsigned cols, unsigned rows) {
    Scr.Resize(cols, rows, BLANK_CELL);
    RepaintAll = true;
    return 0;
}

void Flush() { Paint(); }

void Mouse(bool on) {
    if (!HasMouse || on == MouseOn) return;
    MouseOn = on;
    if (Active && !Suspended) PutStr(OutFd, on ? MOUSE_ON : MOUSE_OFF);
}

void Bell() {
    if (!Active || Suspended) {
        if (isatty(STDERR_FILENO)) PutStr(STDERR_FILENO, "\a");
        return;
    }
    Utf8Scope utf8;
    beep();
}

using Prims = CellPrimitives<Scr>;

const VidBackend Terminal = {
    .name = "terminal",
    .getMode = GetMode,
    .getBuf = GetBuf,
    .wrtNCell = Prims::WrtNCell,
    .wrtCharStrAtt = Prims::WrtCharStrAtt,
    .wrtCellStr = Prims::WrtCellStr,
    .readCellStr = Prims::ReadCellStr,
    .wrtNAttr = Prims::WrtNAttr,
    .getCurType = Prims::GetCurType,
    .setCurType = Prims::SetCurType,
    .getCurPos = Prims::GetCurPos,
    .setCurPos = Prims::SetCurPos,
    .scrollRectUp = Prims::ScrollUp,
    .scrollRectDown = Prims::ScrollDown,
    .attach = Attach,
    .detach = Detach,
    .flush = Flush,
    .bell = Bell,
    .emergencyRestore = EmergencyRestore,
    .suspend = Suspend,
    .resume = Resume,
    .newSize = NewSize,
    .resize = ResizeCells,
    .mouse = Mouse,
};

}   // namespace

const VidBackend* VidTerminalBackend() { return &Terminal; }

int TermInputFd() { return (Active && !Suspended) ? InFd : -1; }
