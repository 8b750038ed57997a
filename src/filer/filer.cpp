// The file manager's start-up and shut-down, saved defaults, key loop and help screen.
#include "filer/filer.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/hist.h"
#include "common/lineinput.h"
#include "common/messages.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/screenlayers.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"
#include "filer/filerview.h"
#include "filer/form.h"
#include "filer/foundlist.h"
#include "filer/livepanel.h"
#include "filer/panelmouse.h"
#include "filer/scr.h"
#include "filer/viewcalls.h"
#include "cons32/console_keys.h"
#include "lister/textview.h"
#include "platform/dirsearch.h"
#include "platform/filecopy.h"
#include "platform/fullpath.h"

FILER_INST_DATA filer_inst_data;
int* colors_attr = nullptr;

void InitDefaults() {
    std::memset(&filer_inst_data, 0, sizeof filer_inst_data);
    FILER_INST_DATA& d = filer_inst_data;
    d.cfg.iSortType = SORT_NAME;
    d.cfg.iSortOrder = SORT_ASCEND;
    d.hists.hstFileSpec = hist_create(80, HIST_NOCASE);
    d.hists.hstRename = hist_create(256, HIST_NOCASE);
    d.hists.hstCopyFile = hist_create(256, HIST_NOCASE);
    d.hists.hstCopyPath = hist_create(256, HIST_NOCASE);
    d.hists.hstMoveFile = hist_create(256, HIST_NOCASE);
    d.hists.hstMovePath = hist_create(256, HIST_NOCASE);
    d.hists.hstPaths = hist_create(260, HIST_NOCASE);
    // Paths, names and specifications: two spellings are two names here.
    for (HIST* h : {d.hists.hstFileSpec, d.hists.hstRename, d.hists.hstCopyFile, d.hists.hstCopyPath,
                    d.hists.hstMoveFile, d.hists.hstMovePath, d.hists.hstPaths})
        hist_compare_exactly(h);
    d.cfg.iNumCols = 4;
    d.cfg.iChosenCols = 4;
    d.cfg.iInfoMode = 0;
    d.cfg.flDisplay = 0;
    d.cfg.flChosenDisplay = 0;
    d.cfg.fInverted = 0;
    d.cfg.fInfoHelp = 1;
    d.cfg.fExtendedInfo = 0;
    d.cfg.fTwelveHour = 0;
    d.cfg.fDayFirst = 0;
    d.cfg.fSaveOnExit = 0;
    d.cfg.flOS2EditorFlags = 3;   // "Same screen as YEW": a terminal editor runs where the user is
    std::strcpy(d.cfg.szOS2Editor, "epm.exe");
    std::strcpy(d.cfg.szDOSEditor, "ted.exe");
    for (int i = 0; i < NUM_COLORS; ++i) d.colors[i] = colors_attr ? colors_attr[i] : DEFAULT_COLORS[i];
}

void UpdateDefaults(DIR_INFO* dir) {
    YASSERT(filer_inst_data.hists == dir->hists);
    filer_inst_data.cfg = dir->cfg;
    for (int i = 0; i < NUM_COLORS; ++i) filer_inst_data.colors[i] = colors_attr[i];
}

void FilerStatus(DIR_INFO* dir, const char* fmt, ...) {
    MsgArea area{dir->lay.iMsgRow, &dir->lay.tMessage};
    std::va_list ap;
    va_start(ap, fmt);
    status_message_v(&area, fmt, ap);
    va_end(ap);
}

void UnknownKey(DIR_INFO* dir, int key) {
    if (key & KEY_EXT) {   // an extended key only sounds the tone
        beep();
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d        ", key & 0xFF);
    VIDWRITESTRING(buf, dir->lay.iMsgRow, 0, COLOR_TOP_BOTTOM);
    beep();
}

// The help screen's first row of keys.
constexpr int HELP_FIRST_ROW = 10;

// One page of the help screen from row `first` of the table; the rows it could hold.
static int DrawHelpPage(DIR_INFO* dir, const std::vector<HELP_ROW>& rows, int first) {
    const int msgRow = dir->lay.iMsgRow;
    VIDCLEARSCREEN(COLOR_DEFAULT);
    VIDCLEARLINE(0, COLOR_TOP_BOTTOM);
    VIDCLEARLINE(msgRow, COLOR_TOP_BOTTOM);
    VIDCLEARLINE(msgRow + 1, COLOR_TOP_BOTTOM);
    write_centered(FORM_HELP_BANNER, 2);
    write_centered("Use Cursor keys, PGUP, PGDOWN, HOME and END to move cursor.", 5);
    write_centered("Shift A thru Z will jump to next file/dir starting with that letter.", 6);
    const int n = int(rows.size());
    const int lines = std::max(msgRow - HELP_FIRST_ROW, 1);
    for (int line = 0, i = first; line < lines && i < n; ++line, i += 2) {
        const int row = HELP_FIRST_ROW + line;
        const bool pair = i + 1 < n;
        write_help_row(row, rows[i].szKey, rows[i].szText, pair ? rows[i + 1].szKey : nullptr,
                       pair ? rows[i + 1].szText : nullptr);
    }
    return 2 * lines;
}

// The help, a page at a time when its rows do not fit one screen: any key shows the next page
// (ESC ends it), and after the last any key ends it.
void ShowHelp(DIR_INFO* dir) {
    const std::vector<HELP_ROW> rows = FilerHelpRows(FORM_FULL_HELP);
    for (int first = 0;;) {
        const int perPage = DrawHelpPage(dir, rows, first);
        const bool last = first + perPage >= int(rows.size());
        VIDWRITESTRING(last ? "Press any key to quit help" : "Press any key for more help, ESC to quit help",
                       dir->lay.iMsgRow, 0, COLOR_TOP_BOTTOM);
        const int key = con_getevent();
        if (key == KEY_RESIZE) {
            VIDRESIZE();
            DrawAll(dir);   // the panel's layout follows the new size; the help is drawn again over it
            continue;
        }
        if (key == KEY_MOUSE || key == KEY_WAKE) continue;
        if (last || key == KEY_ESC) return;
        first += perPage;
    }
}

int FilerLoop(DIR_INFO* dir) {
    FILER_LOOP loop{0, 1};
    VIDCLEARSCREEN(COLOR_DEFAULT);
    SetWindow(dir);
    PanelReading reading(dir);
    reading.Opened();
    ReadDir(dir, &reading);
    SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    DrawAll(dir);
    // A resize while a prompt, question or list is open lays the panel out again under it.
    VidLayer panel([dir] { DrawAll(dir); });
    panel.SetOwner(2);
    while (!loop.fQuit) {
        if (PanelLayoutStale(dir)) DrawAll(dir);   // the viewer took a new screen size
        LivePanelFollow(dir);
        const bool finding = FoundRunning();
        const Key key = con_readkey_or_wake(finding ? FoundFd() : LivePanelFd(),
                                            finding ? FoundTimeout() : LivePanelTimeout());
        if (key.kind == Key::WAKE) {
            if (finding) FoundService(dir);
            else LivePanelService(dir);
            continue;
        }
        if (key.kind == Key::RESIZE) {
            if (VIDRESIZE()) DrawAll(dir);
            continue;
        }
        if (key.kind == Key::MOUSE) {
            PanelMouse(dir, &loop, key.mouse);
            continue;
        }
        if (!FilerDispatchKey(dir, &loop, key)) UnknownKey(dir, key.Value());
        if (dir->lay.tMessage != 0 && std::time(nullptr) - dir->lay.tMessage >= 2) DrawBottomLines(dir);
    }
    LivePanelStop();
    return loop.fRestore == 0 ? 1 : 0;
}

// The free stack space for the start-up trace: the limit less what main's frame has used.
static long StackAvail() {
    rlimit rl{};
    if (getrlimit(RLIMIT_STACK, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return LONG_MAX;
    return long(rl.rlim_cur);
}

// Resolves the command-line argument into the directory to show (made current) and a specification:
// a directory is shown whole; otherwise the last component becomes the file pattern and the
// directory part, when it can be entered, is shown.
static void ResolveArgument(const char* arg, std::string* cwd, std::string* spec) {
    *spec = "*";
    const char* name = arg + PathNameStart(arg);
    if (ChangeDirAnyLength(arg) != 0 && *name) *spec = name;
    GoToPath(cwd, arg);
    YASSERT(!spec->empty());
}

// True when standard input is a character device (a terminal or /dev/null), i.e. not redirected.
static bool StdinIsCharDevice() {
    struct stat st;
    return fstat(0, &st) != 0 || S_ISCHR(st.st_mode);
}

// Views name (null: standard input); returns leave for the shut-down, and the result in *rc.
static int ViewOnly(const char* name, int* rc, bool follow) {
    *rc = ViewFileAlone(name, follow);
    return (*rc & 0xFF) == 1 ? 1 : 0;
}

static const char USAGE[] =
    "Usage: yew [OPTION]... [DIRECTORY | PATTERN | FILE]\n"
    "A file manager and viewer for text terminals.\n"
    "\n"
    "Without an argument the current directory is shown. A directory is shown whole; a path\n"
    "whose last part is a pattern (src/*.c) shows the matching entries; a file is viewed.\n"
    "When standard input is not a terminal, it is viewed instead.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "      --cwd-file=FILE\n"
    "                 when a key ends the program, write the panel's folder to FILE\n"
    "                 (the shell functions in share/yew/shell cd there)\n"
    "      --follow   view FILE (or standard input) following its end as it grows\n"
    "  --             end of options (for a name that starts with '-')\n"
    "\n"
    "Keys (F1 in the program shows them all):\n"
    "  panel   arrows PgUp PgDn Home End move, Enter enters or views, Ins/Space marks,\n"
    "          c copy, m move, r rename, d delete, n new folder, e edit, s sort,\n"
    "          f file specification, ALT-f information shown, x information pane,\n"
    "          v quick view, p path, Backspace parent folder, / find files,\n"
    "          ALT-c configuration,\n"
    "          ESC or ALT-x leave, ALT-q leave keeping the screen\n"
    "  viewer  s / search, S ? backwards, f \\ in any case, r R regular expression\n"
    "          (forwards, backwards),\n"
    "          F3 again, g go to line, w wrap, h hex, d dump, l line numbers,\n"
    "          z a compressed file's bytes or its text, t follow the end as it grows,\n"
    "          ALT-m ALT-b mark, ALT-w write marked text, ESC back to the panel\n"
    "\n"
    "Settings are kept in $YEW_CONFIG, else $XDG_CONFIG_HOME/yew/yew.cfg\n"
    "(default ~/.config/yew/yew.cfg), with yew.conf and yew.hist beside it.\n"
    "Environment: YEW_CHARSET=cp437 one byte a character; LS_COLORS colours of the\n"
    "panel's names; VISUAL, EDITOR the editor of e.\n"
    "Exit status: 0, or 1 after an error. More in yew(1).\n";

int ParseCommandLine(int argc, char** argv, COMMAND_LINE* cl, std::FILE* out, std::FILE* err) {
    *cl = COMMAND_LINE{};
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (options && a[0] == '-' && a[1] != '\0') {
            if (std::strcmp(a, "--") == 0) {
                options = false;
            } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
                std::fputs(USAGE, out);
                return 0;
            } else if (std::strcmp(a, "--version") == 0) {
                std::fputs("yew 0.04\n", out);
                return 0;
            } else if (std::strcmp(a, "--cwd-file") == 0 || std::strncmp(a, "--cwd-file=", 11) == 0) {
                const char* value = a[10] == '=' ? a + 11 : (i + 1 < argc ? argv[++i] : nullptr);
                if (value == nullptr || *value == '\0') {
                    std::fprintf(err, "yew: option '--cwd-file' needs a file name\n");
                    return 1;
                }
                cl->szCwdFile = value;
            } else if (std::strcmp(a, "--follow") == 0) {
                cl->fFollow = true;
            } else {
                std::fprintf(err, "yew: unknown option '%s'\nTry 'yew --help' for more information.\n", a);
                return 1;
            }
            continue;
        }
        if (cl->szArg) {
            std::fprintf(err, "yew: one argument at most ('%s' is one too many)\n", a);
            return 1;
        }
        cl->szArg = a;
    }
    return -1;
}

std::string WriteCwdFile(const char* file, const std::string& folder) {
    const int fd = open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = fd < 0 ? errno : 0;
    for (std::size_t done = 0; !err && done < folder.size();) {
        const ssize_t n = write(fd, folder.data() + done, folder.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        else done += std::size_t(n);
    }
    if (fd >= 0 && close(fd) != 0 && !err) err = errno;
    if (!err) return {};
    return std::string("yew: ") + file + ": " + std::strerror(err) + "\n";
}

// The argument must name something that exists, or a pattern in a directory that exists.
// An empty string when it does, else the error line for the standard error stream.
std::string CheckArgument(const char* arg) {
    struct stat st;
    if (StatAnyLength(arg, &st) == 0) {
        if (S_ISDIR(st.st_mode) || access(arg, R_OK) == 0) return {};
        return std::string("yew: ") + arg + ": " + std::strerror(errno) + "\n";
    }
    const std::size_t nameStart = PathNameStart(arg);
    std::string dirPart(arg, nameStart);
    if (dirPart.empty()) return {};   // a pattern in the current directory
    if (int err = StatAnyLength(dirPart.c_str(), &st))
        return std::string("yew: ") + arg + ": " + std::strerror(err) + "\n";
    if (!S_ISDIR(st.st_mode)) return std::string("yew: ") + arg + ": " + std::strerror(ENOTDIR) + "\n";
    if (arg[nameStart] == '\0') return std::string("yew: ") + arg + ": " + std::strerror(ENOENT) + "\n";
    return {};
}

namespace {

// Runs one part of the program; a signal that ends the program ends the part as ALT-x would,
// and is remembered in *quitSig.
template <typename Part>
void UnlessQuit(int* quitSig, Part part) {
    if (*quitSig) return;
    try {
        part();
    } catch (const KeyQuit& q) { *quitSig = q.sig; }
}

// Signals, the console, the colours, the viewer library and the settings; a quit signal at the
// configuration's key sets *quitSig.
void StartSession(const char* progPath, int* quitSig) {
    trace_printf("StackAvail:%ld\n", StackAvail());
    // SIGHUP and SIGTERM end the program as ALT-x does (KeyQuit); a crash or SIGINT first
    // removes a copy's unfinished temporary file.
    SigInstall();
    SigSetQuitUnwinds(true);
    SigAddFatalCleanup(RemoveTempFilesOnSignal);
    if (VIDSTART(1) != 0) report_fatal(__FILE__, __LINE__, "Unable to start Vio");
    colors_attr = static_cast<int*>(YEW_MALLOC(sizeof(int) * NUM_COLORS));
    YASSERT(colors_attr != NULL);
    for (int i = 0; i < NUM_COLORS; ++i) colors_attr[i] = DEFAULT_COLORS[i];
    VIDCURSOROFF();
    ViewerInitialize(colors_attr);
    InitDefaults();
    if (const char* msg = LoadConfig(progPath)) {
        VIDSUSPEND();   // on the normal terminal: the full screen would hide and then overpaint it
        std::fputs(msg, stderr);
        std::fputs("Press any key to continue...", stderr);
        std::fflush(stderr);
        UnlessQuit(quitSig, [] { (void)con_getkey(); });
        std::fputs("\n", stderr);
        VIDRESUME();
    }
    VIDSETCOLORS(colors_attr, NUM_COLORS);
    PanelMouseSetting();
}

// What a run came to: how to leave the screen, and what was viewed or where the panel stood.
struct RunOutcome {
    int leave = 0;
    bool viewed = false;
    int viewRc = 0;
    const char* viewedName = nullptr;
    std::string leftIn;   // the panel's folder when a key ended the program
};

// One of the three paths: piped input viewed, a file viewed (following its growth with follow),
// or the panel's key loop.
RunOutcome RunProgram(const char* arg, bool viewStdin, bool follow, int* quitSig) {
    RunOutcome r;
    if (*quitSig) {
        r.viewed = true;   // ended before anything was shown
    } else if (viewStdin) {
        UnlessQuit(quitSig, [&] { r.leave = ViewOnly(nullptr, &r.viewRc, follow); });
        r.viewed = true;
    } else if (arg) {
        // Without O_NONBLOCK the probe of a named pipe would wait for a writer.
        int fd = open(arg, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
            close(fd);
            r.viewedName = arg;
            UnlessQuit(quitSig, [&] { r.leave = ViewOnly(arg, &r.viewRc, follow); });
            r.viewed = true;
        } else if (fd >= 0) {
            close(fd);
        }
    }
    if (r.viewed) return r;
    std::string cwd, spec;
    DIR_INFO dir;
    if (arg) {
        ResolveArgument(arg, &cwd, &spec);
        InitDir(&dir, cwd.c_str(), spec.c_str());
    } else {
        GoToPath(&cwd, ".");
        InitDir(&dir, cwd.c_str(), nullptr);
    }
    UnlessQuit(quitSig, [&] { r.leave = FilerLoop(&dir); });
    if (*quitSig) r.leave = 0;   // as ALT-x: the screen found at start comes back
    else r.leftIn = dir.list.szPath;
    if (filer_inst_data.cfg.fSaveOnExit) UpdateDefaults(&dir);
    FreeDir(&dir);
    return r;
}

// The exit status after the session: the folder for --cwd-file, and a view that failed ends
// the program with the viewer's error, as a command-line tool does.
int ExitStatus(const COMMAND_LINE& cl, const RunOutcome& r) {
    if (cl.szCwdFile && !r.leftIn.empty()) {
        const std::string bad = WriteCwdFile(cl.szCwdFile, r.leftIn);
        if (!bad.empty()) {
            std::fputs(bad.c_str(), stderr);
            return 1;
        }
    }
    const int code = r.viewRc & 0xFF;
    if (!r.viewed || (r.viewRc != VIEW_ABORT && code <= 3)) return 0;
    const char* what = r.viewedName ? r.viewedName : "standard input";
    if (r.viewRc == VIEW_ABORT) {
        std::fprintf(stderr, "yew: %s: the file could not be read\n", what);
    } else {
        const std::string reason = r.viewedName ? ViewErrorReason(r.viewedName, code) : std::string();
        std::fprintf(stderr, "yew: %s: Error #%d viewing file!%s%s\n", what, code, reason.empty() ? "" : " ",
                     reason.c_str());
    }
    return 1;
}

}   // namespace

int FilerMain(int argc, char** argv) {
    TextSetLocale();
    COMMAND_LINE cl;
    if (int rc = ParseCommandLine(argc, argv, &cl, stdout, stderr); rc >= 0) return rc;
    const char* arg = cl.szArg;
    const bool viewStdin = !StdinIsCharDevice();
    if (arg && !viewStdin) {
        const std::string bad = CheckArgument(arg);
        if (!bad.empty()) {
            std::fputs(bad.c_str(), stderr);
            return 1;
        }
    }
    const char* progPath = argc > 0 ? argv[0] : "yew";
    int quitSig = 0;
    StartSession(progPath, &quitSig);
    const RunOutcome outcome = RunProgram(arg, viewStdin, cl.fFollow, &quitSig);
    const char* saveMsg = SaveConfig(progPath);
    ViewerTerminate();
    VIDFINISH(outcome.leave);
    SigRemoveFatalCleanup(RemoveTempFilesOnSignal);
    SigSetQuitUnwinds(false);
    SigRemove();
    if (saveMsg) std::fputs(saveMsg, stderr);
    if (quitSig) return 0;
    return ExitStatus(cl, outcome);
}
