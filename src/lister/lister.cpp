// The viewer library's entry points, its state between calls, and opening a view.
#include "lister/viewinst.h"
#include "lister/textview.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/cfgstream.h"
#include "common/hist.h"
#include "common/messages.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "lister/filter.h"
#include "lister/liveview.h"
#include "lister/manip.h"
#include "lister/owned.h"
#include "lister/viewloop.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "lister/zview.h"

namespace {

// Library state: one per process (and one per compiled copy of the library).
int iListInitialized = 0;
int* pColors = nullptr;      // the caller's table; the caller keeps it alive
int fDefaultsUpdated = 0;    // "Update saved defaults" used during this TEXTVIEW call
INST_DATA saved_inst_data;   // what YEW.CFG holds
INST_DATA local_inst_data;   // what one view hands on to the next

// Record types of the viewer's configuration section.
enum {
    CFG_TAB_SIZE = 0x2001,
    CFG_MAX_WIDTH = 0x2002,
    CFG_HST_TXT = 0x2003,
    CFG_HST_VAL = 0x2004,
    CFG_HST_HEX = 0x2005,
    CFG_HST_GOTO = 0x2006,
    CFG_HST_WRITE = 0x2007,
    CFG_STRIP_BIT8 = 0x2008,
    CFG_SHOW_CRLF = 0x2009,
    CFG_LINENO = 0x200A,
    CFG_CTRL_BLANK = 0x200B,
    CFG_END = -1,
};

const char STDIN_NAME[] = "<STDIN>";
constexpr int HIST_LEN_TXT = 40, HIST_LEN_HEX = 120, HIST_LEN_VAL = 20, HIST_LEN_GOTO = 15,
              HIST_LEN_WRITE = 260;

// The settings of an instance as a record: histories, options and pattern, each copied whole.
// A regular-expression match leaves search_len at the match's length; the lengths stay within the pattern.
INST_DATA SettingsOf(const VIEW_INFO* fi) {
    INST_DATA d{fi->hists, fi->opts, fi->pat};
    d.pat.search_len = std::clamp(d.pat.search_len, 0, SEARCH_STR_MAX);
    d.pat.regexp_len = std::clamp(d.pat.regexp_len, 0, SEARCH_STR_MAX);
    return d;
}

// Copies the instance's settings into a record whose histories it shares.
void SaveInstTo(VIEW_INFO* fi, INST_DATA* rec) {
    YASSERT(fi->hists == rec->hists);
    *rec = SettingsOf(fi);
}

// An int setting of the configuration: its field in a record.
int* IntSetting(INST_DATA* rec, int type) {
    switch (type) {
        case CFG_TAB_SIZE: return &rec->opts.tab_size;
        case CFG_MAX_WIDTH: return &rec->opts.max_width;
        case CFG_STRIP_BIT8: return &rec->opts.strip_bit8;
        case CFG_SHOW_CRLF: return &rec->opts.show_crlf;
        case CFG_LINENO: return &rec->opts.lineno_width;
        case CFG_CTRL_BLANK: return &rec->opts.ctrl_blank;
        default: return nullptr;
    }
}

// A value read from the file, made safe to use: the file is not trusted.
int SaneSetting(int type, int value) {
    switch (type) {
        case CFG_TAB_SIZE: return std::clamp(value, 0, TAB_SIZE_MAX);
        case CFG_MAX_WIDTH: return std::clamp(value, MAX_WIDTH_MIN, MAX_WIDTH_MAX);
        case CFG_LINENO: return value != 0 ? 3 : 0;
        default: return value != 0 ? 1 : 0;
    }
}

HIST* HistSetting(int type) {
    switch (type) {
        case CFG_HST_TXT: return saved_inst_data.hists.search_hst_txt;
        case CFG_HST_VAL: return saved_inst_data.hists.search_hst_val;
        case CFG_HST_HEX: return saved_inst_data.hists.search_hst_hex;
        case CFG_HST_GOTO: return saved_inst_data.hists.goto_hst;
        case CFG_HST_WRITE: return saved_inst_data.hists.hstWriteMarked;
        default: return nullptr;
    }
}

bool IsHistType(int type) { return type >= CFG_HST_TXT && type <= CFG_HST_WRITE; }

// Console session handling shared by the two drawing entry points.
struct Session {
    bool started_here = false;   // this call started the console session
    bool saved = false;          // the screen found was saved and is brought back
    VidScreen screen{};
};

// Starts the console when needed; with keep, saves the screen of a running session. false when
// the console cannot be started.
bool BeginSession(Session* s, int keep) {
    if (VIDISSTARTED()) {
        if (keep) {
            // Without memory for the copy the view still runs; the old screen is then not restored.
            if (VIDSAVESCREEN(&s->screen) == 0) s->saved = true;
            else trace_printf("lister: no memory to keep the screen\n");
        }
        return true;
    }
    if (VIDSTART(keep ? 1 : 0) != 0) return false;
    s->started_here = true;
    return true;
}

void EndSession(Session* s, int leave) {
    if (s->started_here) VIDFINISH(leave);
    else if (s->saved) VIDRESTORESCREEN(&s->screen);
}

// Releases what OpenView took.
void CloseView(VIEW_INFO* fi) {
    ClearFilter(fi);
    LiveClose(&fi->file);
    ZViewClose(&fi->file);
    if (fi->file.fh >= 0 && (!fi->file.in_stdin || fi->file.fh != STDIN_FILENO)) close(fi->file.fh);
    fi->file.fh = -1;
    YEW_FREE(fi->file.name);
    fi->file.name = nullptr;
}

// An open view: its blocks and its file are released when it goes, whatever way the call ends.
struct OpenedView {
    VIEW_INFO fi;
    ~OpenedView() {
        if (fi.file.file_blks != nullptr) FreeBlocks(&fi);
        CloseView(&fi);
    }
};

}   // namespace

// ---- Settings records

void LoadInstLocal(VIEW_INFO* fi) {
    fi->hists = local_inst_data.hists;
    fi->opts = local_inst_data.opts;
    fi->pat = local_inst_data.pat;
    fi->pat.search_str[fi->pat.search_type == SEARCH_REGEXP ? fi->pat.regexp_len : fi->pat.search_len] = '\0';
}

void SaveInstLocal(VIEW_INFO* fi) { SaveInstTo(fi, &local_inst_data); }

void SaveInstDefaults(VIEW_INFO* fi) {
    SaveInstTo(fi, &saved_inst_data);
    fDefaultsUpdated = 1;
}

int ViewFillAttr() { return pColors ? (pColors[COLOR_DEFAULT] & 0xFF) : 0x07; }

const INST_DATA* ViewSavedInst() { return &saved_inst_data; }
const INST_DATA* ViewLocalInst() { return &local_inst_data; }

// ---- Opening a view

int OpenView(VIEW_INFO* fi, const char* name, int flags) {
    TextSetLocale();   // regular expressions take characters as the viewer shows them
    std::memset((void*)fi, 0, sizeof *fi);
    fi->file.fh = -1;
    if (name == nullptr) {
        struct stat st;
        // Standard input that is the terminal (or no standard input at all) has nothing to view.
        if (fstat(STDIN_FILENO, &st) != 0 || S_ISCHR(st.st_mode)) return VIEW_RC_OPEN_FAILED;
        fi->file.fh = STDIN_FILENO;
        fi->file.l_len = 1;   // the real length comes when the data is read
        fi->file.name = YEW_STRDUP(STDIN_NAME);
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &fi->file.file_time);
        fi->file.in_stdin = 1;
    } else {
        // Non-blocking so that a named pipe without a writer cannot hang the open; reads block again.
        UniqueFd fd(open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.Valid()) return VIEW_RC_OPEN_FAILED;
        fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
        struct stat st;
        if (fstat(fd.Get(), &st) != 0) return VIEW_RC_STAT_FAILED;
        if (S_ISDIR(st.st_mode)) return VIEW_RC_OPEN_FAILED;   // opens on Linux, but holds no bytes to show
        fi->file.fh = fd.Release();
        fi->file.l_len = st.st_size;
        localtime_r(&st.st_mtime, &fi->file.file_time);
        fi->file.name = YEW_STRDUP(name);
        fi->file.in_stdin = 0;
        // Files of /proc and /sys report no size but have content: read them whole, as
        // redirected input is read (an empty file reads nothing and stays empty).
        if (S_ISREG(st.st_mode) && st.st_size == 0) {
            fi->file.in_stdin = 1;
            fi->file.l_len = 1;
        }
        if (S_ISREG(st.st_mode)) ZViewOpen(&fi->file);   // compressed: viewed as its text
    }
    YASSERT(fi->file.name != NULL);

    LoadInstLocal(fi);
    ClampOptions(fi);
    fi->file.l_blk_limit = BLK_LIMIT_DEFAULT;
    fi->file.l_n_lines = fi->file.l_len == 0 ? 0 : -1;
    fi->port.l_top_start = 0;
    fi->port.left_start = 0;

    int width = VIDGETWIDTH(), height = VIDGETHEIGHT();
    fi->port.Disp_Width = width;
    fi->port.Disp_Height = height - 2;
    fi->port.Disp_Start_Row = 1;
    fi->port.Status_Row = height - 1;
    fi->opts.wrap = fi->opts.max_width == fi->port.Disp_Width;

    fi->search.l_search_line = -1;
    fi->search.l_search_pos = -1;
    fi->search.search_pos = 0;
    fi->marks.lMarkStart = -1;
    fi->marks.lMarkEnd = -1;

    fi->port.mode = MODE_TEXT;
    fi->port.hex_num = 16;
    fi->port.l_hex_pos = 0;
    if (flags & TV_START_HEX) {
        fi->port.mode = MODE_HEX;
    } else if (flags & TV_START_DUMP) {
        fi->port.mode = MODE_HEX;
        fi->port.hex_num = 64;
    }

    fi->port.msg_expiry = 0;
    fi->file.usage_clock = 0;
    for (auto& b : fi->marks.bookmarks) b = -1;
    fi->search.iRegBufLineStart = nullptr;
    fi->search.iRegBufLineMax = REGBUF_LINES;
    fi->search.cRegBuf = nullptr;
    fi->search.iRegBufMax = REGBUF_SIZE;
    fi->file.reader = StatusLineReader(fi);
    return 0;
}

// ---- The entry points (exported under their upper-case names by the shared library)

int ViewInitialize(int* colors) {
    std::memset((void*)&saved_inst_data, 0, sizeof saved_inst_data);
    pColors = colors;
    saved_inst_data.opts.tab_size = 4;
    saved_inst_data.opts.max_width = MAX_WIDTH_MAX;
    saved_inst_data.pat.search_type = SEARCH_NONE;
    saved_inst_data.pat.search_len = 0;
    saved_inst_data.hists.search_hst_txt = hist_create(HIST_LEN_TXT, HIST_TEXT);
    saved_inst_data.hists.search_hst_hex = hist_create(HIST_LEN_HEX, HIST_NOCASE);
    saved_inst_data.hists.search_hst_val = hist_create(HIST_LEN_VAL, HIST_NOCASE);
    saved_inst_data.hists.goto_hst = hist_create(HIST_LEN_GOTO, HIST_NOCASE);
    saved_inst_data.hists.hstWriteMarked = hist_create(HIST_LEN_WRITE, HIST_NOCASE);
    hist_compare_exactly(saved_inst_data.hists.hstWriteMarked);   // file names: two spellings, two files
    // A list that could not be made would be used later without a check: stop here instead.
    YASSERT(saved_inst_data.hists.search_hst_txt != NULL);
    YASSERT(saved_inst_data.hists.search_hst_hex != NULL);
    YASSERT(saved_inst_data.hists.search_hst_val != NULL);
    YASSERT(saved_inst_data.hists.goto_hst != NULL);
    YASSERT(saved_inst_data.hists.hstWriteMarked != NULL);
    iListInitialized = 1;
    local_inst_data = saved_inst_data;
    return 0;
}

int ViewTerminate() {
    YASSERT(iListInitialized);
    YASSERT(saved_inst_data.hists.search_hst_txt != NULL);
    hist_free(saved_inst_data.hists.search_hst_txt);
    YASSERT(saved_inst_data.hists.search_hst_val != NULL);
    hist_free(saved_inst_data.hists.search_hst_val);
    YASSERT(saved_inst_data.hists.search_hst_hex != NULL);
    hist_free(saved_inst_data.hists.search_hst_hex);
    YASSERT(saved_inst_data.hists.goto_hst != NULL);
    hist_free(saved_inst_data.hists.goto_hst);
    YASSERT(saved_inst_data.hists.hstWriteMarked != NULL);
    hist_free(saved_inst_data.hists.hstWriteMarked);
    // Both records shared the lists: neither may hand them out again.
    saved_inst_data.hists = local_inst_data.hists = VIEW_HISTS{};
    return 0;
}

int ViewLoadConfig(int hFile, char* buf, unsigned* uBufLen, unsigned* uBufPos, unsigned iMaxBufLen) {
    YASSERT(iListInitialized);
    CfgStream s{hFile, buf, iMaxBufLen, *uBufLen, *uBufPos};
    int rc = 0;
    for (;;) {
        int type = 0;
        rc = cfg_read_int(&s, &type);
        if (rc != 0) break;
        if (type == CFG_END) break;
        if (int* field = IntSetting(&saved_inst_data, type)) {
            int value = 0;
            rc = cfg_read_int(&s, &value);
            if (rc != 0) break;   // a value that did not arrive is not stored
            *field = SaneSetting(type, value);
            *IntSetting(&local_inst_data, type) = *field;
        } else if (IsHistType(type)) {
            // A bad history record leaves the stream out of step: what follows cannot be trusted.
            rc = hist_read(&s, HistSetting(type));
            if (rc != 0) break;
        } else {
            // A corrupt file is the caller's to report; it must not end the program.
            trace_printf("Unknown type was found in cfg file (%ld)\n", (long)type);
            rc = 1;
            break;
        }
    }
    *uBufLen = s.uBufLen;
    *uBufPos = s.uBufPos;
    return rc;
}

int ViewSaveConfig(int hFile, char* buf, unsigned* uBufLen, unsigned iMaxBufLen) {
    YASSERT(iListInitialized);
    CfgStream s{hFile, buf, iMaxBufLen, *uBufLen, 0};
    const INST_DATA& d = saved_inst_data;
    int rc = cfg_write_int(&s, CFG_TAB_SIZE);
    if (rc == 0) rc = cfg_write_int(&s, d.opts.tab_size);
    if (rc != 0) {
        *uBufLen = s.uBufLen;
        return rc;
    }
    const struct {
        int type, value;
    } ints[] = {
        {CFG_STRIP_BIT8, d.opts.strip_bit8}, {CFG_SHOW_CRLF, d.opts.show_crlf},
        {CFG_CTRL_BLANK, d.opts.ctrl_blank}, {CFG_LINENO, d.opts.lineno_width},
        {CFG_MAX_WIDTH, d.opts.max_width},
    };
    for (const auto& rec : ints) {
        cfg_write_int(&s, rec.type);
        cfg_write_int(&s, rec.value);
    }
    hist_write(&s, CFG_HST_TXT, d.hists.search_hst_txt);
    hist_write(&s, CFG_HST_VAL, d.hists.search_hst_val);
    hist_write(&s, CFG_HST_HEX, d.hists.search_hst_hex);
    hist_write(&s, CFG_HST_GOTO, d.hists.goto_hst);
    hist_write(&s, CFG_HST_WRITE, d.hists.hstWriteMarked);
    rc = cfg_write_int(&s, CFG_END);
    *uBufLen = s.uBufLen;
    return rc;
}

// The search a view opens at: 't' and a text, or 'r' and a regular expression.
static void SetOpenSearch(VIEW_INFO* fi, const char* at) {
    if (at[0] != 't' && at[0] != 'r') return;
    const int len = int(std::min<std::size_t>(std::strlen(at + 1), SEARCH_STR_MAX));
    if (len == 0) return;
    std::memcpy(fi->pat.search_str, at + 1, std::size_t(len));
    fi->pat.search_str[len] = '\0';
    fi->pat.search_len = len;
    if (at[0] == 'r') fi->pat.regexp_len = len;
    fi->search.open_search = at[0] == 'r' ? SEARCH_REGEXP : SEARCH_CASE;
}

int ViewFile(const char* name, int flags) {
    YASSERT(iListInitialized);
    fDefaultsUpdated = 0;
    Session session;
    if (!BeginSession(&session, flags & TV_KEEP_SCREEN)) return VIEW_RC_NO_CONSOLE;
    VIDCURSOROFF();

    int rc = 0;
    {
        OpenedView view;
        VIEW_INFO& fi = view.fi;
        rc = OpenView(&fi, name, flags);
        if (rc != 0) {
            EndSession(&session, 0);
            return rc;
        }
        fi.port.quick_mode = 0;
        rc = AllocBlocks(&fi, BLK_BUFFERS_VIEW);
        if (rc != 0) {
            EndSession(&session, 0);
            return rc;
        }
        if ((flags & TV_AT_MATCH) && name) SetOpenSearch(&fi, name + std::strlen(name) + 1);
        DrawFrame(&fi);
        if (flags & TV_FOLLOW) rc = LiveFollow(&fi, true);
        if (rc == 0) rc = ViewLoop(&fi);
        SaveInstLocal(&fi);
    }
    EndSession(&session, rc == VIEW_RC_QUIT_LEAVE ? 1 : 0);
    // The abort value goes out as it is; the flag would turn it into another number.
    if (fDefaultsUpdated && rc != VIEW_ABORT) rc |= VIEW_RC_DEFAULTS_UPDATED;
    return rc;
}

int ViewQuick(const char* name, int flags, int l, int t, int r, int b) {
    YASSERT(iListInitialized);
    Session session;
    if (!BeginSession(&session, 0)) return VIEW_RC_NO_CONSOLE;
    VIDCURSOROFF();
    // A quick view never reads keys, so it has no use for standard input.
    if (name == nullptr) {
        EndSession(&session, 1);
        return VIEW_RC_OPEN_FAILED;
    }
    OpenedView view;
    VIEW_INFO& fi = view.fi;
    int rc = OpenView(&fi, name, flags);
    if (rc != 0) {
        EndSession(&session, 1);
        return rc;
    }
    if (fi.file.in_stdin) {   // a file without a size: reading it could block, so none is shown
        fi.file.in_stdin = 0;
        fi.file.l_len = 0;
        fi.file.l_n_lines = 0;
    }
    YASSERT_TEXT(l >= 0, "l >= 0");
    YASSERT_TEXT(r < VIDGETWIDTH(), "r < VidGetWidth()");
    YASSERT_TEXT(t >= 0, "t >= 0");
    YASSERT_TEXT(b < VIDGETHEIGHT(), "b < VidGetHeight()");
    YASSERT(l <= r && t <= b);
    fi.port.quick_r = r;
    fi.port.quick_b = b;
    fi.port.quick_l = l;
    fi.port.quick_t = t;
    fi.port.Disp_Width = r - l + 1;
    fi.port.Disp_Start_Row = t;
    fi.port.Disp_Height = b - t + 1;
    fi.port.quick_mode = 1;
    // Compressed data: the first part of its text.
    if ((rc = ZViewFirstPass(&fi)) != 0) {
        EndSession(&session, 1);
        return rc;
    }
    rc = AllocBlocks(&fi, BLK_BUFFERS_QUICK);
    if (rc != 0) {
        EndSession(&session, 1);
        return rc;
    }
    for (int row = 0; row < fi.port.Disp_Height; row++) {
        VIDCLEAREOL(t + row, l, r, COLOR_DEFAULT);
        fi.port.dirty_col[row] = 0;
    }

    rc = Redraw(&fi);
    FreeBlocks(&fi);
    EndSession(&session, 1);
    return rc;
}
