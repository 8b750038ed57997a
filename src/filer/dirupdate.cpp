// Single-entry changes applied to the sorted entry list: look-up, removal, sorted insertion.
#include "filer/dirupdate.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <unordered_map>
#include <unordered_set>

#include "common/yewalloc.h"
#include "cons32/yassert.h"
#include "filer/sort.h"
#include "platform/dirsearch.h"

namespace {

// Above this many names one pass over the list takes them all out, instead of a look-up each.
constexpr std::size_t FEW_NAMES = 16;

void Grow(DIR_INFO* dir, int more) {
    if (dir->list.iNumFile + more < dir->list.iMaxFile) return;
    int slots = std::max(dir->list.iNumFile + more + 1, dir->list.iMaxFile + dir->list.iMaxFile / 2 + 64);
    auto* grown = static_cast<FILE_INFO**>(
        dir->list.pFiles ? YEW_REALLOC(dir->list.pFiles, sizeof(FILE_INFO*) * std::size_t(slots))
                         : YEW_MALLOC(sizeof(FILE_INFO*) * std::size_t(slots)));
    YASSERT(grown != NULL);
    std::memset(grown + dir->list.iMaxFile, 0, sizeof(FILE_INFO*) * std::size_t(slots - dir->list.iMaxFile));
    dir->list.pFiles = grown;
    dir->list.iMaxFile = slots;
}

void RemoveAt(DIR_INFO* dir, int i) {
    std::memmove(dir->list.pFiles + i, dir->list.pFiles + i + 1,
                 sizeof(FILE_INFO*) * std::size_t(dir->list.iNumFile - i - 1));
    dir->list.pFiles[--dir->list.iNumFile] = nullptr;
}

bool Less(const FILE_INFO* a, const FILE_INFO* b) { return CompareFiles(a, b) < 0; }

// A name-only entry to compare with: the key of a name or extension sort is the name.
struct Probe {
    std::vector<std::uint64_t> store;
    FILE_INFO* f;
    Probe(const char* name, bool isDir) {
        const std::size_t len = std::strlen(name);
        store.assign((offsetof(FILE_INFO, sName) + len + 1 + 7) / 8, 0);
        f = reinterpret_cast<FILE_INFO*>(store.data());
        std::memcpy(f->sName, name, len + 1);
        f->fDir = isDir;
    }
};

// A new entry for name from the file system, or null when it is gone.
FILE_INFO* ReadEntry(DIR_INFO* dir, const char* name, std::uint32_t readIndex) {
    DirFindEntry e{};
    if (!DirStatEntry(AT_FDCWD, name, name, 0, &e)) return nullptr;
    FILE_INFO* f = NewFile(dir, name);
    f->ulSize = e.cbFile;
    f->ulEASize = e.cbEAList;
    f->ulAttr = e.attrFile;
    f->fdateWrite = e.fdateWrite;
    f->ftimeWrite = e.ftimeWrite;
    f->fdateCreate = e.fdateCreate;
    f->ftimeCreate = e.ftimeCreate;
    f->fdateAccess = e.fdateAccess;
    f->ftimeAccess = e.ftimeAccess;
    f->fDir = (e.attrFile & FILE_DIRECTORY) != 0;
    f->usMode = e.usMode;
    f->fLink = e.link != DIRFIND_NOT_LINK;
    f->fDangling = e.link == DIRFIND_LINK_DANGLING;
    f->ulReadIndex = readIndex;
    return f;
}

std::uint32_t NextReadIndex(const DIR_INFO* dir) {
    std::uint32_t next = 0;
    for (int i = 0; i < dir->list.iNumFile; ++i) next = std::max(next, dir->list.pFiles[i]->ulReadIndex + 1);
    return next;
}

bool Listed(const DIR_INFO* dir, const char* name, bool isDir, int flags) {
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    if (flags & UPDATE_NO_FILTER) return true;
    return isDir || dir->list.szFileSpecs[0] == nullptr ||
           MatchSpecs(dir->list.szFileSpecs, name, dir->cfg.fInverted) == 0;
}

}   // namespace

int FindEntryByName(const DIR_INFO* dir, const char* name) {
    FILE_INFO** begin = dir->list.pFiles;
    FILE_INFO** end = dir->list.pFiles + dir->list.iNumFile;
    if (dir->cfg.iSortType == SORT_NAME || dir->cfg.iSortType == SORT_EXT) {
        SortUse(dir);
        for (bool isDir : {true, false}) {
            Probe p(name, isDir);
            // Names equal but for letter case sort together: look through that run.
            for (FILE_INFO** it = std::lower_bound(begin, end, p.f, Less); it != end && !Less(p.f, *it); ++it)
                if (std::strcmp((*it)->sName, name) == 0) return int(it - begin);
        }
        return -1;
    }
    for (FILE_INFO** it = begin; it != end; ++it)
        if ((*it)->sName[0] == name[0] && std::strcmp((*it)->sName, name) == 0) return int(it - begin);
    return -1;
}

int InsertSorted(DIR_INFO* dir, FILE_INFO* file) {
    SortUse(dir);
    Grow(dir, 1);
    FILE_INFO** end = dir->list.pFiles + dir->list.iNumFile;
    const int at = int(std::upper_bound(dir->list.pFiles, end, file, Less) - dir->list.pFiles);
    std::memmove(dir->list.pFiles + at + 1, dir->list.pFiles + at,
                 sizeof(FILE_INFO*) * std::size_t(dir->list.iNumFile - at));
    dir->list.pFiles[at] = file;
    dir->list.iNumFile++;
    return at;
}

// Many new entries at once: sorted among themselves, then the two sorted runs merged in one pass.
static void MergeEntries(DIR_INFO* dir, std::vector<FILE_INFO*>* fresh) {
    std::stable_sort(fresh->begin(), fresh->end(), Less);
    const int n = dir->list.iNumFile;
    std::vector<FILE_INFO*> old(dir->list.pFiles, dir->list.pFiles + n);
    Grow(dir, int(fresh->size()));
    std::merge(old.begin(), old.end(), fresh->begin(), fresh->end(), dir->list.pFiles, Less);
    dir->list.iNumFile = n + int(fresh->size());
}

void InsertEntries(DIR_INFO* dir, std::vector<FILE_INFO*>* fresh) {
    SortUse(dir);
    const FILE_INFO* cursor = dir->list.iNumFile > 0 ? dir->list.pFiles[dir->lay.iCursorFile] : nullptr;
    if (fresh->size() <= FEW_NAMES) {
        for (FILE_INFO* f : *fresh)
            if (InsertSorted(dir, f) <= dir->lay.iCursorFile && cursor) dir->lay.iCursorFile++;
    } else {
        MergeEntries(dir, fresh);
        if (cursor) {
            FILE_INFO** end = dir->list.pFiles + dir->list.iNumFile;
            FILE_INFO** it = std::lower_bound(dir->list.pFiles, end, cursor, Less);
            while (it != end && *it != cursor) ++it;
            dir->lay.iCursorFile = it != end ? int(it - dir->list.pFiles) : 0;
        }
    }
    fresh->clear();
}

int UpdateEntries(DIR_INFO* dir, const std::vector<std::string>& given, int flags, int* marksLost) {
    if (marksLost) *marksLost = 0;
    if (given.empty()) return 0;
    // Each name once: a name given twice would be read in twice.
    std::vector<std::string> names;
    {
        std::unordered_set<std::string> seen;
        for (const std::string& n : given)
            if (seen.insert(n).second) names.push_back(n);
    }
    SortUse(dir);
    // The cursor's entry block stays valid after it leaves the list (entries live in the
    // record's chunks until the next read), so its place can still be found.
    const FILE_INFO* oldCursor = dir->list.iNumFile > 0 ? dir->list.pFiles[dir->lay.iCursorFile] : nullptr;
    const std::string cursorName = oldCursor ? oldCursor->sName : "";
    std::unordered_map<std::string, bool> marked;   // names taken out, with their marks
    int changed = 0;
    if (names.size() <= FEW_NAMES) {
        for (const std::string& n : names) {
            const int i = FindEntryByName(dir, n.c_str());
            if (i < 0) continue;
            marked[n] = dir->list.pFiles[i]->fMarked;
            RemoveAt(dir, i);
        }
    } else {
        const std::unordered_set<std::string> set(names.begin(), names.end());
        int kept = 0;
        for (int i = 0; i < dir->list.iNumFile; ++i) {
            FILE_INFO* f = dir->list.pFiles[i];
            if (set.count(f->sName)) marked[f->sName] = f->fMarked;
            else dir->list.pFiles[kept++] = f;
        }
        for (int i = kept; i < dir->list.iNumFile; ++i) dir->list.pFiles[i] = nullptr;
        dir->list.iNumFile = kept;
    }
    const bool readOrder = dir->cfg.iSortType == SORT_NONE;
    std::uint32_t readIndex = readOrder ? NextReadIndex(dir) : 0;
    std::vector<FILE_INFO*> fresh;
    for (const std::string& n : names) {
        if (n == "." || n == "..") continue;
        FILE_INFO* f = ReadEntry(dir, n.c_str(), readIndex);
        const auto was = marked.find(n);
        if (f == nullptr || !Listed(dir, n.c_str(), f->fDir, flags)) {
            if (was != marked.end()) {
                ++changed;
                if (was->second && marksLost) ++*marksLost;
            }
            continue;
        }
        if (was != marked.end()) f->fMarked = was->second;
        else ++readIndex;   // an entry new to the list comes after the ones read before
        fresh.push_back(f);
        ++changed;
    }
    if (fresh.size() <= FEW_NAMES) {
        for (FILE_INFO* f : fresh) InsertSorted(dir, f);
    } else {
        MergeEntries(dir, &fresh);
    }
    // The cursor: on the entry of the same name, else on the one that followed the entry that went.
    if (dir->list.iNumFile == 0) {
        dir->lay.iCursorFile = dir->lay.iStartFile = 0;
        return changed;
    }
    int cursor = oldCursor ? FindEntryByName(dir, cursorName.c_str()) : 0;
    if (cursor < 0)
        cursor =
            int(std::upper_bound(dir->list.pFiles, dir->list.pFiles + dir->list.iNumFile, oldCursor, Less) -
                dir->list.pFiles);
    dir->lay.iCursorFile = std::min(cursor, dir->list.iNumFile - 1);
    return changed;
}
