// The live panel: changes of the watched folder merged over a short window, then applied to the
// sorted list (or the folder read again whole when they are many) and drawn.
#include "filer/livepanel.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "cons32/cons32.h"
#include "filer/cursor.h"
#include "filer/dirupdate.h"
#include "filer/foundlist.h"
#include "filer/scr.h"
#include "platform/dirwatch.h"

namespace {

using Clock = std::chrono::steady_clock;

// Changes closer together than this are drawn together: a burst redraws a few times a second.
constexpr auto MERGE = std::chrono::milliseconds(100);
// More names than this (or than a quarter of the list) at once: reading the folder whole is cheaper.
constexpr std::size_t MANY_NAMES = 4096;

DirWatch watch;
std::unordered_set<std::string> pending;
int pendingFlags = 0;
Clock::time_point lastApply;
Clock::time_point nextPoll;

std::string NearestExistingFolder(std::string path) {
    for (;;) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
        const std::size_t slash = path.rfind('/');
        if (slash == std::string::npos || path == "/") return "/";
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
}

// The list changed: the files, the cursor, the counts and the side pane are drawn again (all of
// it when the list was or became empty, or the marked count changed). Nothing here walks the
// whole list: in a large folder one change stays cheap.
void Redraw(DIR_INFO* dir, int oldCount, int marksLost) {
    if (dir->list.iNumFile == 0 || oldCount == 0 || marksLost > 0) {
        DrawAll(dir);
        return;
    }
    DrawEntries(dir);
}

bool Apply(DIR_INFO* dir) {
    const int flags = pendingFlags;
    std::vector<std::string> names(pending.begin(), pending.end());
    pending.clear();
    pendingFlags = 0;
    lastApply = Clock::now();
    if (flags & WATCH_GONE) {
        const std::string gone = dir->list.szPath;
        const std::string parent = NearestExistingFolder(gone);
        ChangePath(dir, parent.c_str(), CHDIR_RESET_CURSOR);
        FilerStatus(dir, "%s is gone", gone.c_str());
        return true;
    }
    if ((flags & WATCH_RESCAN) ||
        names.size() > std::max<std::size_t>(MANY_NAMES, std::size_t(dir->list.iNumFile) / 4)) {
        const std::string path = dir->list.szPath;
        ChangePath(dir, path.c_str(), CHDIR_SAVE_CURSOR);
        return true;
    }
    if (names.empty()) return false;
    const int oldCount = dir->list.iNumFile;
    int marksLost = 0;
    if (UpdateEntries(dir, names, 0, &marksLost) == 0) return false;
    Redraw(dir, oldCount, marksLost);
    return true;
}

void Collect() {
    if (!watch.Watching()) return;
    if (watch.Polling()) {
        const auto now = Clock::now();
        if (now < nextPoll) return;
        nextPoll = now + std::chrono::milliseconds(DirWatch::POLL_MS);
    }
    pendingFlags |= watch.Read(&pending);
}

}   // namespace

void LivePanelFollow(DIR_INFO* dir) {
    if (FoundActive()) {   // a found list is no folder
        LivePanelStop();
        return;
    }
    if (watch.Watching() && watch.Path() == dir->list.szPath) return;
    pending.clear();
    pendingFlags = 0;
    if (!watch.Watch(dir->list.szPath)) return;
    nextPoll = Clock::now() + std::chrono::milliseconds(DirWatch::POLL_MS);
}

void LivePanelStop() {
    watch.Stop();
    pending.clear();
    pendingFlags = 0;
}

int LivePanelFd() { return watch.Fd(); }

int LivePanelTimeout() {
    if (!watch.Watching()) return -1;
    const auto now = Clock::now();
    auto at = Clock::time_point::max();
    if (!pending.empty() || pendingFlags) at = lastApply + MERGE;
    if (watch.Polling()) at = std::min(at, nextPoll);
    if (at == Clock::time_point::max()) return -1;
    return int(
        std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(at - now).count()));
}

bool LivePanelService(DIR_INFO* dir) {
    Collect();
    if (pending.empty() && !pendingFlags) return false;
    if (Clock::now() - lastApply < MERGE) return false;
    return Apply(dir);
}

bool LivePanelFlush(DIR_INFO* dir) {
    if (watch.Watching() && !watch.Polling()) pendingFlags |= watch.Read(&pending);
    else if (watch.Polling()) {
        nextPoll = Clock::time_point();
        Collect();
    }
    if (pending.empty() && !pendingFlags) return false;
    return Apply(dir);
}
