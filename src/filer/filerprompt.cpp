// The prompts of the directory model: "New path:", "New filespec:", and inverting the specifications.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/lineinput.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "filer/complete.h"
#include "filer/fileman.h"
#include "filer/filer.h"
#include "filer/scr.h"
#include "platform/dirsearch.h"

// Why path cannot be entered (an errno), or 0.
static int CannotEnter(const char* path) {
    struct stat st;
    // StatAnyLength yields an errno value or 0, and a nonzero value is passed straight out as the
    // reason the path is refused.
    if (int err = StatAnyLength(path, &st)) return err;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // A path too long for access is not refused here, because StatAnyLength has already reached
    // it; any other access failure is refused with its errno.
    if (access(path, X_OK) != 0 && errno != ENAMETOOLONG) return errno;
    return 0;
}

// A path that cannot be entered is refused with the reason; "~" and "~user" start a home folder.
FilerPaint PromptPath(DIR_INFO* dir) {
    const int row = dir->lay.iMsgRow;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL("New path:", row, 0, COLOR_TOP_BOTTOM, dir->lay.iScreenWidth - 1);
    char text[MAX_PATH_LEN + 1] = "";
    // Any nonzero result from line_input leaves the path as it was and repaints only the bottom
    // rows.
    if (line_input(int(row), 9, text, dir->lay.iScreenWidth - 12, MAX_PATH_LEN, dir->hists.hstPaths,
                   LI_EMPTY_CANCELS, nullptr, NameCompleter(COMPLETE_PATH | COMPLETE_DIRS)) != 0)
        return {PAINT_BOTTOM};
    // The expanded path is the one both checked and read, so an error names the folder that was
    // actually tried.
    const std::string path = ExpandHome(text);
    if (int err = CannotEnter(path.c_str())) {
        error_notify(MsgOf(dir), "%s: %s", path.c_str(), std::strerror(err));
        return {PAINT_BOTTOM};
    }
    return ReadPath(dir, path.c_str(), CHDIR_RESET_CURSOR);
}

void SetFileSpecs(DIR_INFO* dir, const char* text) {
    // Old specifications are freed first, so text with no names leaves the list empty and
    // ReadEntries then reads without a filter.
    for (int i = 0; i < MAX_FILESPECS; ++i) {
        if (dir->list.szFileSpecs[i]) YEW_FREE(dir->list.szFileSpecs[i]);
        dir->list.szFileSpecs[i] = nullptr;
    }
    int n = 0;
    const char* p = text;
    // At most 31 specifications are kept (the list ends with a null); the rest are ignored.
    while (*p && n < MAX_FILESPECS - 1) {
        trace_printf("Scanning %s\n", p);
        // Example: "*.c,,*.h" keeps "*.c" and "*.h"; the empty piece between the two commas fails
        // end > p and is skipped.
        const char* end = std::strchr(p, ',');
        if (end == nullptr) end = p + std::strlen(p);
        if (end > p) {
            std::string spec(p, std::size_t(end - p));
            trace_printf("Adding <%s> Len=%d\n", spec.c_str(), int(spec.size()));
            dir->list.szFileSpecs[n++] = YEW_STRDUP(spec.c_str());
        }
        // Steps past the comma, or stays on the terminator so the loop ends.
        p = *end ? end + 1 : end;
    }
}

FilerPaint PromptFileSpec(DIR_INFO* dir) {
    const int row = dir->lay.iMsgRow;
    const int last = dir->lay.iScreenWidth - 1;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL("New filespec:", row, 0, COLOR_TOP_BOTTOM, last);
    VIDWRITESTRINGEOL("Seperate multiple file specs with commas (ex. *.c,*.h,*.rc)", row + 1, 1,
                      COLOR_TOP_BOTTOM, last);
    char text[81] = "";
    if (line_input(int(row), 13, text, dir->lay.iScreenWidth - 16, 80, dir->hists.hstFileSpec,
                   LI_ADD_HISTORY | LI_NO_SLASH, nullptr) != 0)
        return {PAINT_BOTTOM};
    // A newly entered list always starts uninverted.
    dir->cfg.fInverted = 0;
    SetFileSpecs(dir, text);
    // "." rereads the current directory under the new specifications, with the cursor reset to the
    // first entry.
    return ReadPath(dir, ".", CHDIR_RESET_CURSOR);
}

FilerPaint InvertSpecs(DIR_INFO* dir) {
    // Without specifications ReadEntries applies no filter, so inverting would change nothing;
    // only the message is shown.
    if (dir->list.szFileSpecs[0] == nullptr) return {PAINT_NONE, "No file specs to invert"};
    dir->cfg.fInverted = !dir->cfg.fInverted;
    return {ReadPath(dir, ".", CHDIR_RESET_CURSOR),
            dir->cfg.fInverted ? "File specs inverted" : "File specs normal"};
}
