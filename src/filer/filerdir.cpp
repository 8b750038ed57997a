// The directory model: setting up the record, reading a directory in batches, changing the path.
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/hist.h"
#include "common/numfmt.h"
#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/cursor.h"
#include "filer/filer.h"
#include "filer/foundlist.h"
#include "filer/marking.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "platform/dirsearch.h"
#include "platform/fsinfo.h"
#include "platform/fullpath.h"
#include "platform/wildcard.h"

// Entries are carved from chunks so that a large directory costs a few allocations, not one per
// entry. The chunks of a directory are released when the next one is read.
struct FileChunk {
    FileChunk* next;
    std::size_t size;
    std::size_t used;
    alignas(8) char data[];
};

static constexpr std::size_t CHUNK_SIZE = 256 * 1024;
static constexpr std::size_t FIND_BUF_SIZE = 16200;

static void* vOrigFileBuf = nullptr;   // the find buffer, obtained on the first read and kept
static std::string sLastCwd = "/";     // the last current directory the system reported

static void FreeChunks(DIR_INFO* dir) {
    for (FileChunk* c = dir->list.pChunks; c;) {
        FileChunk* next = c->next;
        YEW_FREE(c);
        c = next;
    }
    dir->list.pChunks = nullptr;
}

FILE_INFO* NewFile(DIR_INFO* dir, const char* name) {
    const std::size_t len = std::strlen(name);
    const std::size_t need = (offsetof(FILE_INFO, sName) + len + 1 + 7) & ~std::size_t(7);
    FileChunk* c = dir->list.pChunks;
    if (c == nullptr || c->size - c->used < need) {
        // A multiple of 8 in all, so the chunk (pushed against its guard page) starts 8-aligned.
        static_assert(sizeof(FileChunk) % 8 == 0 && CHUNK_SIZE % 8 == 0);
        const std::size_t size = need > CHUNK_SIZE ? need : CHUNK_SIZE;
        c = static_cast<FileChunk*>(YEW_MALLOC(sizeof(FileChunk) + size));
        YASSERT(c != NULL);
        c->next = dir->list.pChunks;
        c->size = size;
        c->used = 0;
        dir->list.pChunks = c;
    }
    FILE_INFO* f = reinterpret_cast<FILE_INFO*>(c->data + c->used);
    c->used += need;
    std::memset(f, 0, offsetof(FILE_INFO, sName));
    std::memcpy(f->sName, name, len + 1);
    return f;
}

// Entries live in the directory's chunks; their room comes back when the next directory is read.
void FreeFile(DIR_INFO* dir, FILE_INFO* file) {}

static void DropEntries(DIR_INFO* dir) {
    for (int i = 0; i < dir->list.iNumFile; ++i) dir->list.pFiles[i] = nullptr;
    dir->list.iNumFile = 0;
    FreeChunks(dir);
}

static void FreeSpecs(DIR_INFO* dir) {
    for (int i = 0; i < MAX_FILESPECS; ++i) {
        if (dir->list.szFileSpecs[i]) YEW_FREE(dir->list.szFileSpecs[i]);
        dir->list.szFileSpecs[i] = nullptr;
    }
}

void FreeDir(DIR_INFO* dir) {
    DropEntries(dir);
    FreeSpecs(dir);
    if (dir->list.pFiles) YEW_FREE(dir->list.pFiles);
    dir->list.pFiles = nullptr;
    dir->list.iMaxFile = 0;
    if (dir->list.szPath) YEW_FREE(dir->list.szPath);
    dir->list.szPath = nullptr;
}

void InitDir(DIR_INFO* dir, const char* path, const char* spec) {
    std::memset(static_cast<void*>(dir), 0, sizeof *dir);
    dir->cfg = filer_inst_data.cfg;
    dir->hists = filer_inst_data.hists;
    if (spec) {
        dir->list.szFileSpecs[0] = YEW_STRDUP(spec);
        if (std::strlen(spec) <= 80) hist_add(dir->hists.hstFileSpec, spec);
    } else {
        dir->cfg.fInverted = 0;
    }
    dir->lay.iScreenWidth = VIDGETWIDTH();
    SetPath(dir, path);
}

void SetPath(DIR_INFO* dir, const char* path) {
    FoundForget();
    DropEntries(dir);
    if (dir->list.szPath) YEW_FREE(dir->list.szPath);
    dir->list.szPath = YEW_STRDUP(path);
    YASSERT(dir->list.szPath != NULL);
    dir->lay.iStartFile = dir->lay.iCursorFile = 0;
    // The history holds 260 characters; a deeper path is shown but not remembered.
    if (dir->hists.hstPaths && std::strlen(path) <= std::size_t(dir->hists.hstPaths->max_len))
        hist_add(dir->hists.hstPaths, path);
}

// Only "/" separates: a backslash is an ordinary character of a name here.
int LastComponent(char* buffer, const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return 1;
    std::strcpy(buffer, slash + 1);
    return 0;
}

// The path entered joined to the last current directory known, "." and ".." folded, when it
// names the current directory (links on the way may make it another); else empty.
static std::string JoinedCurrentDir(const char* entered) {
    struct stat here, there;
    if (stat(".", &here) != 0) return "";
    const std::string whole = entered[0] == '/' ? std::string(entered) : sLastCwd + "/" + entered;
    std::vector<char> folded(whole.size() + 2);
    if (FullPath(folded.data(), folded.size(), whole.c_str()) != 0) return "";
    if (stat(DirAlias(folded.data()).Path(), &there) != 0) return "";
    return here.st_dev == there.st_dev && here.st_ino == there.st_ino ? std::string(folded.data()) : "";
}

// Puts the current directory's path into out; entered is the path just changed to. A directory
// the system cannot name (deeper than PATH_MAX, below a folder that cannot be read) is named
// from entered. When the current directory has gone (removed under us), the nearest existing
// parent of the last one known becomes current.
static void QueryCurrentDir(std::string* out, const char* entered) {
    if (CurrentDirAnyLength(out) == 0 || !(*out = JoinedCurrentDir(entered)).empty()) {
        sLastCwd = *out;
        return;
    }
    std::string p = sLastCwd;
    for (;;) {
        std::size_t slash = p.rfind('/');
        p = slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
        if (ChangeDirAnyLength(p.c_str()) == 0 && CurrentDirAnyLength(out) == 0) break;
        if (p == "/") {
            *out = "/";
            break;
        }
    }
    sLastCwd = *out;
}

int GoToPath(std::string* out, const char* path) {
    int rc = ChangeDirAnyLength(path);
    std::string entered = rc == 0 ? path : ".";
    const std::size_t nameStart = PathNameStart(path);
    if (rc != 0 && nameStart > 0) {
        std::string dirPart(path, nameStart);
        dirPart.pop_back();   // the trailing "/"
        if (dirPart.empty()) dirPart = "/";
        rc = ChangeDirAnyLength(dirPart.c_str());
        if (rc == 0) entered = dirPart;
    }
    QueryCurrentDir(out, entered.c_str());
    return rc;
}

int MatchSpecs(char* const* specs, const char* name, int inverted) {
    for (int i = 0; i < MAX_FILESPECS && specs[i]; ++i) {
        if (WildMatch(specs[i], name)) return inverted ? 1 : 0;
    }
    return inverted ? 0 : 1;
}

int GetFSInfo(DIR_INFO* dir) {
    const char* sDeviceName = dir->list.szPath;   // no drive letters: the path stands for the drive
    YASSERT(strlen(sDeviceName) > 0);
    const DirAlias alias(dir->list.szPath);   // a directory deeper than PATH_MAX by a short name
    dir->list.iFSType = FsIsMsdos(alias.Path()) ? FS_FAT : FS_OTHER;
    if (FsSpace(alias.Path(), &dir->list.ulAvail, &dir->list.ulTotal) != 0) {
        dir->list.ulAvail = dir->list.ulTotal = 0;
        return 1;
    }
    return 0;
}

// Makes room for count more entries; the array grows by at least half so a large directory
// read in many batches is not copied over and over.
static void MakeRoom(DIR_INFO* dir, int count) {
    if (dir->list.pFiles == nullptr) {
        YASSERT(dir->list.iNumFile == 0);
        const int slots = count > 64 ? count : 64;
        dir->list.pFiles = static_cast<FILE_INFO**>(YEW_MALLOC(sizeof(FILE_INFO*) * std::size_t(slots)));
        YASSERT(dir->list.pFiles != NULL);
        std::memset(dir->list.pFiles, 0, sizeof(FILE_INFO*) * std::size_t(slots));
        dir->list.iMaxFile = slots;
        return;
    }
    if (dir->list.iNumFile + count < dir->list.iMaxFile) return;
    int slots = dir->list.iNumFile + count + 1;
    if (slots < dir->list.iMaxFile + dir->list.iMaxFile / 2)
        slots = dir->list.iMaxFile + dir->list.iMaxFile / 2;
    auto* grown =
        static_cast<FILE_INFO**>(YEW_REALLOC(dir->list.pFiles, sizeof(FILE_INFO*) * std::size_t(slots)));
    YASSERT(grown != NULL);
    std::memset(grown + dir->list.iMaxFile, 0, sizeof(FILE_INFO*) * std::size_t(slots - dir->list.iMaxFile));
    dir->list.pFiles = grown;
    dir->list.iMaxFile = slots;
}

int ReadEntries(DIR_INFO* dir, const char* searchPath, char* const* specs, DirReadObserver* obs) {
    if (vOrigFileBuf == nullptr) {
        vOrigFileBuf = YEW_MALLOC(FIND_BUF_SIZE);
        YASSERT(vOrigFileBuf != NULL);
    }
    void* vFileBuf = vOrigFileBuf;
    YASSERT(vFileBuf != NULL);
    DirSearch* h = nullptr;
    int count = 0;
    // The archive bit exists wherever FAT keeps it, also on vfat, which is not listed as FAT.
    const int flags = FsKeepsDosAttributes(DirAlias(searchPath).Path()) ? DIRFIND_FAT_ATTRIBUTES : 0;
    int rc = DirFindFirst(searchPath, flags, &h, vFileBuf, FIND_BUF_SIZE, &count);
    if (rc != 0) return rc;
    const bool filtered = specs[0] != nullptr;
    const bool root = std::strcmp(searchPath, "/") == 0;   // the root has no parent entry
    std::uint32_t readIndex = 0;
    do {
        MakeRoom(dir, count);
        const char* p = static_cast<const char*>(vFileBuf);
        for (int i = 0; i < count; ++i) {
            const DirFindEntry* e = reinterpret_cast<const DirFindEntry*>(p);
            p += e->oNextEntryOffset;
            if (std::strcmp(e->achName, ".") == 0) continue;
            if (root && std::strcmp(e->achName, "..") == 0) continue;
            const bool isDir = (e->attrFile & FILE_DIRECTORY) != 0;
            if (filtered && !isDir && MatchSpecs(specs, e->achName, dir->cfg.fInverted) == 1) continue;
            YASSERT(dir->list.iNumFile < dir->list.iMaxFile);
            FILE_INFO* f = NewFile(dir, e->achName);
            f->ulSize = e->cbFile;
            f->ulEASize = e->cbEAList;
            f->ulAttr = e->attrFile;
            f->fdateWrite = e->fdateWrite;
            f->ftimeWrite = e->ftimeWrite;
            f->fdateCreate = e->fdateCreate;
            f->ftimeCreate = e->ftimeCreate;
            f->fdateAccess = e->fdateAccess;
            f->ftimeAccess = e->ftimeAccess;
            f->fDir = isDir;
            f->fMarked = 0;
            f->usMode = e->usMode;
            f->fLink = e->link != DIRFIND_NOT_LINK;
            f->fDangling = e->link == DIRFIND_LINK_DANGLING;
            f->ulReadIndex = readIndex++;
            dir->list.pFiles[dir->list.iNumFile++] = f;
        }
        if (obs) obs->Counted(dir->list.iNumFile);
    } while (DirFindNext(h, vFileBuf, FIND_BUF_SIZE, &count) == 0);
    rc = DirFindClose(h);
    YASSERT(rc == 0);
    return 0;
}

int ReadDir(DIR_INFO* dir, DirReadObserver* obs) {
    YASSERT(dir->list.iNumFile == 0);
    if (obs) obs->Reading();
    GetFSInfo(dir);
    ReadEntries(dir, dir->list.szPath, dir->list.szFileSpecs, obs);
    SortDir(dir);
    if (obs) obs->Done();
    return 0;
}

static inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

static bool SameNoCase(const char* a, const char* b) {
    for (; Fold(*a) == Fold(*b); ++a, ++b)
        if (*a == 0) return true;
    return false;
}

// Index of the entry named name among the first limit entries: an exact match first, else one
// that differs only in ASCII letter case; -1 when none.
static int FindEntry(const DIR_INFO* dir, const char* name, bool dirsOnly) {
    int folded = -1;
    for (int i = 0; i < dir->list.iNumFile; ++i) {
        const FILE_INFO* f = dir->list.pFiles[i];
        if (dirsOnly && !f->fDir) break;
        if (std::strcmp(f->sName, name) == 0) return i;
        if (folded < 0 && SameNoCase(f->sName, name)) folded = i;
    }
    return folded;
}

int EnterPath(DIR_INFO* dir, const char* newPath, int iPreserveDir, DirReadObserver* obs) {
    YASSERT((iPreserveDir == CHDIR_RESET_CURSOR) || (iPreserveDir == CHDIR_SAVE_CURSOR));
    // On a found list ".." leads back to the folder searched, and a re-read reads its entries again.
    std::string back;
    if (FoundActive()) {
        if (std::strcmp(newPath, "..") == 0) {
            back = FoundStartPath();
            newPath = back.c_str();
        } else if (iPreserveDir == CHDIR_SAVE_CURSOR &&
                   (std::strcmp(newPath, ".") == 0 || std::strcmp(newPath, dir->list.szPath) == 0)) {
            FoundRefresh(dir);
            return PAINT_ALL;
        }
    }
    std::string oldName;
    int oldCursor = 0, oldStart = 0;
    bool goingUp = false, found = false;
    if (std::strcmp(newPath, "..") == 0) {
        goingUp = true;
        char component[PATH_MAX];
        found = LastComponent(component, dir->list.szPath) == 0;
        if (found) oldName = component;
    } else if (iPreserveDir == CHDIR_SAVE_CURSOR && dir->list.iNumFile > 0) {
        oldName = dir->list.pFiles[dir->lay.iCursorFile]->sName;
        oldCursor = dir->lay.iCursorFile;
        oldStart = dir->lay.iStartFile;
    }
    // A re-read of the same directory keeps the marks of the entries still there.
    const std::string oldPath = dir->list.szPath ? dir->list.szPath : "";
    const std::vector<std::string> marks = MarkedNames(dir);
    std::string cwd;
    GoToPath(&cwd, newPath);
    const bool samePath = oldPath == cwd;
    SetPath(dir, cwd.c_str());
    SetWindow(dir);
    if (obs) obs->Opened();
    ReadDir(dir, obs);
    dir->lay.iStartFile = dir->lay.iCursorFile = 0;
    if (samePath) MarkNames(dir, marks);
    SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    if (goingUp) {
        if (found && !oldName.empty()) {
            const int p = FindEntry(dir, oldName.c_str(), true);
            if (p >= 0) dir->lay.iCursorFile = p;
        }
    } else if (iPreserveDir == CHDIR_SAVE_CURSOR && !oldName.empty()) {
        trace_printf("Trying to preserve position\n");
        const int p = FindEntry(dir, oldName.c_str(), false);
        if (p >= 0) {
            trace_printf("Old file at pos %d\n", p);
            dir->lay.iCursorFile = p;
            if (p < oldCursor) {
                const int s = oldStart - (oldCursor - p);
                dir->lay.iStartFile = s < 0 ? 0 : s;
            } else if (p > oldCursor) {
                dir->lay.iStartFile = oldStart + (p - oldCursor);
                YASSERT(dir->lay.iStartFile < dir->list.iNumFile);
            } else {
                dir->lay.iStartFile = oldStart;
            }
        } else if (dir->list.iNumFile > 0) {
            trace_printf("Unable to locate old file\n");
            if (oldCursor < dir->list.iNumFile) {
                dir->lay.iCursorFile = oldCursor;
                dir->lay.iStartFile = oldStart;
            } else {
                dir->lay.iCursorFile = dir->list.iNumFile - 1;
                dir->lay.iStartFile = 0;
            }
        }
        FitWindowToCursor(dir);
    }
    return PAINT_ALL;
}

void ChangePath(DIR_INFO* dir, const char* newPath, int iPreserveDir) {
    PaintAfterCommand(dir, ReadPath(dir, newPath, iPreserveDir));
}

void RemoveFile(DIR_INFO* dir, int iNum) {
    YASSERT(dir->list.iNumFile > 0);
    YASSERT(iNum < dir->list.iNumFile);
    FILE_INFO* removed = dir->list.pFiles[iNum];
    std::memmove(dir->list.pFiles + iNum, dir->list.pFiles + iNum + 1,
                 sizeof(FILE_INFO*) * std::size_t(dir->list.iNumFile - iNum - 1));
    dir->list.iNumFile--;
    dir->list.pFiles[dir->list.iNumFile] = nullptr;
    FreeFile(dir, removed);
    if (dir->lay.iCursorFile >= dir->list.iNumFile)
        dir->lay.iCursorFile = dir->list.iNumFile - 1 < 0 ? 0 : dir->list.iNumFile - 1;
    if (dir->lay.iStartFile >= dir->list.iNumFile) {
        const int R = dir->lay.win_file.rows;
        if (dir->cfg.iNumCols > 1) {
            const int cols = R > 0 ? (dir->list.iNumFile - 1) / R + 1 - dir->cfg.iNumCols : 0;
            dir->lay.iStartFile = cols > 0 ? cols * R : 0;
        } else {
            const int s = dir->list.iNumFile - R;
            dir->lay.iStartFile = s < 0 ? 0 : s;
        }
        YASSERT(dir->lay.iCursorFile >= dir->lay.iStartFile);
    }
}
