// Messages: the fatal report, the file manager's message row and error lines, centred text.
#include "common/messages.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "cons32/console_keys.h"
#include "cons32/console_tone.h"
#include "cons32/screenlayers.h"

namespace {

// The three kinds of error line: the key hint and which keys end it.
struct ErrorKind {
    const char* szHint;   // highlight string, right-justified to the last column
    bool fEnter;
    bool fEsc;
};

// The Enter symbol is code page 437's 17 196 217.
const ErrorKind kAsk = {"~\x11\xC4\xD9~ continue  ~ESC~ cancel", true, true};
const ErrorKind kWait = {" ~\x11\xC4\xD9~ continue", true, false};
const ErrorKind kNotify = {"~ESC~ cancel", true, true};

void Format(char* buf, const char* fmt, std::va_list ap) {
    if (std::vsnprintf(buf, MSG_BUF_LEN, fmt, ap) < 0) buf[0] = '\0';
}

// The error line on row, over the cells it saves from there.
void DrawErrorLine(int row, const ErrorKind& kind, const char* msg, std::vector<Cell>* saved) {
    const int width = VIDGETWIDTH();
    saved->assign(std::size_t(width), 0);
    unsigned len = unsigned(width) * sizeof(Cell);
    VIDREADCELLSTR(saved->data(), &len, row, 0);
    VIDCLEARLINE(row, COLOR_TOP_BOTTOM);
    VIDWRITESTRING("Error:", row, 0, COLOR_TOP_BOTTOM);
    // A long message (a file name, say) stays on its row; the hint is written over its end.
    if (width > 7) VIDWRITETEXT(msg, row, 7, COLOR_TOP_BOTTOM, width - 7);
    VIDWRITECSTRINGJUSTIFYRIGHT(kind.szHint, row, width - 1, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
}

void PutBack(int row, const std::vector<Cell>& saved) {
    VIDCLEARLINE(row, COLOR_TOP_BOTTOM);
    VIDWRTCELLSTR(saved.data(), unsigned(saved.size() * sizeof(Cell)), row, 0);
}

// Draws the error line, waits for an ending key and restores what it covered; the key that ended it.
int ErrorLine(const MsgArea* area, const ErrorKind& kind, const char* fmt, std::va_list ap) {
    char msg[MSG_BUF_LEN];
    Format(msg, fmt, ap);

    int row = area->iMsgRow + 1;
    const int below = VIDGETHEIGHT() - row;

    VidCursorInfo cursor{};
    VIDGETCURTYPE(&cursor);
    VIDCURSOROFF();

    std::vector<Cell> saved;
    DrawErrorLine(row, kind, msg, &saved);
    con_tone(50, 250);
    // A resize draws it again on the row as far from the bottom of the new layout.
    VidLayer layer(
        [&] {
            row = VIDGETHEIGHT() - below;
            DrawErrorLine(row, kind, msg, &saved);
            VIDCURSOROFF();
        },
        [&] { PutBack(row, saved); });

    int key;
    for (;;) {
        key = con_getkey();
        if (key & KEY_EXT) {   // an extended key: both bytes are refused
            beep();
            beep();
            continue;
        }
        if ((key == KEY_ENTER && kind.fEnter) || (key == KEY_ESC && kind.fEsc)) break;
        beep();
    }

    PutBack(row, saved);
    VIDSETCURTYPE(&cursor);
    return key;
}

}   // namespace

void report_fatal(const char* source, int line, const char* fmt, ...) {
    char msg[MSG_BUF_LEN];
    va_list ap;
    va_start(ap, fmt);
    Format(msg, fmt, ap);
    va_end(ap);
    ConEmergencyRestore();
    char module[256];
    ModuleName(source, module, sizeof module);
    std::fprintf(stderr, "\r\n%s - %d:\a\t%s\n", module, line, msg);
    std::fflush(stderr);
    std::exit(1);
}

void status_message_v(const MsgArea* area, const char* fmt, std::va_list ap) {
    char msg[MSG_BUF_LEN];
    Format(msg, fmt, ap);
    int width = VIDGETWIDTH();
    if (width > 15) VIDWRITETEXT(msg, area->iMsgRow, 0, COLOR_TOP_BOTTOM, width - 15);
    VIDCLEARLINE(area->iMsgRow + 1, COLOR_TOP_BOTTOM);
    if (area->ptMessage) *area->ptMessage = std::time(nullptr);
}

void status_message(const MsgArea* area, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    status_message_v(area, fmt, ap);
    va_end(ap);
}

int error_ask_v(const MsgArea* area, const char* fmt, std::va_list ap) {
    return ErrorLine(area, kAsk, fmt, ap) == KEY_ENTER ? 0 : 1;
}

void error_wait_v(const MsgArea* area, const char* fmt, std::va_list ap) { ErrorLine(area, kWait, fmt, ap); }

void error_notify_v(const MsgArea* area, const char* fmt, std::va_list ap) {
    ErrorLine(area, kNotify, fmt, ap);
}

int error_ask(const MsgArea* area, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int rc = error_ask_v(area, fmt, ap);
    va_end(ap);
    return rc;
}

void error_wait(const MsgArea* area, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    error_wait_v(area, fmt, ap);
    va_end(ap);
}

void error_notify(const MsgArea* area, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    error_notify_v(area, fmt, ap);
    va_end(ap);
}

void write_centered(const char* text, int row) {
    // Rounded down, so a text even one column too wide is refused rather than spilling over.
    int spare = VIDGETWIDTH() - int(std::strlen(text));
    int col = spare >= 0 ? spare / 2 : -1;
    YASSERT(col >= 0);
    VIDWRITESTRING(text, row, col, COLOR_DEFAULT);
}

void write_help_row(int row, const char* key1, const char* text1, const char* key2, const char* text2) {
    VIDWRITESTRING(key1, row, 2, COLOR_DEFAULT);
    VIDWRITESTRING(text1, row, 12, COLOR_DEFAULT);
    if (key2 == nullptr) return;
    VIDWRITESTRING(key2, row, 42, COLOR_DEFAULT);
    VIDWRITESTRING(text2, row, 52, COLOR_DEFAULT);
}

void show_on_normal_terminal(void (*print)()) {
    VIDSUSPEND();
    print();
    std::fputs("Press any key to continue...", stderr);
    std::fflush(stderr);
    (void)con_getkey();
    std::fputs("\n", stderr);
    VIDRESUME();
}
