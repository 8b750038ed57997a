// The found list: the search's results merged into the panel's sorted list as they come (a few
// redraws a second), the top line naming the search, and the commands that differ on the list.
#include "filer/foundlist.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/hist.h"
#include "common/lineinput.h"
#include "common/messages.h"
#include "common/settings.h"
#include "cons32/cons32.h"
#include "filer/complete.h"
#include "filer/cursor.h"
#include "filer/dirupdate.h"
#include "filer/fileman.h"
#include "filer/findwalk.h"
#include "filer/marking.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "platform/filecopy.h"

namespace {

using Clock = std::chrono::steady_clock;

// Results closer together than this are drawn together.
constexpr auto MERGE = std::chrono::milliseconds(100);

struct FoundState {
    bool active = false;
    std::string start;   // the folder the search started in (the current directory)
    std::string specs, containing;
    FindWalk walk;
    bool running = false;
    bool stopped = false;
    std::vector<FoundFile> pending;
    Clock::time_point lastDraw;
    int found = 0;
};

// The one search state of the process is reached only through this function: it is made on the
// first call and never deleted.
FoundState& S() {
    static FoundState* s = new FoundState;   // lives to the end: a walk's threads may outlast statics
    return *s;
}

HIST* ContainingHistory() {
    // Made once on the first call and set to compare entries exactly; FindKey loads it from the
    // settings before each prompt and saves it back afterwards.
    static HIST* h = [] {
        HIST* made = hist_create(SETTINGS_TEXT_MAX, HIST_TEXT);
        hist_compare_exactly(made);
        return made;
    }();
    return h;
}

// Registered at each use: a registration keeps the value loaded before.
void RegisterSettings() {
    settings_register_bool(FIND_CROSS_SETTING, false);
    settings_register_bool(FIND_FOLLOW_SETTING, false);
}

// Splits at commas and drops empty pieces: "*.c,,*.h," gives {"*.c", "*.h"}, and "" gives an empty
// vector, which FindOptions reads as every name. Spaces are kept as typed.
std::vector<std::string> SplitSpecs(const std::string& text) {
    std::vector<std::string> specs;
    std::size_t p = 0;
    while (p <= text.size()) {
        std::size_t comma = text.find(',', p);
        if (comma == std::string::npos) comma = text.size();
        if (comma > p) specs.push_back(text.substr(p, comma - p));
        // When comma is text.size(), p passes the end and the loop stops.
        p = comma + 1;
    }
    return specs;
}

// The entry's name is the whole path relative to the start folder. Only the fixed fields are
// copied, and the folder flag is taken from the directory attribute.
FILE_INFO* MakeEntry(DIR_INFO* dir, const FoundFile& f) {
    FILE_INFO* e = NewFile(dir, f.path.c_str());
    e->ulSize = f.info.cbFile;
    e->ulEASize = f.info.cbEAList;
    e->ulAttr = f.info.attrFile;
    e->fdateWrite = f.info.fdateWrite;
    e->ftimeWrite = f.info.ftimeWrite;
    e->fdateCreate = f.info.fdateCreate;
    e->ftimeCreate = f.info.ftimeCreate;
    e->fdateAccess = f.info.fdateAccess;
    e->ftimeAccess = f.info.ftimeAccess;
    e->fDir = (f.info.attrFile & FILE_DIRECTORY) != 0;
    return e;
}

// "Searching: N found" while the search runs.
void ShowProgress(DIR_INFO* dir) {
    const std::string text = "Searching: " + std::to_string(S().found) + " found   ESC stops";
    VIDWRITESTRINGEOL(text.c_str(), dir->lay.iMsgRow, 0, COLOR_TOP_BOTTOM, dir->lay.iScreenWidth - 1);
}

// The list after entries arrived or went: files, cursor, counts and side pane.
void Redraw(DIR_INFO* dir) {
    // With at most one entry, or a cursor past the last entry, the whole panel is drawn again;
    // otherwise only the entries are.
    if (dir->list.iNumFile <= 1 || dir->lay.iCursorFile >= dir->list.iNumFile) {
        DrawAll(dir);
        return;
    }
    DrawEntries(dir);
}

// Puts the pending results in the list, the cursor staying on its entry.
void Merge(DIR_INFO* dir) {
    // Each pending result becomes a new entry, InsertEntries places the batch, and the found count
    // grows by the batch size.
    FoundState& s = S();
    if (s.pending.empty()) return;
    std::vector<FILE_INFO*> fresh;
    for (const FoundFile& f : s.pending) fresh.push_back(MakeEntry(dir, f));
    s.found += int(fresh.size());
    s.pending.clear();
    InsertEntries(dir, &fresh);
}

// The end of the search: the list is left to draw with the count and the folders that could not
// be read.
FilerPaint Finish(DIR_INFO* dir) {
    FoundState& s = S();
    // Waiting first means the walk's threads have ended, so this Take gets every result still held
    // and Unreadable is complete.
    s.walk.Wait();
    std::vector<FoundFile> rest;
    s.walk.Take(&rest);
    for (FoundFile& f : rest) s.pending.push_back(std::move(f));
    Merge(dir);
    s.running = false;
    const std::vector<std::string> bad = s.walk.Unreadable();
    std::string text = (s.stopped ? "Stopped: " : "") + std::to_string(s.found) + " found";
    if (!bad.empty()) {
        text +=
            ", " + std::to_string(bad.size()) + (bad.size() == 1 ? " folder" : " folders") + " unreadable:";
        for (const std::string& b : bad) {
            // Once the message passes 200 characters, " ..." ends it and the rest of the folders
            // are left out; the folder that crossed the limit is still shown whole.
            if (text.size() > 200) {
                text += " ...";
                break;
            }
            text += " " + b;
        }
    }
    return {PAINT_ALL, text};
}

}   // namespace

bool FoundActive() { return S().active; }
bool FoundRunning() { return S().active && S().running; }
const std::string& FoundStartPath() { return S().start; }

std::string FoundTitle() {
    const FoundState& s = S();
    // Start "/home", no specs and containing "foo" give "Found in /home: * containing foo".
    std::string t = "Found in " + s.start + ": " + (s.specs.empty() ? "*" : s.specs);
    if (!s.containing.empty()) t += " containing " + s.containing;
    return t;
}

std::string FoundViewSearch() {
    const FoundState& s = S();
    const std::string& c = s.containing;
    if (!s.active || c.empty()) return "";
    // "/ab/" gives "rab". A lone "/" is shorter than 2, so it gives "t/". This is the same slash
    // test that FindStart uses to choose the matcher.
    if (c.size() >= 2 && c.front() == '/' && c.back() == '/') return "r" + c.substr(1, c.size() - 2);
    return "t" + c;
}

int FindStart(DIR_INFO* dir, const std::string& specs, const std::string& containing) {
    RegisterSettings();
    // Any earlier walk is stopped and waited for before the new one starts.
    FoundForget();
    FindOptions opt;
    opt.specs = SplitSpecs(specs);
    opt.crossFileSystems = settings_get_bool(FIND_CROSS_SETTING);
    opt.followLinks = settings_get_bool(FIND_FOLLOW_SETTING);
    if (containing.size() >= 2 && containing.front() == '/' && containing.back() == '/') {
        std::string error;
        opt.content = MakeRegexMatcher(containing.substr(1, containing.size() - 2), &error);
        // A null matcher here means the expression did not compile; no walk has started, and the
        // panel keeps its folder.
        if (!opt.content) {
            error_notify(MsgOf(dir), "Bad regular expression: %s", error.c_str());
            return 1;
        }
    } else {
        // An empty text gives a null matcher, which makes the search by name only.
        opt.content = MakeTextMatcher(containing);
    }
    const std::string start = dir->list.szPath;
    FoundState& s = S();
    if (!s.walk.Start(start, std::move(opt))) {
        error_notify(MsgOf(dir), "Unable to read %s", start.c_str());
        return 1;
    }
    SetPath(dir, start.c_str());   // the folder's entries give way to the results
    // The state is set only after Start succeeds; a failed start leaves the list inactive, as
    // FoundForget left it.
    s.active = true;
    s.running = true;
    s.stopped = false;
    s.start = start;
    s.specs = specs;
    s.containing = containing;
    s.pending.clear();
    s.found = 0;
    // The zero time point is more than MERGE before now, so the first results are drawn as soon as
    // FoundService sees them.
    s.lastDraw = Clock::time_point();
    // ".." leads back to the folder.
    std::vector<FILE_INFO*> up{NewFile(dir, "..")};
    // The ".." entry is marked as a folder through both its flag and its attribute.
    up[0]->fDir = 1;
    up[0]->ulAttr = FILE_DIRECTORY;
    InsertEntries(dir, &up);
    SetWindow(dir);
    SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    DrawAll(dir);
    ShowProgress(dir);
    return 0;
}

// While no search runs, this is -1 and the key wait watches nothing for the search.
int FoundFd() { return FoundRunning() ? S().walk.Fd() : -1; }

// Milliseconds until pending results are due to be drawn: a draw 40 ms ago leaves 60, an overdue
// draw gives 0, and -1 means there is nothing to wait for.
int FoundTimeout() {
    if (!FoundRunning() || S().pending.empty()) return -1;
    const auto left = S().lastDraw + MERGE - Clock::now();
    return int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
}

bool FoundService(DIR_INFO* dir) {
    FoundState& s = S();
    if (!FoundRunning()) return false;
    std::vector<FoundFile> got;
    // Take returns false once the walk has ended and everything is taken; Finish then merges what
    // remains and paints the final count.
    const bool more = s.walk.Take(&got);
    for (FoundFile& f : got) s.pending.push_back(std::move(f));
    if (!more) {
        PaintAfterCommand(dir, Finish(dir));
        return true;
    }
    // Results taken within MERGE of the last draw stay pending; FoundTimeout wakes the loop when
    // they are due.
    if (s.pending.empty() || Clock::now() - s.lastDraw < MERGE) return false;
    Merge(dir);
    s.lastDraw = Clock::now();
    Redraw(dir);
    ShowProgress(dir);
    return true;
}

void FoundFinish(DIR_INFO* dir) {
    if (!FoundRunning()) return;
    // After the wait, Take in FoundService returns the rest with false, so the call ends in
    // Finish.
    S().walk.Wait();
    FoundService(dir);
}

FilerPaint FoundStop(DIR_INFO* dir) {
    if (!FoundRunning()) return {};
    // The flag is set before Finish builds its message, so the message starts with "Stopped: ".
    S().stopped = true;
    S().walk.Stop();
    return Finish(dir);
}

void FoundForget() {
    FoundState& s = S();
    if (!s.active) return;
    // The walk is stopped and waited for before the state is cleared, so no worker is still
    // running once the list is inactive.
    s.walk.Stop();
    s.walk.Wait();
    s.active = false;
    s.running = false;
    s.pending.clear();
}

void FoundRefresh(DIR_INFO* dir) {
    std::vector<std::string> names;
    // Each entry except ".." is read again by its path relative to the current folder.
    for (int i = 0; i < dir->list.iNumFile; ++i)
        if (std::strcmp(dir->list.pFiles[i]->sName, "..") != 0)
            names.emplace_back(dir->list.pFiles[i]->sName);
    UpdateEntries(dir, names, UPDATE_NO_FILTER);
}

FilerPaint FindKey(DIR_INFO* dir, FILER_LOOP*, int) {
    RegisterSettings();
    const int row = dir->lay.iMsgRow;
    const int last = dir->lay.iScreenWidth - 1;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL("Find files:", row, 0, COLOR_TOP_BOTTOM, last);
    VIDWRITESTRINGEOL("Separate multiple file specs with commas (ex. *.c,*.h,*.rc)", row + 1, 1,
                      COLOR_TOP_BOTTOM, last);
    // 80 typed characters plus the terminator.
    char specs[81] = "";
    if (line_input(row, 12, specs, dir->lay.iScreenWidth - 15, 80, dir->hists.hstFileSpec,
                   LI_ADD_HISTORY | LI_NO_SLASH, nullptr, NameCompleter(COMPLETE_LIST)) != 0)
        return {PAINT_BOTTOM};
    HIST* h = ContainingHistory();
    settings_get_history(FIND_TEXT_HISTORY, h);
    VIDWRITESTRINGEOL("Containing:", row, 0, COLOR_TOP_BOTTOM, last);
    VIDWRITESTRINGEOL("Empty: by name only; /text/ is a regular expression", row + 1, 1, COLOR_TOP_BOTTOM,
                      last);
    char text[SETTINGS_TEXT_MAX + 1] = "";
    const int rc =
        line_input(row, 12, text, dir->lay.iScreenWidth - 15, SETTINGS_TEXT_MAX, h, LI_ADD_HISTORY, nullptr);
    // The history is saved back even when the prompt was cancelled.
    settings_put_history(FIND_TEXT_HISTORY, h);
    // A cancelled prompt or a failed start means the bottom lines must be drawn again; a started
    // search has already drawn the panel.
    if (rc != 0 || FindStart(dir, specs, text) != 0) return {PAINT_BOTTOM};
    return {};
}

FilerPaint FoundBackKey(DIR_INFO* dir, FILER_LOOP*, int) {
    if (FoundActive()) {
        const std::string start = S().start;
        // From a found list, Backspace returns to the folder the search started in, with the
        // cursor reset.
        return ReadPath(dir, start.c_str(), CHDIR_RESET_CURSOR);
    }
    // Outside a found list, Backspace goes to the parent folder.
    if (std::strcmp(dir->list.szPath, "/") != 0) return ReadPath(dir, "..", CHDIR_RESET_CURSOR);
    beep();   // the root has no parent
    return {};
}

FilerPaint FoundEscKey(DIR_INFO* dir, FILER_LOOP* loop, int) {
    if (FoundRunning()) return FoundStop(dir);
    // ESC with no running search quits and restores the screen.
    loop->fQuit = 1;
    loop->fRestore = 1;
    return {};
}

FilerPaint FoundRenameKey(DIR_INFO* dir, FILER_LOOP* loop, int key) {
    if (!FoundActive()) return FilemanRenameKey(dir, loop, key);
    const std::string rel = dir->list.pFiles[dir->lay.iCursorFile]->sName;
    if (rel == "..") {
        error_notify(MsgOf(dir), "You can't rename that directory!");
        return {PAINT_BOTTOM};
    }
    // The typed name is taken in the entry's own folder.
    const std::size_t slash = rel.rfind('/');
    // For "src/a.c", folder is "src/" and base is "a.c"; typing "../b.c" gives "src/../b.c", which
    // normalizes to "b.c".
    const std::string folder = slash == std::string::npos ? "" : rel.substr(0, slash + 1);
    const std::string base = rel.substr(folder.size());
    char target[FILENAME_BUF];
    if (PromptForFileName(dir, target, "Rename file", base.c_str(), dir->hists.hstRename, PF_TRANSFORM) != 0)
        return {PAINT_BOTTOM};
    if (target[0] == 0) {
        error_notify(MsgOf(dir), "You must supply a new name!");
        return {PAINT_BOTTOM};
    }
    const std::string to = std::filesystem::path(folder + target).lexically_normal().string();
    // Both the normalized text and SameFile are checked, so another spelling of the same file is
    // refused too.
    if (to == rel || SameFile(to.c_str(), rel.c_str())) {
        error_notify(MsgOf(dir), "You cannot rename the file to itself");
        return {PAINT_BOTTOM};
    }
    // A nonzero return is an error number, shown through strerror.
    if (int err = RenameNoReplace(rel.c_str(), to.c_str())) {
        error_notify(MsgOf(dir), "%s", std::strerror(err));
        return {PAINT_BOTTOM, "unable to rename file"};
    }
    // Both the old and the new path are read again, then the cursor moves to the new entry when it
    // is in the list.
    UpdateEntries(dir, {rel, to}, UPDATE_NO_FILTER);
    const int at = FindEntryByName(dir, to.c_str());
    if (at >= 0) dir->lay.iCursorFile = at;
    return {PAINT_ALL, "file renamed"};
}
