// Direct text-video back-end: the primitives over a PC colour text memory and its BIOS state.
#include "cons32/cons32dos.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "cons32/yassert.h"

namespace {

// Sizes the BIOS data area can describe (a row count byte of 0 means 25 rows, so not 1 row).
constexpr unsigned MIN_SIZE = 2, MAX_COLS = 255, MAX_ROWS = 256;
constexpr Cell BLANK_CELL = MakeCell(0x20, 0x07);
constexpr unsigned VCSA_HEADER = 4;   // rows, columns, cursor column, cursor row
// A memory painted on a terminal is a PC text mode of 80 columns (as many rows as the terminal
// has), whatever the terminal's width: the system is laid out for 80 columns.
constexpr unsigned TEXT_MODE_COLS = 80;

DosScreen Wanted = DosScreen::Auto;
unsigned WantCols = 80, WantRows = 25;
DosScreen InUse = DosScreen::Image;

std::vector<Cell> Memory;
TextMemory Text;
int VcsaFd = -1;
std::string VcsaFile;                  // the console memory device chosen by the caller, if any
const VidBackend* Painter = nullptr;   // what the memory is copied to (the terminal back-end)
const VidBackend* Term = nullptr;      // the painter of the running session, when there is one
unsigned TermCols = 0, TermRows = 0;   // its screen size

// ---- Screen size, text position (from 1) and cursor shape, kept in the BIOS state.

void GetVideoConfig(unsigned* cols, unsigned* rows) {
    *cols = Text.bios.cols;
    *rows = Text.bios.rowsMinus1 == 0 ? 25u : Text.bios.rowsMinus1 + 1u;
}

// Text positions count from 1; the BIOS keeps them from 0.
void SetTextPosition(unsigned row, unsigned col) {
    Text.bios.curRow = std::uint8_t(row - 1);
    Text.bios.curCol = std::uint8_t(col - 1);
}

void GetTextPosition(unsigned* row, unsigned* col) {
    *row = Text.bios.curRow + 1u;
    *col = Text.bios.curCol + 1u;
}

void SetTextCursor(std::uint16_t shape) { Text.bios.curShape = shape; }
std::uint16_t GetTextCursor() { return Text.bios.curShape; }

// ---- Cell addressing: runs go on from row to row and stop at the end of the memory.

std::size_t Offset(unsigned row, unsigned col) { return std::size_t(row) * Text.bios.cols + col; }

// How many of count cells from (row, col) lie in the memory.
std::size_t Fit(unsigned row, unsigned col, std::size_t count) {
    std::size_t at = Offset(row, col);
    return at >= Text.count ? 0 : std::min(count, Text.count - at);
}

// The memory keeps a byte a cell: a character code page 437 has not is shown as '?'.
Cell ByteCell(Cell c) { return MakeCell(CellCp437(c), CellAttr(c)); }

void CheckStarted() { YASSERT_TEXT(VIDISSTARTED() == 1, "VidStarted == 1"); }

// ---- The primitives.

int GetMode(VidMode* mode) {
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    mode->cols = std::uint16_t(cols);
    mode->rows = std::uint16_t(rows);
    return 0;
}

int GetBuf(Cell** buf, unsigned* length) {
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    *buf = Text.cells;
    *length = cols * rows * CELL_SIZE;
    return 0;
}

int WrtNCell(const Cell* cell, unsigned count, unsigned row, unsigned col) {
    CheckStarted();
    std::fill_n(Text.cells + Offset(row, col), Fit(row, col, count), ByteCell(*cell));
    return 0;
}

int WrtCharStrAtt(const char* chars, unsigned count, unsigned row, unsigned col, const unsigned char* attr) {
    CheckStarted();
    Cell* dst = Text.cells + Offset(row, col);
    for (std::size_t i = 0, n = Fit(row, col, count); i < n; i++)
        dst[i] = MakeCell((unsigned char)chars[i], *attr);
    return 0;
}

int WrtCellStr(const Cell* cells, unsigned length, unsigned row, unsigned col) {
    CheckStarted();
    Cell* dst = Text.cells + Offset(row, col);
    for (std::size_t i = 0, n = Fit(row, col, length / CELL_SIZE); i < n; i++) dst[i] = ByteCell(cells[i]);
    return 0;
}

// The length is left as it was, also when the run passes the end of the memory.
int ReadCellStr(Cell* cells, unsigned* length, unsigned row, unsigned col) {
    std::copy_n(Text.cells + Offset(row, col), Fit(row, col, *length / CELL_SIZE), cells);
    return 0;
}

int WrtNAttr(const unsigned char* attr, unsigned count, unsigned row, unsigned col) {
    CheckStarted();
    Cell* dst = Text.cells + Offset(row, col);
    for (std::size_t i = 0, n = Fit(row, col, count); i < n; i++) dst[i] = CellWithAttr(dst[i], *attr);
    return 0;
}

int SetCurPos(unsigned row, unsigned col) {
    SetTextPosition(row + 1, col + 1);
    return 0;
}

int GetCurPos(unsigned* row, unsigned* col) {
    unsigned r, c;
    GetTextPosition(&r, &c);
    *row = r - 1;
    *col = c - 1;
    return 0;
}

// The width is not set: the shape word has no such thing.
int GetCurType(VidCursorInfo* info) {
    std::uint16_t v = GetTextCursor();
    info->start = std::int16_t(v >> 8);
    info->end = std::int16_t(v & 0xFF);
    info->attr = (v == 0 || v == CURSOR_SHAPE_HIDDEN) ? -1 : 0;
    return 0;
}

// A negative start is a percentage (the underline of CUR_NORMAL); a shape read back with
// GetCurType names its scan lines and is set again as it was, so a caller that hides the cursor
// and puts it back keeps its shape; any other shape is the block.
std::uint16_t ShapeWord(const VidCursorInfo& info) {
    if (info.attr == -1) return CURSOR_SHAPE_HIDDEN;
    if (info.start < 0) return CURSOR_SHAPE_UNDERLINE;
    if (info.end >= 0 && info.start <= 31 && info.end <= 31) return std::uint16_t(info.start << 8 | info.end);
    return CURSOR_SHAPE_BLOCK;
}

int SetCurType(const VidCursorInfo* info) {
    SetTextCursor(ShapeWord(*info));
    return 0;
}

// Rows are handled from the top down, so every source row is read before it is overwritten.
// The rectangle is kept inside the memory, whatever the caller asks.
int ScrollRectUp(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                 std::uint16_t lines, const Cell* fill) {
    CheckStarted();
    YASSERT_TEXT(VIDGETWIDTH() == 80, "VidWidth == 80");
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    if (left >= cols || top >= rows) return 0;
    const unsigned r_end = std::min<unsigned>(bot, rows - 1), c_end = std::min<unsigned>(right, cols - 1);
    const unsigned width = c_end >= left ? c_end - left + 1 : 0;
    for (unsigned r = top; r <= r_end; r++) {
        unsigned s = r + lines;
        Cell* dst = Text.cells + Offset(r, left);
        if (s > r_end) std::fill_n(dst, width, *fill);
        else std::copy_n(Text.cells + Offset(s, left), width, dst);
    }
    return 0;
}

// Rows are handled from the bottom up; the loop ends after the top row, also when that is row 0.
int ScrollRectDown(std::uint16_t top, std::uint16_t left, std::uint16_t bot, std::uint16_t right,
                   std::uint16_t lines, const Cell* fill) {
    CheckStarted();
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    if (left >= cols || top >= rows) return 0;
    const int r_end = int(std::min<unsigned>(bot, rows - 1));
    const unsigned c_end = std::min<unsigned>(right, cols - 1);
    const unsigned width = c_end >= left ? c_end - left + 1 : 0;
    for (int r = r_end; r >= int(top); r--) {
        Cell* dst = Text.cells + Offset(unsigned(r), left);
        if (r < int(top) + int(lines)) std::fill_n(dst, width, *fill);
        else std::copy_n(Text.cells + Offset(unsigned(r - lines), left), width, dst);
    }
    return 0;
}

// Sideways scrolls have no effect here; the portable layer has no use for them.

// ---- Where the memory lives.

void MakeMemory(unsigned cols, unsigned rows) {
    cols = std::clamp(cols, MIN_SIZE, MAX_COLS);
    rows = std::clamp(rows, MIN_SIZE, MAX_ROWS);
    Memory.assign(std::size_t(cols) * rows, BLANK_CELL);
    Text.cells = Memory.data();
    Text.count = Memory.size();
    Text.bios = BiosState{};
    Text.bios.cols = std::uint16_t(cols);
    Text.bios.rowsMinus1 = std::uint8_t(rows - 1);
}

// The console's own text memory device when the program runs on a Linux virtual console.
std::string VcsaPath() {
    if (!VcsaFile.empty()) return VcsaFile;
    for (int fd : {STDOUT_FILENO, STDIN_FILENO, STDERR_FILENO}) {
        const char* tty = ttyname(fd);
        unsigned n;
        char rest;
        if (tty && std::sscanf(tty, "/dev/tty%u%c", &n, &rest) == 1 && n >= 1)
            return "/dev/vcsa" + std::to_string(n);
    }
    return {};
}

// Opens the virtual console's memory and takes its size, cells and cursor.
int OpenVcsa() {
    std::string path = VcsaPath();
    if (path.empty()) return VID_ERROR_TERMINAL;
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return VID_ERROR_TERMINAL;
    unsigned char head[VCSA_HEADER];
    if (pread(fd, head, sizeof head, 0) != ssize_t(sizeof head) || head[0] == 0 || head[1] == 0) {
        close(fd);
        return VID_ERROR_TERMINAL;
    }
    MakeMemory(head[1], head[0]);
    std::vector<unsigned char> bytes(Text.count * 2);
    ssize_t got = pread(fd, bytes.data(), bytes.size(), VCSA_HEADER);
    for (std::size_t i = 0; got > 0 && i < std::size_t(got) / 2; i++)
        Text.cells[i] = MakeCell(bytes[2 * i], bytes[2 * i + 1]);
    Text.bios.curCol = head[2];
    Text.bios.curRow = head[3];
    VcsaFd = fd;
    return 0;
}

// Writes the memory and the cursor position to the virtual console.
void PaintVcsa() {
    std::vector<unsigned char> bytes(Text.count * 2);
    for (std::size_t i = 0; i < Text.count; i++) {
        bytes[2 * i] = CellCp437(Text.cells[i]);
        bytes[2 * i + 1] = CellAttr(Text.cells[i]);
    }
    if (pwrite(VcsaFd, bytes.data(), bytes.size(), VCSA_HEADER) < 0) return;
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    unsigned char head[VCSA_HEADER] = {std::uint8_t(rows), std::uint8_t(cols), Text.bios.curCol,
                                       Text.bios.curRow};
    (void)!pwrite(VcsaFd, head, sizeof head, 0);
}

// The terminal back-end's cursor record for a shape word.
VidCursorInfo CursorRecord(std::uint16_t shape) {
    if (shape == 0 || shape == CURSOR_SHAPE_HIDDEN) return {-90, -100, 1, -1};
    if ((shape >> 8) >= 4) return {-90, -100, 1, 0};   // starts low in the cell: an underline
    return {0, -100, 1, 0};
}

// Attaches the terminal back-end. With take set the memory becomes an image of the terminal's
// size holding its cells and cursor; otherwise the memory stays as it is (the console's own).
int OpenTerminal(bool take) {
    const VidBackend* term = Painter ? Painter : VidTerminalBackend();
    if (term->attach) {
        if (int rc = term->attach()) return rc;
    }
    VidMode mode;
    Cell* buf = nullptr;
    unsigned len = 0;
    int rc = term->getMode(&mode);
    if (rc == 0) rc = term->getBuf(&buf, &len);
    if (rc != 0) {
        if (term->detach) term->detach(0);
        return rc;
    }
    Term = term;
    TermCols = mode.cols;
    TermRows = mode.rows;
    if (!take) return 0;
    MakeMemory(TEXT_MODE_COLS, mode.rows);
    const unsigned width = std::min<unsigned>(TEXT_MODE_COLS, mode.cols);
    for (unsigned r = 0; r < std::min<unsigned>(mode.rows, MAX_ROWS); r++) {
        unsigned bytes = unsigned(width * CELL_SIZE);
        term->readCellStr(Text.cells + Offset(r, 0), &bytes, r, 0);
    }
    unsigned row = 0, col = 0;
    term->getCurPos(&row, &col);
    Text.bios.curRow = std::uint8_t(row);
    Text.bios.curCol = std::uint8_t(std::min(col, TEXT_MODE_COLS - 1));
    VidCursorInfo cur{};
    term->getCurType(&cur);
    Text.bios.curShape = ShapeWord(cur);
    return 0;
}

// Copies the memory image and the cursor to the terminal, which paints what changed.
// Row by row, so a painter of another size shows each row where it belongs.
void PaintTerminal() {
    unsigned cols, rows;
    GetVideoConfig(&cols, &rows);
    const unsigned width = std::min(cols, TermCols);
    for (unsigned r = 0; r < std::min(rows, TermRows); r++)
        if (Fit(r, 0, width) == width) Term->wrtCellStr(Text.cells + Offset(r, 0), width * CELL_SIZE, r, 0);
    VidCursorInfo cur = CursorRecord(Text.bios.curShape);
    Term->setCurType(&cur);
    Term->setCurPos(std::min<unsigned>(Text.bios.curRow, TermRows - 1),
                    std::min<unsigned>(Text.bios.curCol, TermCols - 1));
    if (Term->flush) Term->flush();
}

int Attach() {
    Term = nullptr;
    DosScreen where = Wanted;
    if (where == DosScreen::Auto) {
        where = OpenVcsa() == 0 ? DosScreen::Vcsa : DosScreen::Terminal;
        if (where == DosScreen::Vcsa && Text.bios.cols != TEXT_MODE_COLS) {
            // A console in another text mode than 80 columns: painted as a terminal instead.
            close(VcsaFd);
            VcsaFd = -1;
            where = DosScreen::Terminal;
        }
    } else if (where == DosScreen::Vcsa) {
        if (int rc = OpenVcsa()) return rc;
    }
    switch (where) {
        case DosScreen::Image:
            // A new session of the same size finds the memory as the last one left it, as on a PC.
            if (Memory.empty() || InUse != DosScreen::Image || Text.bios.cols != WantCols ||
                Text.bios.rowsMinus1 + 1u != WantRows)
                MakeMemory(WantCols, WantRows);
            break;
        case DosScreen::Terminal:
            if (int rc = OpenTerminal(true)) return rc;
            break;
        default:
            // On the console the memory is the screen; the keyboard and the terminal modes still go
            // through the terminal back-end, which is kept showing the same cells.
            if (int rc = OpenTerminal(false)) {
                close(VcsaFd);
                VcsaFd = -1;
                return rc;
            }
            break;
    }
    InUse = where;
    return 0;
}

void Flush() {
    if (VcsaFd >= 0) PaintVcsa();
    if (Term) PaintTerminal();
}

void Detach(int leave) {
    if (leave && VcsaFd >= 0) {
        // The screen stays: the shell goes on below it, on the console's last row.
        Text.bios.curRow = std::uint8_t(Text.bios.rowsMinus1);
        Text.bios.curCol = 0;
    }
    Flush();
    if (Term && Term->detach) Term->detach(leave);
    Term = nullptr;
    // Leaving the terminal may clear it (a console has no alternate screen): the console's memory
    // is the screen just restored or left, so it is written again.
    if (VcsaFd >= 0) PaintVcsa();
    if (VcsaFd >= 0) close(VcsaFd);
    VcsaFd = -1;
}

void Bell() {
    if (Term && Term->bell) Term->bell();
}

void EmergencyRestore() {
    if (Term && Term->emergencyRestore) Term->emergencyRestore();
}

int Suspend() { return Term && Term->suspend ? Term->suspend() : 0; }

// Back from a child program that used the screen: show the whole memory again.
int Resume() {
    int rc = Term && Term->resume ? Term->resume() : 0;
    Flush();
    return rc;
}

// The painter's display has another size: the memory follows it, an 80-column text mode with
// its rows on a terminal, the console's own size on a console.
int NewSize(unsigned* cols, unsigned* rows) {
    unsigned termCols = 0, termRows = 0;
    if (!Term || !Term->newSize || !Term->newSize(&termCols, &termRows)) return 0;
    *cols = VcsaFd >= 0 ? termCols : TEXT_MODE_COLS;
    *rows = termRows;
    return 1;
}

// The painter takes its new size, and the memory is made again for it, all blank (the cursor's
// shape kept).
int Resize(unsigned cols, unsigned rows) {
    unsigned termCols = 0, termRows = 0;
    if (!Term || !Term->newSize || !Term->resize || !Term->newSize(&termCols, &termRows)) return 1;
    if (int rc = Term->resize(termCols, termRows)) return rc;
    TermCols = termCols;
    TermRows = termRows;
    const std::uint16_t shape = Text.bios.curShape;
    MakeMemory(cols, rows);
    Text.bios.curShape = shape;
    return 0;
}

void Mouse(bool on) {
    if (Term && Term->mouse) Term->mouse(on);
}

const VidBackend DosBackend = {
    .name = "cons32dos",
    .getMode = GetMode,
    .getBuf = GetBuf,
    .wrtNCell = WrtNCell,
    .wrtCharStrAtt = WrtCharStrAtt,
    .wrtCellStr = WrtCellStr,
    .readCellStr = ReadCellStr,
    .wrtNAttr = WrtNAttr,
    .getCurType = GetCurType,
    .setCurType = SetCurType,
    .getCurPos = GetCurPos,
    .setCurPos = SetCurPos,
    .scrollRectUp = ScrollRectUp,
    .scrollRectDown = ScrollRectDown,
    .attach = Attach,
    .detach = Detach,
    .flush = Flush,
    .bell = Bell,
    .emergencyRestore = EmergencyRestore,
    .suspend = Suspend,
    .resume = Resume,
    .cp437Only = true,
    .newSize = NewSize,
    .resize = Resize,
    .mouse = Mouse,
};

}   // namespace

void DosSelectScreen(DosScreen where, unsigned cols, unsigned rows, const char* vcsa) {
    Wanted = where;
    VcsaFile = vcsa ? vcsa : "";
    WantCols = std::clamp(cols, MIN_SIZE, MAX_COLS);
    WantRows = std::clamp(rows, MIN_SIZE, MAX_ROWS);
    Memory.clear();   // the next session starts on a fresh memory
}

void DosSetPainter(const VidBackend* painter) { Painter = painter; }

const VidBackend* VidDosBackend() { return &DosBackend; }
TextMemory* DosTextMemory() { return &Text; }
DosScreen DosScreenInUse() { return InUse; }
