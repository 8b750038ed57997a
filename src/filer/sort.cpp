// Sorting of the entry list (directories first, ".." first of all) and the date and time forms.
#include "filer/sort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/scr.h"
#include "cons32/console_keys.h"

// The comparison of the sort routine takes only the two entries: key and order live here.
static int GiSortType = SORT_NAME;
static int GiSortOrder = SORT_ASCEND;

static inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

static int CompareFolded(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned char x = Lower(*p), y = Lower(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

int CompareStamps(std::uint16_t dateA, std::uint16_t timeA, std::uint16_t dateB, std::uint16_t timeB) {
    if (dateA != dateB) return dateA < dateB ? -1 : 1;
    if (timeA != timeB) return timeA < timeB ? -1 : 1;
    return 0;
}

template <typename T>
static int CompareNumbers(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The key comparison before the order is applied.
static int CompareByKey(const FILE_INFO* a, const FILE_INFO* b) {
    int r = 0;
    switch (GiSortType) {
        case SORT_NAME: return CompareFolded(a->sName, b->sName);
        case SORT_EXT: {
            const char* ea = std::strrchr(a->sName, '.');
            const char* eb = std::strrchr(b->sName, '.');
            if (ea == nullptr) return eb ? -1 : CompareFolded(a->sName, b->sName);
            if (eb == nullptr) return 1;
            r = CompareFolded(ea, eb);
            break;
        }
        case SORT_SIZE: r = CompareNumbers(a->ulSize, b->ulSize); break;
        case SORT_EASIZE: r = CompareNumbers(a->ulEASize, b->ulEASize); break;
        case SORT_MODIFY:
            r = CompareStamps(a->fdateWrite, a->ftimeWrite, b->fdateWrite, b->ftimeWrite);
            break;
        case SORT_CREATE:
            r = CompareStamps(a->fdateCreate, a->ftimeCreate, b->fdateCreate, b->ftimeCreate);
            break;
        case SORT_ACCESS:
            r = CompareStamps(a->fdateAccess, a->ftimeAccess, b->fdateAccess, b->ftimeAccess);
            break;
        case SORT_NONE: return CompareNumbers(a->ulReadIndex, b->ulReadIndex);
    }
    return r != 0 ? r : CompareFolded(a->sName, b->sName);
}

int CompareFiles(const FILE_INFO* a, const FILE_INFO* b) {
    if (a->fDir != b->fDir) return a->fDir ? -1 : 1;
    if (std::strcmp(a->sName, "..") == 0) return -1;
    if (std::strcmp(b->sName, "..") == 0) return 1;
    int r = CompareByKey(a, b);
    if (GiSortOrder == SORT_DESCEND) return r < 0 ? 1 : (r > 0 ? -1 : 0);
    return r;
}

static int QsortCompare(const void* a, const void* b) {
    return CompareFiles(*static_cast<FILE_INFO* const*>(a), *static_cast<FILE_INFO* const*>(b));
}

void SortDir(DIR_INFO* dir) {
    GiSortType = dir->iSortType;
    GiSortOrder = dir->iSortOrder;
    YASSERT(GiSortType >= SORT_NONE);
    YASSERT(GiSortType < SORT_NULL);
    YASSERT((GiSortOrder == SORT_ASCEND) || (GiSortOrder == SORT_DESCEND));
    if (dir->iNumFile > 1)
        std::qsort(dir->pFiles, std::size_t(dir->iNumFile), sizeof(FILE_INFO*), QsortCompare);
}

// The order label of the sort prompt.
static void ShowSortOrder(const DIR_INFO* dir, int order) {
    VIDWRITESTRING(order == SORT_DESCEND ? "des)" : "asc) ", unsigned(dir->iMsgRow), 64, COLOR_TOP_BOTTOM);
}

void PromptSort(DIR_INFO* dir) {
    int type = dir->iSortType;
    int order = dir->iSortOrder;
    const unsigned row = unsigned(dir->iMsgRow);
    const unsigned last = unsigned(dir->iScreenWidth - 1);
    const bool fat = dir->iFSType == FS_FAT;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITECSTRINGEOL(
        fat ? "Sort by: ~N~ame ~E~xt ~S~ize E~A~ ~D~/~M~odify Create Last Acc ~U~nsort ~O~rder(    "
            : "Sort by: ~N~ame ~E~xt ~S~ize E~A~ ~D~/~M~odify ~C~reate ~L~ast acc ~U~nsort ~O~rder(    ",
        row, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, last);
    ShowSortOrder(dir, order);
    VIDWRITECSTRINGJUSTIFYRIGHT("~ESC~ Abort", row, last, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    for (;;) {
        int key = con_getkey();
        if (key & KEY_EXT) {   // the scan code is not a letter
            beep();
            continue;
        }
        int chosen = 0;
        switch (Lower((unsigned char)key)) {
            case 'n': chosen = SORT_NAME; break;
            case 'e': chosen = SORT_EXT; break;
            case 's': chosen = SORT_SIZE; break;
            case 'a': chosen = SORT_EASIZE; break;
            case 'd':
            case 'm': chosen = SORT_MODIFY; break;
            case 'u': chosen = SORT_NONE; break;
            case 'c': chosen = fat ? 0 : SORT_CREATE; break;
            case 'l': chosen = fat ? 0 : SORT_ACCESS; break;
            case 'o':
            case '-':
                order = order == SORT_ASCEND ? SORT_DESCEND : SORT_ASCEND;
                ShowSortOrder(dir, order);
                continue;
            case KEY_ESC: DrawAll(dir); return;
        }
        if (chosen == 0) {
            beep();
            continue;
        }
        type = chosen;
        break;
    }
    dir->iSortType = type;
    dir->iSortOrder = order;
    VIDWRITESTRINGEOL("Sorting...", row, 0, COLOR_TOP_BOTTOM, last);
    SortDir(dir);
    DrawAll(dir);
}

char* FormatDate(char* buffer, std::uint16_t date, int compact, int dayFirst) {
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = ((date >> 9) + 80) % 100;
    const int first = dayFirst ? day : month;
    const int second = dayFirst ? month : day;
    std::snprintf(buffer, 9, compact ? "%02d%02d%02d" : "%02d/%02d/%02d", first, second, year);
    return buffer;
}

char* FormatTime(char* buffer, std::uint16_t time, int compact, int twelveHour) {
    const int hour = (time >> 11) & 0x1F;
    const int minute = (time >> 5) & 0x3F;
    const int second = (time & 0x1F) * 2;
    int shown = hour;
    const char* suffix = "";
    if (twelveHour) {
        if (hour >= 13 && hour <= 23) shown = hour - 12;
        else if (hour == 0) shown = 12;
        suffix = hour < 12 ? (compact ? "a" : "am") : (compact ? "p" : "pm");
    }
    if (compact) std::snprintf(buffer, 11, "%02d%02d%s", shown % 100, minute % 100, suffix);
    else std::snprintf(buffer, 11, "%02d:%02d:%02d%s", shown % 100, minute % 100, second % 100, suffix);
    return buffer;
}

int FormatStampFlags(const DIR_INFO* dir, int flags, char* buffer, std::uint16_t date, std::uint16_t time) {
    char part[12];
    int width;
    const bool compact = (flags & DATE_COMPACT) != 0;
    std::strcpy(buffer, FormatDate(part, date, compact, dir->fDayFirst));
    if (flags & DATE_ONLY) {
        width = compact ? 6 : 8;
    } else {
        std::strcat(buffer, " ");
        std::strcat(buffer, FormatTime(part, time, compact, dir->fTwelveHour));
        width = compact ? 11 : 17;
        if (!compact && (flags & TIME_NO_SECONDS)) {
            buffer[14] = 0;
            width = 14;
        }
    }
    if (date == 0) std::memset(buffer, ' ', std::strlen(buffer));
    return width;
}

int FormatStamp(const DIR_INFO* dir, char* buffer, std::uint16_t date, std::uint16_t time) {
    return FormatStampFlags(dir, dir->flDisplay, buffer, date, time);
}
