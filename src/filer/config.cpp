// YEW.CFG: loading the saved defaults, colours and histories at start-up and saving them at shut-down.
#include "filer/config.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "common/cfgstream.h"
#include "common/hist.h"
#include "common/settings.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "filer/filer.h"
#include "lister/textview.h"
#include "platform/filecopy.h"

namespace {

// Where the file is kept: the user's file (with the system's beside the program), in a
// directory a test chose, or nowhere.
enum class Where { DEFAULT, CHOSEN_DIR, NOWHERE };
Where cfgWhere = Where::DEFAULT;
std::string cfgDir;

// An integer record: its field in the saved defaults and the values later code can live with.
// A flag takes any value and stores it as 0 or 1; any other field refuses values outside lo..hi,
// which the sort, the layout and the editor launch would otherwise assert on or loop over.
struct IntRecord {
    int code;
    int FILER_SETTINGS::*field;
    bool flag;
    int lo, hi;
};

constexpr int DISPLAY_ALL = 0x7FF;   // every display flag the panel knows

// In the order of saving.
const IntRecord int_records[] = {
    {CFG_TWELVE_HOUR, &FILER_SETTINGS::fTwelveHour, true, 0, 1},
    {CFG_INVERTED, &FILER_SETTINGS::fInverted, true, 0, 1},
    {CFG_DAY_FIRST, &FILER_SETTINGS::fDayFirst, true, 0, 1},
    {CFG_SAVE_ON_EXIT, &FILER_SETTINGS::fSaveOnExit, true, 0, 1},
    {CFG_EDITOR_TYPE, &FILER_SETTINGS::flOS2EditorFlags, false, 0, 3},
    {CFG_EXT_INFO, &FILER_SETTINGS::fExtendedInfo, true, 0, 1},
    {CFG_INFO_HELP, &FILER_SETTINGS::fInfoHelp, true, 0, 1},
    {CFG_INFO_MODE, &FILER_SETTINGS::iInfoMode, false, 0, 3},
    {CFG_CHOSEN_DISPLAY, &FILER_SETTINGS::flChosenDisplay, false, 0, DISPLAY_ALL},
    {CFG_DISPLAY, &FILER_SETTINGS::flDisplay, false, 0, DISPLAY_ALL},
    {CFG_CHOSEN_COLS, &FILER_SETTINGS::iChosenCols, false, 1, 9},
    {CFG_NUM_COLS, &FILER_SETTINGS::iNumCols, false, 1, 9},
    {CFG_SORT_ORDER, &FILER_SETTINGS::iSortOrder, false, SORT_ASCEND, SORT_DESCEND},
    {CFG_SORT_TYPE, &FILER_SETTINGS::iSortType, false, SORT_NONE, SORT_EXT},
};

// A history record and its list, in the order of saving.
struct HistRecord {
    int code;
    HIST* FILER_HISTS::*list;
};
const HistRecord hist_records[] = {
    {CFG_HST_COPYFILE, &FILER_HISTS::hstCopyFile}, {CFG_HST_COPYPATH, &FILER_HISTS::hstCopyPath},
    {CFG_HST_MOVEFILE, &FILER_HISTS::hstMoveFile}, {CFG_HST_MOVEPATH, &FILER_HISTS::hstMovePath},
    {CFG_HST_RENAME, &FILER_HISTS::hstRename},     {CFG_HST_FILESPEC, &FILER_HISTS::hstFileSpec},
    {CFG_HST_PATHS, &FILER_HISTS::hstPaths},
};

const IntRecord* FindInt(int code) {
    for (const IntRecord& r : int_records)
        if (r.code == code) return &r;
    return nullptr;
}

const HistRecord* FindHist(int code) {
    for (const HistRecord& r : hist_records)
        if (r.code == code) return &r;
    return nullptr;
}

// The directory part of path, with its final separator ("" when it has none).
std::string DirPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The program's own file, as the system knows it.
std::string ProgramPath(const char* progPath) {
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string path(exe, std::size_t(n));
        // A program file replaced while it runs (a rebuild) is reported with this suffix.
        static const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        return path;
    }
    return progPath ? progPath : "";
}

// Turns the rest of the run's messages to the normal terminal: the bad-code line is written
// while the full screen is up.
void ToNormalTerminal() { VIDSUSPEND(); }

// The loader's reading state: the stream and the verdict.
struct Loader {
    CfgStream s;

    bool Int(int* v) { return cfg_read_int(&s, v) == 0; }

    // Reads one integer record's value into its field; false when the value is missing or unusable.
    bool IntValue(const IntRecord& r) {
        int v;
        if (!Int(&v)) return false;
        if (r.flag) v = v != 0;
        if (v < r.lo || v > r.hi) {
            trace_printf("YEW.CFG: value %d of record %d refused\n", v, r.code);
            return false;
        }
        filer_inst_data.cfg.*r.field = v;
        return true;
    }

    // An editor name: a count of 0 or less keeps the name; one too long for the field is refused.
    bool EditorName(char* name) {
        int n;
        if (!Int(&n)) return false;
        if (n <= 0) return true;
        if (n > CFG_MAX_EDITOR_LEN) {
            trace_printf("YEW.CFG: editor name of %d bytes refused\n", n);
            return false;
        }
        char text[CFG_MAX_EDITOR_LEN + 1];
        if (cfg_read(&s, text, unsigned(n)) != 0) return false;
        text[n] = '\0';
        std::memcpy(name, text, std::size_t(n) + 1);
        return true;
    }

    // The colour table: up to seven attributes, each stored as it arrives.
    bool Colors() {
        int n;
        if (!Int(&n) || n < 0 || n > NUM_COLORS) return false;
        for (int i = 0; i < n; ++i) {
            int v;
            if (!Int(&v) || v < 0 || v > 0xFF) return false;
            filer_inst_data.colors[i] = v;
            if (colors_attr) colors_attr[i] = v;
        }
        return true;
    }

    bool Viewer() { return TEXTVIEWLOADCONFIG(s.hFile, s.pBuf, &s.uBufLen, &s.uBufPos, s.iMaxBufLen) == 0; }

    // Reads records up to the end record; false when the file is corrupt before it.
    bool Records() {
        for (;;) {
            int code;
            if (!Int(&code)) return false;
            if (code == CFG_END) return true;
            bool ok;
            if (const IntRecord* r = FindInt(code)) {
                ok = IntValue(*r);
            } else if (const HistRecord* h = FindHist(code)) {
                HIST* list = filer_inst_data.hists.*h->list;
                ok = list && hist_read(&s, list) == 0;
            } else if (code == CFG_OS2_EDITOR || code == CFG_DOS_EDITOR) {
                ok = EditorName(code == CFG_OS2_EDITOR ? filer_inst_data.cfg.szOS2Editor
                                                       : filer_inst_data.cfg.szDOSEditor);
            } else if (code == CFG_COLORS) {
                ok = Colors();
            } else if (code == CFG_VIEWER) {
                ok = Viewer();
            } else {
                ToNormalTerminal();
                std::fprintf(stderr, "Encounted bad CFG_TYPE: 0x%X or %d (F)\n", unsigned(code), code);
                std::fflush(stderr);
                ok = false;
            }
            if (!ok) return false;
        }
    }
};

// The saver's writing state. Every write is judged, not only the last flush: a block that failed
// on the way must not be reported as a good save.
struct Saver {
    CfgStream s;
    int failed = 0;

    void Int(int v) { failed |= cfg_write_int(&s, v); }
    void Bytes(const void* p, unsigned n) { failed |= cfg_write(&s, p, n); }

    void Records() {
        const FILER_INST_DATA& d = filer_inst_data;
        for (const HistRecord& h : hist_records) failed |= hist_write(&s, h.code, d.hists.*h.list);
        for (const IntRecord& r : int_records) {
            Int(r.code);
            Int(d.cfg.*r.field);
        }
        for (const auto& [code, name] : {std::pair{int(CFG_OS2_EDITOR), d.cfg.szOS2Editor},
                                         std::pair{int(CFG_DOS_EDITOR), d.cfg.szDOSEditor}}) {
            const unsigned n = unsigned(strnlen(name, CFG_MAX_EDITOR_LEN));
            Int(code);
            Int(int(n));
            Bytes(name, n);
        }
        Int(CFG_COLORS);
        Int(NUM_COLORS);
        for (int c : d.colors) Int(c);
        Int(CFG_VIEWER);
        failed |= TEXTVIEWSAVECONFIG(s.hFile, s.pBuf, &s.uBufLen, s.iMaxBufLen);
        Int(CFG_END);
    }
};

// --- histories merged with the file on disk, so that two running copies keep each other's entries

// History records of the viewer's section; its other records hold one integer each.
constexpr int VIEWER_HST_FIRST = 0x2003, VIEWER_HST_LAST = 0x2007, VIEWER_END = -1;

// One history record of a YEW.CFG image: where it lies, its header and its texts.
struct HistImage {
    std::size_t begin = 0, end = 0;
    int code = 0, maxLen = 0, type = 0;
    std::vector<std::string> newestFirst;
};

// The history records of a YEW.CFG image, the file manager's and the viewer's, up to the end
// record or the first record that cannot be read.
std::vector<HistImage> HistoriesOf(const std::string& b) {
    std::vector<HistImage> out;
    std::size_t at = 0;
    auto in = [&](int* v) {
        if (b.size() - at < 4) return false;
        unsigned u = 0;
        for (int i = 0; i < 4; ++i)
            u |= unsigned(static_cast<unsigned char>(b[at + std::size_t(i)])) << (8 * i);
        *v = int(u);
        at += 4;
        return true;
    };
    auto skip = [&](int n) {
        if (n < 0 || std::size_t(n) > b.size() - at) return false;
        at += std::size_t(n);
        return true;
    };
    auto hist = [&](int code) {
        HistImage h;
        h.code = code;
        h.begin = at - 4;
        int next, count;
        if (!in(&h.maxLen) || !in(&h.type) || !in(&next) || !in(&count) || next < 0 || count < 0 ||
            next > HIST_MAX_ENTRIES || count > HIST_MAX_ENTRIES)
            return false;
        std::vector<std::string> slots;
        for (int i = 0; i < count; ++i) {
            int n;
            const std::size_t from = at + 4;
            if (!in(&n) || !skip(n)) return false;
            slots.push_back(b.substr(from, std::size_t(n)));
        }
        for (int i = std::min(next, count) - 1; i >= 0; --i) h.newestFirst.push_back(slots[std::size_t(i)]);
        h.end = at;
        out.push_back(h);
        return true;
    };
    auto viewer = [&] {
        for (;;) {
            int code, v;
            if (!in(&code)) return false;
            if (code == VIEWER_END) return true;
            if (code >= VIEWER_HST_FIRST && code <= VIEWER_HST_LAST ? !hist(code) : !in(&v)) return false;
        }
    };
    int magic;
    if (!in(&magic) || magic != CFG_MAGIC) return out;
    for (;;) {
        int code, v;
        if (!in(&code) || code == CFG_END) break;
        bool ok;
        if (FindInt(code)) ok = in(&v);
        else if (FindHist(code)) ok = hist(code);
        else if (code == CFG_OS2_EDITOR || code == CFG_DOS_EDITOR) ok = in(&v) && (v <= 0 || skip(v));
        else if (code == CFG_COLORS) ok = in(&v) && v >= 0 && v <= NUM_COLORS && skip(4 * v);
        else if (code == CFG_VIEWER) ok = viewer();
        else ok = false;
        if (!ok) break;
    }
    return out;
}

void PutInt(std::string* out, int v) {
    for (int i = 0; i < 4; ++i) *out += char(unsigned(v) >> (8 * i));
}

// A history record of the image's header holding the texts (those its longest text allows).
std::string HistRecordBytes(const HistImage& h, const std::vector<std::string>& newestFirst) {
    std::vector<std::string> fit;
    for (const std::string& t : newestFirst)
        if (int(fit.size()) < HIST_MAX_ENTRIES && !t.empty() && int(t.size()) <= h.maxLen &&
            t.find('\0') == std::string::npos)
            fit.push_back(t);
    std::string out;
    const int n = int(fit.size());
    for (int v : {h.code, h.maxLen, h.type, n, HIST_MAX_ENTRIES}) PutInt(&out, v);
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        const std::string& t = i < n ? fit[std::size_t(n - 1 - i)] : std::string();
        PutInt(&out, int(t.size()));
        out += t;
    }
    return out;
}

// The histories as the run started (after the load), by record code.
std::map<int, std::vector<std::string>> loadedHistories;

// The image to save: this run's, each history merged with the same history of the file on disk.
std::string MergedImage(const std::string& live, const std::string& disk) {
    std::map<int, std::vector<std::string>> onDisk;
    for (const HistImage& h : HistoriesOf(disk)) onDisk[h.code] = h.newestFirst;
    std::string out;
    std::size_t at = 0;
    for (const HistImage& h : HistoriesOf(live)) {
        out.append(live, at, h.begin - at);
        out += HistRecordBytes(h, settings_merge_history(loadedHistories[h.code], h.newestFirst,
                                                         onDisk[h.code], HIST_MAX_ENTRIES));
        at = h.end;
    }
    out.append(live, at, std::string::npos);
    return out;
}

// The image of a save of the settings in effect, through the record writer; false when it could
// not be made.
bool LiveImage(char* buf, std::string* image) {
    UniqueFd fd(memfd_create("yew.cfg", MFD_CLOEXEC));
    if (!fd.Valid()) return false;
    Saver sv{CfgStream{fd.Get(), buf, CFG_BUF_LEN, 0, 0}};
    sv.Int(CFG_MAGIC);
    sv.Records();
    sv.failed |= cfg_flush(&sv.s);
    if (sv.failed || lseek(fd.Get(), 0, SEEK_SET) != 0) return false;
    image->clear();
    for (;;) {
        const ssize_t n = read(fd.Get(), buf, CFG_BUF_LEN);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        image->append(buf, std::size_t(n));
    }
}

// The contents of the plain file name; empty for anything else.
std::string PlainFileBytes(const std::string& name) {
    std::string out;
    UniqueFd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!fd.Valid() || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return out;
    char chunk[8192];
    for (ssize_t n; (n = read(fd.Get(), chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        out.append(chunk, std::size_t(n));
    }
    return out;
}

// The file a save replaces: a symbolic link is followed, so a configuration kept elsewhere stays there.
std::string SaveTarget(const std::string& name) {
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(name.c_str(), real)) return real;
    }
    return name;
}

// Permission bits of the new file: those of the file it replaces, else what the umask allows.
mode_t NewFileMode(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}   // namespace

std::string UserConfigPath(const char* yewConfig, const char* xdgConfigHome, const char* home) {
    if (yewConfig && *yewConfig) return yewConfig;
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/yew/yew.cfg";
    if (home && *home) return std::string(home) + "/.config/yew/yew.cfg";
    return {};
}

namespace {

// The user's file from the environment.
std::string UserConfigFromEnvironment() {
    return UserConfigPath(std::getenv("YEW_CONFIG"), std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

// The system's defaults: yew.cfg beside the running program.
std::string SystemConfigName(const char* progPath) {
    const std::string dir = DirPart(ProgramPath(progPath));
    return dir.empty() ? std::string() : dir + "yew.cfg";
}

// Opens a settings file for reading; -1 unless it is a plain file that can be read.
int OpenSettings(const std::string& name) {
    // Non-blocking so that a named pipe in its place cannot hang the start; only a plain file is read.
    int fd = name.empty() ? -1 : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        return -1;
    }
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Creates the folders of the user's file that are missing, for the owner only.
void MakeFolders(const std::string& file) {
    for (std::size_t slash = file.find('/', 1); slash != std::string::npos; slash = file.find('/', slash + 1))
        mkdir(file.substr(0, slash).c_str(), 0700);
}

}   // namespace

std::string ConfigFileName(const char* progPath) {
    if (cfgWhere == Where::CHOSEN_DIR) {
        std::string dir = cfgDir;
        if (dir.empty()) return {};
        if (dir.back() != '/') dir += '/';
        return dir + "yew.cfg";
    }
    return UserConfigFromEnvironment();
}

void ConfigUseDirectory(const char* dir) {
    loadedHistories.clear();
    cfgWhere = dir ? Where::CHOSEN_DIR : Where::DEFAULT;
    cfgDir = dir ? dir : "";
}

void ConfigUseNone() {
    loadedHistories.clear();
    cfgWhere = Where::NOWHERE;
}

namespace {

// YEW_CONFIG=/dev/null (or another name of the null device): no settings files at all.
bool IsNullDevice(const std::string& name) {
    struct stat st, null;
    return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
           stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

// The message of a load: YEW.CFG's, then the lines the settings file could not use.
const char* WithSettingsReport(const char* msg, const std::string& report) {
    static std::string text;
    if (report.empty()) return msg;
    text = std::string(msg ? msg : "") + report;
    return text.c_str();
}

const char* LoadCfgFile(const char* progPath) {
    char* buf = static_cast<char*>(YEW_MALLOC(CFG_BUF_LEN));
    if (!buf) return "Out of memory loading YEW.CFG\n";

    // The user's file; a user who has none yet starts from the system's defaults.
    int fd = OpenSettings(ConfigFileName(progPath));
    if (fd < 0 && cfgWhere == Where::DEFAULT) fd = OpenSettings(SystemConfigName(progPath));
    if (fd < 0) {
        YEW_FREE(buf);
        return "Warning: Unable to locate YEW.CFG. Using defaults.\n";
    }

    Loader ld{CfgStream{fd, buf, CFG_BUF_LEN, 0, 0}};
    int magic = 0;
    const char* msg = nullptr;
    if (!ld.Int(&magic) || magic != CFG_MAGIC) msg = "Bad format in YEW.CFG. Using defaults.\n";
    else if (!ld.Records()) msg = "\aCorrupt YEW.CFG file.  Using defaults...\n";
    close(fd);
    YEW_FREE(buf);
    return msg;
}

// Keeps the histories the run starts from: the save tells this run's new entries by them.
void RememberLoadedHistories() {
    loadedHistories.clear();
    char* buf = static_cast<char*>(YEW_MALLOC(CFG_BUF_LEN));
    std::string image;
    if (buf && LiveImage(buf, &image))
        for (const HistImage& h : HistoriesOf(image)) loadedHistories[h.code] = h.newestFirst;
    YEW_FREE(buf);
}

// The settings files beside YEW.CFG; the caller holds their lock.
const char* SaveSettingsFiles(const std::string& name) {
    const int err = settings_save();
    if (err == 0) return nullptr;
    static std::string text;
    text = "Warning: Unable to write " + settings_file_name(name, "conf") + " or " +
           settings_file_name(name, "hist") + ": " + std::strerror(err) + "\n";
    return text.c_str();
}

const char* SaveCfgFile(const char* progPath, char* buf) {
    // The new file is written beside the old one without a name and takes the name only when
    // complete, so a failed save (a full disk, say) or a signal leaves the old settings in place.
    const std::string name = ConfigFileName(progPath);
    const std::string target = name.empty() ? name : SaveTarget(name);
    // Only a plain file is replaced: a folder, a device or a named pipe in its place stays.
    struct stat st;
    const bool exists = !target.empty() && stat(target.c_str(), &st) == 0;
    if (target.empty() || (exists && !S_ISREG(st.st_mode))) return "Warning: Unable to create YEW.CFG.\n";
    const char* chosen = std::getenv("YEW_CONFIG");
    if (cfgWhere == Where::DEFAULT && !(chosen && *chosen)) MakeFolders(target);

    // Another copy saving at the same time is waited for; its histories are then merged.
    SettingsLock lock(name);
    std::string image;
    if (!LiveImage(buf, &image)) return "ERROR while writing YEW.CFG.\n";
    image = MergedImage(image, PlainFileBytes(target));

    const mode_t mode = NewFileMode(target);
    TempFile temp;
    UniqueFd inPlace;
    int err = temp.Create(target, mode, ".yew.cfg-");
    if (err != 0 && exists && (err == EACCES || err == EPERM || err == EROFS)) {
        // A folder that takes no new file: a file the user may write is rewritten in place, with
        // every signal held so that it is never left half written.
        inPlace = UniqueFd(open(target.c_str(), O_WRONLY | O_CLOEXEC));
        if (inPlace.Valid()) err = 0;
    }
    if (err != 0) return "Warning: Unable to create YEW.CFG.\n";
    std::optional<SignalsHeld> held;
    if (inPlace.Valid()) {
        held.emplace();
        if (ftruncate(inPlace.Get(), 0) != 0) return "Unable to write to YEW.CFG!";
    } else {
        fchmod(temp.Fd(), mode);   // the umask would otherwise have its say
    }
    const int fd = inPlace.Valid() ? inPlace.Get() : temp.Fd();

    CfgStream s{fd, buf, CFG_BUF_LEN, 0, 0};
    const char* msg = nullptr;
    if (cfg_write(&s, image.data(), 4) != 0) {
        msg = "Unable to write to YEW.CFG!";
    } else {
        int failed = cfg_write(&s, image.data() + 4, unsigned(image.size() - 4));
        failed |= cfg_flush(&s);
        if (failed || fsync(fd) != 0) msg = "ERROR while writing YEW.CFG.\n";
    }
    if (inPlace.Valid()) {
        if (inPlace.Close() != 0 && !msg) msg = "ERROR while writing YEW.CFG.\n";
    } else if (!msg) {
        if (temp.Commit(target, true) != 0 || temp.CloseFd() != 0) msg = "ERROR while writing YEW.CFG.\n";
        if (!msg) {
            // Make the new name itself last; a directory that cannot be synced changes nothing here.
            const std::string dir = DirPart(target);
            UniqueFd dfd(open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dfd.Valid()) fsync(dfd.Get());
        }
    }
    // The settings files go with YEW.CFG, under the same lock.
    return msg ? msg : SaveSettingsFiles(name);
}

}   // namespace

const char* LoadConfig(const char* progPath) {
    loadedHistories.clear();
    const std::string name = ConfigFileName(progPath);
    if (cfgWhere == Where::NOWHERE || IsNullDevice(name)) {
        settings_use_none();
        return nullptr;
    }
    std::string report;
    settings_load(name, &report);
    const char* msg = LoadCfgFile(progPath);
    RememberLoadedHistories();
    return WithSettingsReport(msg, report);
}

const char* SaveConfig(const char* progPath) {
    if (cfgWhere == Where::NOWHERE || IsNullDevice(ConfigFileName(progPath))) return nullptr;
    char* buf = static_cast<char*>(YEW_MALLOC(CFG_BUF_LEN));
    if (!buf) return "Out of memory saving YEW.CFG\n";
    const char* msg = SaveCfgFile(progPath, buf);
    YEW_FREE(buf);
    return msg;
}
