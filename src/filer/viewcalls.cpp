// Key commands of the file manager that call the viewer library: viewing a file and AutoView.
#include "filer/viewcalls.h"

#include <string>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "filer/foundlist.h"
#include "filer/scr.h"
#include "lister/textview.h"

std::string ViewErrorReason(const char* name, int code) {
    if (code != VIEW_RC_OPEN_FAILED && code != VIEW_RC_STAT_FAILED) return {};
    struct stat st;
    if (lstat(name, &st) == 0 && S_ISLNK(st.st_mode) && stat(name, &st) != 0 && errno == ENOENT)
        return "The link points nowhere";
    const int fd = open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    int err = fd < 0 ? errno : fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (fd >= 0) close(fd);
    return err ? std::strerror(err) : std::string();
}

FilerPaint ViewCursorFileKey(DIR_INFO* dir, FILER_LOOP* loop, int) {
    // The name is copied: the entries may be re-read while the view runs.
    std::string name = dir->list.pFiles[dir->lay.iCursorFile]->sName;
    // A file of a search by content opens at its first match.
    const std::string search = FoundViewSearch();
    if (!search.empty()) name += std::string(1, '\0') + search;
    const int result = TEXTVIEW(name.c_str(), search.empty() ? 0 : TV_AT_MATCH);
    // A failed read returns its value unchanged; its bit 8 does not mean updated defaults.
    if ((result & VIEW_RC_DEFAULTS_UPDATED) && result != VIEW_ABORT) UpdateDefaults(dir);
    const int code = result & 0xFF;
    if (code > 3) {
        if (PanelLayoutStale(dir)) DrawAll(dir);   // the view took a new screen size: rows moved
        MsgArea area{dir->lay.iMsgRow, &dir->lay.tMessage};
        const std::string reason = ViewErrorReason(name.c_str(), code);
        if (reason.empty()) error_notify(&area, "Error #%d viewing file!", code);
        else error_notify(&area, "Error #%d viewing file! %s", code, reason.c_str());
        return {PAINT_ALL};
    } else if (code == VIEW_RC_RETURN) {
        return {PAINT_ALL};
    } else if (code == VIEW_RC_QUIT_LEAVE) {
        loop->fQuit = 1;
        loop->fRestore = 0;
    } else if (code == VIEW_RC_EXIT_RESTORE) {
        loop->fQuit = 1;
        loop->fRestore = 1;
    } else {
        report_fatal(__FILE__, __LINE__, "Invalid return from TextView():%d", code);
    }
    return {};
}

FilerPaint AutoViewKey(DIR_INFO* dir, FILER_LOOP*, int) { return ToggleAutoView(dir); }
