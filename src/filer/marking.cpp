// Marking entries: Insert and Space toggle the entry under the cursor, + and - mark and unmark
// by a wildcard list, the message row counts the marked entries, and a re-read keeps the marks.
#include "filer/marking.h"

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/lineinput.h"
#include "common/numfmt.h"
#include "cons32/cons32.h"
#include "filer/cursor.h"
#include "filer/scr.h"

namespace {

bool IsDotDot(const FILE_INFO* f) { return std::strcmp(f->sName, "..") == 0; }

// The comma-separated list split as the file specification prompt splits it (at most 31).
std::vector<std::string> SplitSpecs(const char* text) {
    std::vector<std::string> specs;
    for (const char* p = text; *p && int(specs.size()) < MAX_FILESPECS - 1;) {
        const char* end = std::strchr(p, ',');
        if (end == nullptr) end = p + std::strlen(p);
        if (end > p) specs.emplace_back(p, std::size_t(end - p));
        p = *end ? end + 1 : end;
    }
    return specs;
}

// Marks (or unmarks) every entry but ".." whose name matches one of the specifications; returns
// how many entries changed.
int MarkMatching(DIR_INFO* dir, const std::vector<std::string>& specs, bool mark) {
    std::vector<char*> list;
    for (const std::string& s : specs) list.push_back(const_cast<char*>(s.c_str()));
    list.push_back(nullptr);
    int changed = 0;
    for (int i = 0; i < dir->list.iNumFile; ++i) {
        FILE_INFO* f = dir->list.pFiles[i];
        // The name without its folders (entries of a found list carry them).
        const char* slash = std::strrchr(f->sName, '/');
        if (IsDotDot(f) || MatchSpecs(list.data(), slash ? slash + 1 : f->sName, 0) != 0) continue;
        if (f->fMarked != (mark ? 1 : 0)) ++changed;
        f->fMarked = mark ? 1 : 0;
    }
    return changed;
}

}   // namespace

int MarkedCount(const DIR_INFO* dir, std::uint64_t* bytes) {
    int n = 0;
    std::uint64_t total = 0;
    for (int i = 0; i < dir->list.iNumFile; ++i) {
        const FILE_INFO* f = dir->list.pFiles[i];
        if (!f->fMarked) continue;
        ++n;
        if (!f->fDir) total += f->ulSize;
    }
    if (bytes) *bytes = total;
    return n;
}

std::vector<std::string> MarkedNames(const DIR_INFO* dir) {
    std::vector<std::string> names;
    for (int i = 0; i < dir->list.iNumFile; ++i)
        if (dir->list.pFiles[i]->fMarked) names.emplace_back(dir->list.pFiles[i]->sName);
    return names;
}

void MarkNames(DIR_INFO* dir, const std::vector<std::string>& names) {
    if (names.empty()) return;
    const std::unordered_set<std::string> set(names.begin(), names.end());
    for (int i = 0; i < dir->list.iNumFile; ++i) {
        FILE_INFO* f = dir->list.pFiles[i];
        if (!IsDotDot(f) && set.count(f->sName)) f->fMarked = 1;
    }
}

void UnmarkNames(DIR_INFO* dir, const std::vector<std::string>& names) {
    if (names.empty()) return;
    const std::unordered_set<std::string> set(names.begin(), names.end());
    for (int i = 0; i < dir->list.iNumFile; ++i)
        if (set.count(dir->list.pFiles[i]->sName)) dir->list.pFiles[i]->fMarked = 0;
}

void DrawMarkedCount(DIR_INFO* dir) {
    std::uint64_t bytes = 0;
    const int n = MarkedCount(dir, &bytes);
    if (n == 0) return;
    char num[NUM_COMMAS_LEN];
    const std::string text = std::to_string(n) + " marked, " + num_commas(num, bytes) + " bytes";
    // Right-aligned before the key hint, clear of the status messages that start at column 0.
    const int end = dir->lay.iScreenWidth - 17;
    const int col = end - int(text.size());
    if (col < 0) return;
    VIDWRITESTRING(text.c_str(), dir->lay.iMsgRow, col, COLOR_TOP_BOTTOM);
}

// Draws the panel's entries again after marks changed, with the cursor; the count on the bottom
// lines is the loop's to draw.
static void RedrawMarks(DIR_INFO* dir) {
    DrawFiles(dir);
    HighlightCursor(dir);
}

FilerPaint ToggleMarkKey(DIR_INFO* dir, FILER_LOOP*, int) {
    FILE_INFO* f = dir->list.pFiles[dir->lay.iCursorFile];
    const bool marks = !IsDotDot(f);
    if (marks) {
        f->fMarked = !f->fMarked;
        RedrawMarks(dir);
    }
    CursorDown(dir);
    return {marks ? PAINT_BOTTOM : PAINT_NONE};
}

FilerPaint MarkBySpecKey(DIR_INFO* dir, FILER_LOOP*, int key) {
    const bool mark = key == '+';
    const char* prompt = mark ? "Mark files:" : "Unmark files:";
    const int col = int(std::strlen(prompt));
    const int row = dir->lay.iMsgRow;
    const int last = dir->lay.iScreenWidth - 1;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL(prompt, row, 0, COLOR_TOP_BOTTOM, last);
    VIDWRITESTRINGEOL("Separate multiple file specs with commas (ex. *.c,*.h,*.rc)", row + 1, 1,
                      COLOR_TOP_BOTTOM, last);
    char text[81] = "";
    if (line_input(int(row), col, text, dir->lay.iScreenWidth - col - 3, 80, dir->hists.hstFileSpec,
                   LI_ADD_HISTORY | LI_NO_SLASH | LI_EMPTY_CANCELS, nullptr) != 0)
        return {PAINT_BOTTOM};
    MarkMatching(dir, SplitSpecs(text), mark);
    RedrawMarks(dir);
    return {PAINT_BOTTOM, MarkedCount(dir) == 0 ? "No entries marked" : ""};
}
