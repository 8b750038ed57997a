// The viewer's top line (title, position, time, name) and bottom line (banner, messages, prompts).
#include "lister/viewstatus.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/hist.h"
#include "common/lineinput.h"
#include "common/numfmt.h"
#include "common/settings.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "lister/filter.h"
#include "lister/liveview.h"
#include "lister/writefcn.h"
#include "cons32/console_keys.h"

namespace {

// Column where each top-line field starts: the line number, the sideways offset (five columns,
// "+%4d" or blanks), the line count or percentage, the file time and the name.
constexpr int COL_LINE = 7, COL_LEFT = 15, COL_COUNT = 21, COL_TIME = 32, COL_NAME = 51;
constexpr int WRAPPED_WIDTH = 9;                        // "(wrapped)"
// Above this size in bytes, WritePosition divides both the position and the length by 100 before
// reckoning the percentage.
constexpr std::int64_t PERCENT_SCALE_FROM = 10000000;   // larger files reckon the percentage in hundreds

std::time_t RealNow() { return std::time(nullptr); }
// Message expiry reads the time through this pointer, so ViewSetClock can swap the clock without
// touching any caller.
std::time_t (*now_fn)() = RealNow;

int LastCol(const VIEW_INFO* fi) { return fi->port.Disp_Width - 1; }

// Reads the waiting key (both bytes of an extended one); true for ESC.
bool ReadEscape() { return con_getkey() == KEY_ESC; }

// Reading redraws the percentage, and looks for ESC, only when at least this many milliseconds
// have passed since its last update.
constexpr std::int64_t PROGRESS_MS = 100;   // a long scan shows its progress and looks for ESC this often

// Monotonic milliseconds, so a change of the wall clock cannot stall or hurry the progress
// updates.
std::int64_t NowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (std::int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The bottom line saved while "* Reading *" covers it.
class StatusReader final : public ReadObserver {
public:
    // Binding to a view forgets any saved bottom line and restarts the throttle and the spinner.
    void Bind(VIEW_INFO* fi) {
        fi_ = fi;
        shown_ = false;
        last_ms_ = 0;
        turn_ = 0;
    }

    // The first call saves up to STATUS_SAVE_MAX cells of the bottom line, puts up the notice and
    // returns false. Later calls update at most every PROGRESS_MS. Example: done 50 of total 200
    // shows "25%"; the 128-bit product keeps done*100 from overflowing. True only when stopping is
    // allowed and the waiting key is ESC.
    bool Reading(std::int64_t done, std::int64_t total, bool may_stop) override {
        if (!Active()) return false;
        const std::int64_t now = NowMs();
        if (!shown_) {
            width_ = std::min(fi_->port.Disp_Width, STATUS_SAVE_MAX);
            unsigned msglen = width_ * CELL_SIZE;
            VIDREADCELLSTR(cells_, &msglen, fi_->port.Status_Row, 0);
            YASSERT(msglen == width_ * CELL_SIZE);
            VIDWRITESTRINGEOL("* Reading *", fi_->port.Status_Row, 0, COLOR_TOP_BOTTOM, width_ - 1);
            shown_ = true;
            last_ms_ = now;
            return false;
        }
        if (now - last_ms_ < PROGRESS_MS) return false;
        last_ms_ = now;
        if (total > 0) {
            char msg[64];
            std::snprintf(msg, sizeof msg, "* Reading * %d%%%s", (int)((unsigned __int128)done * 100 / total),
                          may_stop ? "  ESC stops" : "");
            VIDWRITESTRINGEOL(msg, fi_->port.Status_Row, 0, COLOR_TOP_BOTTOM, width_ - 1);
        }
        if (!may_stop) {
            con_kbhit();   // lets the terminal show the progress
            return false;
        }
        // ReadEscape consumes the waiting key, so a key other than ESC pressed during the read is
        // used up here.
        return con_kbhit() != 0 && ReadEscape();
    }

    // Puts back the cells saved by the first Reading call; nothing happens if the notice never
    // went up.
    void Finish() override {
        if (!shown_) return;
        VIDWRTCELLSTR(cells_, width_ * CELL_SIZE, fi_->port.Status_Row, 0);
        shown_ = false;
    }

    // Each call advances the spinner one step through its four characters (turn_ & 3). It asks
    // about ESC only when `ask` is set.
    bool Piped(std::int64_t, bool ask) override {
        if (!Active()) return false;
        static const char spin[] = "/-\\|";
        char msg[64];
        std::snprintf(msg, sizeof msg, "* Reading from STDIN * (%c)", spin[turn_++ & 3]);
        VIDWRITESTRINGEOL(msg, fi_->port.Status_Row, 0, COLOR_TOP_BOTTOM, fi_->port.Disp_Width - 1);
        con_kbhit();   // lets the terminal show the spinner now and then
        return ask && con_kbhit() != 0 && ReadEscape();
    }

private:
    // Nothing is drawn in quick mode, before the screen is started or on a screen with no width.
    bool Active() const {
        return fi_ != nullptr && !fi_->port.quick_mode && VIDISSTARTED() && fi_->port.Disp_Width > 0;
    }

    VIEW_INFO* fi_ = nullptr;
    bool shown_ = false;
    int width_ = 0;
    int turn_ = 0;
    std::int64_t last_ms_ = 0;
    Cell cells_[STATUS_SAVE_MAX];
};

// The one shared reader; StatusLineReader rebinds it to each view.
StatusReader status_reader;

}   // namespace

// A null pointer brings back RealNow.
void ViewSetClock(std::time_t (*now)()) { now_fn = now ? now : RealNow; }
std::time_t ViewNow() { return now_fn(); }

// A filter's banner comes first, then the live banner, and VIEW_BANNER only when neither applies.
void WriteBanner(const VIEW_INFO* fi) {
    if (fi->port.quick_mode) return;
    if (fi->filter != nullptr) {
        VIDWRITETEXTEOL(FilterBanner(fi).c_str(), fi->port.Status_Row, 0, COLOR_TOP_BOTTOM, LastCol(fi));
        return;
    }
    const char* live = LiveBanner(fi);   // reading piped input, following
    VIDWRITESTRINGEOL(live ? live : VIEW_BANNER, fi->port.Status_Row, 0, COLOR_TOP_BOTTOM, LastCol(fi));
}

// The history is loaded before editing and written back only when the entry was accepted. Example:
// a 10-column prompt on an 80-column screen leaves 80-10-1 = 69 columns, capped at
// SEARCH_FIELD_WIDTH.
bool AskPattern(VIEW_INFO* fi, const char* prompt, const char* history, char* text) {
    HIST* hst = hist_create(SEARCH_STR_MAX, HIST_TEXT);
    YASSERT(hst != nullptr);
    settings_get_history(history, hst);
    const int col = Prompt(fi, prompt);
    const int width = std::min(fi->port.Disp_Width - col - 1, SEARCH_FIELD_WIDTH);
    const int rc =
        line_input(fi->port.Status_Row, col, text, width, SEARCH_STR_MAX, hst, LI_ADD_HISTORY, nullptr);
    if (rc == 0) settings_put_history(history, hst);
    hist_free(hst);
    WriteBanner(fi);
    return rc == 0;
}

void ShowMessage(VIEW_INFO* fi, const char* text) { ShowMessageF(fi, "%s", text); }

// Long texts are cut to 511 characters; `line` has room for them plus the four framing characters
// and the terminator. The message stays for two seconds; ViewLoop then puts the banner back.
void ShowMessageF(VIEW_INFO* fi, const char* fmt, ...) {
    if (fi->port.quick_mode) return;
    char text[512];
    std::va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    char line[sizeof text + 4];
    std::snprintf(line, sizeof line, "* %s *", text);
    VIDWRITESTRINGEOL(line, fi->port.Status_Row, 0, COLOR_TOP_BOTTOM, LastCol(fi));
    fi->port.msg_expiry = ViewNow() + 2;
}

// Its length is the column where input starts.
int Prompt(const VIEW_INFO* fi, const char* text) {
    VIDWRITESTRINGEOL(text, fi->port.Status_Row, 0, COLOR_TOP_BOTTOM, LastCol(fi));
    return (int)std::strlen(text);
}

void WriteTopLine(const VIEW_INFO* fi) {
    VIDWRITESTRINGEOL(VIEW_TITLE, 0, 0, COLOR_TOP_BOTTOM, LastCol(fi));
    const struct tm& t = fi->file.file_time;
    char when[40];
    // Two-digit year: years since 1900 would print as three digits from 2000 on.
    std::snprintf(when, sizeof when, "%02d-%02d-%02d %02d:%02d:%02d", t.tm_mon + 1, t.tm_mday,
                  t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec);
    VIDWRITESTRING(when, 0, COL_TIME, COLOR_TOP_BOTTOM);
    const bool wrapped = fi->opts.wrap;
    // With wrapping on, ten columns are kept free for "(wrapped)" and a gap before it. Example: on
    // an 80-column screen the name gets 29 columns, or 19 with wrapping.
    int room = fi->port.Disp_Width - COL_NAME - (wrapped ? 10 : 0);
    if (room > 0) VIDWRITETEXT(fi->file.name, 0, COL_NAME, COLOR_TOP_BOTTOM, room);
    if (wrapped) VIDWRITESTRING("(wrapped)", 0, fi->port.Disp_Width - WRAPPED_WIDTH, COLOR_TOP_BOTTOM);
}

void WritePosition(const VIEW_INFO* fi, std::int64_t blk_num, std::int64_t offset) {
    char buf[32];
    // The byte layouts may show a place whose line is not known yet: its field stays blank.
    if (fi->port.l_top_start < 0) std::snprintf(buf, sizeof buf, "        ");
    else num_fmt8(buf, fi->file.l_len == 0 ? 0 : (std::uint64_t)fi->port.l_top_start + 1);
    VIDWRITESTRING(buf, 0, COL_LINE, COLOR_TOP_BOTTOM);

    if (fi->port.left_start > 0) std::snprintf(buf, sizeof buf, "+%4d", fi->port.left_start);
    else std::snprintf(buf, sizeof buf, "     ");
    VIDWRITESTRINGN(buf, 0, COL_LEFT, COLOR_TOP_BOTTOM, 5);

    if (Filtered(fi)) {   // the lines shown
        num_fmt8(buf, (std::uint64_t)fi->filter->shown);
        VIDWRITESTRING(buf, 0, COL_COUNT, COLOR_TOP_BOTTOM);
    } else if (fi->file.l_n_lines != -1) {
        num_fmt8(buf, (std::uint64_t)fi->file.l_n_lines);
        VIDWRITESTRING(buf, 0, COL_COUNT, COLOR_TOP_BOTTOM);
    } else {
        // Share of the file before the top of the view. Beyond ten million bytes both figures
        // are cut by 100 first, as the figure has always been reckoned; 128-bit products so
        // any 64-bit size works.
        std::int64_t pos = blk_num * fi->file.blk_size + offset;
        std::int64_t len = fi->file.l_len;
        if (len > PERCENT_SCALE_FROM) {
            pos /= 100;
            len /= 100;
        }
        std::uint64_t pct = 0;
        if (len > 0) pct = (std::uint64_t)((unsigned __int128)pos * 100 / (unsigned __int128)len);
        num_fmt8(buf, pct);
        std::strcat(buf, "%");
        VIDWRITESTRING(buf + 1, 0, COL_COUNT, COLOR_TOP_BOTTOM);
    }
}

int StoppedScan(VIEW_INFO* fi) {
    ShowMessage(fi, "Reading stopped");
    return 0;
}

ReadObserver* StatusLineReader(VIEW_INFO* fi) {
    status_reader.Bind(fi);
    return &status_reader;
}

// Text rows are cleared between the two status lines, and their dirty columns are reset, before
// any row is drawn.
void DrawFrame(VIEW_INFO* fi) {
    WriteTopLine(fi);
    ClearText(fi);
    WriteBanner(fi);
}
