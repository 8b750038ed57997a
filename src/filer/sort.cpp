// Sorting of the entry list (directories first, ".." first of all) and the date and time forms.
#include "filer/sort.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/lineinput.h"
#include "common/yewalloc.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/scr.h"
#include "cons32/console_keys.h"

// The comparison of the sort routine takes only the two entries: key and order live here.
static int GiSortType = SORT_NAME;
// The comparison and the keyed sort both read these; SortDir and SortUse copy them from a panel's
// settings, so CompareFiles follows whichever panel set them last.
static int GiSortOrder = SORT_ASCEND;

// Folds ASCII letters only; bytes of 128 and above compare as they are.
static inline unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Case-blind comparison of unsigned bytes, so a name that is a prefix of another sorts first, as
// its terminating 0 is below every other byte.
static int CompareFolded(const char* a, const char* b) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
    for (;; ++p, ++q) {
        unsigned char x = Lower(*p), y = Lower(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

// Dates go first. Their numeric order is their time order because the year sits in the high bits
// (see FormatDate), and within a day the hour field is highest in the time.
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
            // For SORT_EXT, a name without a dot comes before any name with one, and two such
            // names compare whole. Extensions compare from their dot, so "a.c" sorts before
            // "a.cpp".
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

// The group test comes before the order is applied, so directories and ".." stay on top in a
// descending sort as well.
int CompareFiles(const FILE_INFO* a, const FILE_INFO* b) {
    if (a->fDir != b->fDir) return a->fDir ? -1 : 1;
    if (std::strcmp(a->sName, "..") == 0) return -1;
    if (std::strcmp(b->sName, "..") == 0) return 1;
    int r = CompareByKey(a, b);
    // Descending flips the whole result, the name tie-break included.
    if (GiSortOrder == SORT_DESCEND) return r < 0 ? 1 : (r > 0 ? -1 : 0);
    return r;
}

// The list holds pointers, so qsort hands over pointers to pointers.
static int QsortCompare(const void* a, const void* b) {
    return CompareFiles(*static_cast<FILE_INFO* const*>(a), *static_cast<FILE_INFO* const*>(b));
}

// The keyed sort. Each entry gets a 64-bit key per round, so most decisions are one integer
// compare instead of a walk through two names. Round one holds the group (".." and directories
// before files) and the sort key; entries whose keys tie go on to the next round with the next
// eight folded bytes of the extension or name, until the names end. Ties that remain keep their
// place in the list, which gives the same order as a stable sort with CompareFiles.
namespace {

struct Rec {
    std::uint64_t key;
    std::uint64_t second;   // the key of the next round
    std::uint32_t pos;      // index into the list as it was before sorting
};

enum Round { ROUND_FIRST, ROUND_WIDE, ROUND_EXT, ROUND_NAME, ROUND_DONE };

// M62 leaves the top two bits of the first key for the group, and M56 leaves bits 56 and up when
// seven name bytes fill the rest.
constexpr std::uint64_t M62 = (std::uint64_t(1) << 62) - 1;
constexpr std::uint64_t M56 = (std::uint64_t(1) << 56) - 1;

struct KeyedSort {
    FILE_INFO* const* src;
    Rec* tmp;   // room for the byte passes of a large list, or null
    int type;
    bool desc;

    // Up to n (at most 8) folded bytes of s from its start, big-endian, zeros after its end.
    static std::uint64_t Digit(const char* s, int n) {
        std::uint64_t d = 0;
        int i = 0;
        for (; i < n && s[i]; ++i) d = (d << 8) | Lower(static_cast<unsigned char>(s[i]));
        // The zero padding puts shorter names first, as CompareFolded does. For example,
        // Digit("ab", 4) is 0x61620000. The i == 0 case returns early so that n == 8 does not
        // shift by 64 bits.
        return i == 0 ? 0 : d << (8 * (n - i));
    }
    static std::uint64_t Group(const FILE_INFO* f) {
        const bool dotdot = f->sName[0] == '.' && f->sName[1] == '.' && f->sName[2] == 0;
        // ".." directory 0, other directories 1, ".." file 2, other files 3. The descending flip
        // works only on bits below the group, so this order holds in both directions.
        return (f->fDir ? 0 : 2) | (dotdot ? 0 : 1);
    }
    std::uint64_t Number(const FILE_INFO* f) const {
        switch (type) {
            case SORT_SIZE: return f->ulSize;
            case SORT_EASIZE: return f->ulEASize;
            // Date in the high 16 bits and time in the low 16, the same order as CompareStamps.
            case SORT_MODIFY: return std::uint64_t(f->fdateWrite) << 16 | f->ftimeWrite;
            case SORT_CREATE: return std::uint64_t(f->fdateCreate) << 16 | f->ftimeCreate;
            case SORT_ACCESS: return std::uint64_t(f->fdateAccess) << 16 | f->ftimeAccess;
            default: return f->ulReadIndex;
        }
    }
    std::uint64_t Key(Round round, std::size_t off, const FILE_INFO* f) const {
        switch (round) {
            case ROUND_FIRST: {
                const std::uint64_t g = Group(f);
                if (type == SORT_NAME) {
                    const std::uint64_t d = Digit(f->sName, 7);
                    // The inversion is masked to 56 bits so that the group bits stay as they are.
                    return g << 56 | (desc ? ~d & M56 : d);
                }
                if (type == SORT_EXT) {
                    const std::uint64_t has = std::strrchr(f->sName, '.') != nullptr;
                    // The first round of SORT_EXT only splits names without a dot from those with
                    // one. The extension bytes come in ROUND_EXT.
                    return g << 62 | (desc ? 1 - has : has);
                }
                // Values of M62 or more are clamped so the group is not overwritten. Entries tied
                // at the clamp go on to ROUND_WIDE, which compares the full 64-bit number.
                const std::uint64_t c = Number(f) < M62 ? Number(f) : M62;
                return g << 62 | (desc ? M62 - c : c);
            }
            case ROUND_WIDE: return desc ? ~Number(f) : Number(f);
            case ROUND_EXT: {
                // At off 0 the dot itself is the first byte, matching the comparison from the dot
                // in CompareByKey.
                const std::uint64_t d = Digit(std::strrchr(f->sName, '.') + off, 8);
                return desc ? ~d : d;
            }
            case ROUND_NAME: {
                const std::uint64_t d = Digit(f->sName + off, 8);
                return desc ? ~d : d;
            }
            case ROUND_DONE: break;
        }
        return 0;
    }
    // The round that orders entries which tied with f in this one.
    Round Next(Round round, std::size_t* off, const FILE_INFO* f) const {
        switch (round) {
            case ROUND_FIRST:
                *off = 0;
                if (type == SORT_NONE) return ROUND_DONE;
                if (type == SORT_NAME) {
                    *off = 7;
                    // A zero seventh byte means the name ended within the first seven bytes, so
                    // the key held all of it. A name of exactly seven bytes goes on to ROUND_NAME
                    // at offset 7, whose key is then 0.
                    return (Digit(f->sName, 7) & 0xFF) == 0 ? ROUND_DONE : ROUND_NAME;
                }
                if (type == SORT_EXT) return std::strrchr(f->sName, '.') ? ROUND_EXT : ROUND_NAME;
                // All types other than SORT_NONE, SORT_NAME and SORT_EXT break ties with the whole
                // name from offset 0, as CompareByKey falls back to the name.
                return Number(f) >= M62 ? ROUND_WIDE : ROUND_NAME;
            case ROUND_WIDE: *off = 0; return ROUND_NAME;
            case ROUND_EXT:
                // A zero low byte means fewer than eight extension bytes were left. The extension
                // is then done, and the whole name breaks the remaining ties.
                if ((Digit(std::strrchr(f->sName, '.') + *off, 8) & 0xFF) == 0) {
                    *off = 0;
                    return ROUND_NAME;
                }
                *off += 8;
                return ROUND_EXT;
            case ROUND_NAME:
                if ((Digit(f->sName + *off, 8) & 0xFF) == 0) return ROUND_DONE;
                *off += 8;
                return ROUND_NAME;
            case ROUND_DONE: break;
        }
        return ROUND_DONE;
    }
    // The key of the round after this one for f (0 when there is none): entries that tie in this
    // round are ordered by it without another pass.
    std::uint64_t Second(Round round, std::size_t off, const FILE_INFO* f) const {
        // off is taken by value, so Next moves only the local copy.
        const Round next = Next(round, &off, f);
        return next == ROUND_DONE ? 0 : Key(next, off, f);
    }
    // Sorts b..e by key, second key and place; the place is the tie-break.
    void Order(Rec* b, Rec* e) const {
        const std::size_t n = std::size_t(e - b);
        // Small ranges, or a run with no buffer, use a comparison sort. Ordering by pos gives the
        // same result the stable radix passes give.
        if (tmp == nullptr || n < 1024) {
            std::sort(b, e, [](const Rec& x, const Rec& y) {
                if (x.key != y.key) return x.key < y.key;
                return x.second != y.second ? x.second < y.second : x.pos < y.pos;
            });
            return;
        }
        // Least significant byte first, each pass stable, so the entries that tie stay in the
        // order of their places; a byte that is the same in every entry needs no pass.
        std::size_t counts[16][256];
        std::memset(counts, 0, sizeof counts);
        for (const Rec* r = b; r != e; ++r)
            for (int k = 0; k < 8; ++k) {
                ++counts[k][(r->second >> (8 * k)) & 0xFF];
                ++counts[8 + k][(r->key >> (8 * k)) & 0xFF];
            }
        Rec* from = b;
        Rec* to = tmp;
        for (int k = 0; k < 16; ++k) {
            const int shift = 8 * (k & 7);
            std::size_t* c = counts[k];
            // Passes 0 to 7 take the bytes of second, and passes 8 to 15 the more significant key,
            // so the last pass decides first.
            const std::uint64_t first = k < 8 ? b->second : b->key;
            // When the first entry's byte value counts n times, every entry shares that byte.
            if (c[(first >> shift) & 0xFF] == n) continue;
            std::size_t at = 0;
            // Turns the counts into starting offsets, an exclusive prefix sum.
            for (int v = 0; v < 256; ++v) {
                const std::size_t here = c[v];
                c[v] = at;
                at += here;
            }
            for (const Rec* r = from; r != from + n; ++r)
                to[c[((k < 8 ? r->second : r->key) >> shift) & 0xFF]++] = *r;
            std::swap(from, to);
        }
        // After an odd number of performed passes the result sits in tmp, so it is copied back.
        if (from != b) std::memcpy(static_cast<void*>(b), from, sizeof(Rec) * n);
    }
    void Sort(Rec* b, Rec* e, Round round, std::size_t off) const {
        for (Rec* r = b; r != e; ++r) {
            const FILE_INFO* f = src[r->pos];
            r->key = Key(round, off, f);
            r->second = Second(round, off, f);
        }
        Order(b, e);
        // Each run of entries equal on both key and second is still unordered beyond these two
        // rounds. Next is applied twice, because second already covered the round after this one.
        // The run's first entry stands for all of them, since equal keys lead to the same next
        // round.
        for (Rec* i = b; i != e;) {
            Rec* j = i + 1;
            while (j != e && j->key == i->key && j->second == i->second) ++j;
            if (j - i > 1) {
                std::size_t next = off;
                const FILE_INFO* f = src[i->pos];
                Round r = Next(round, &next, f);
                if (r != ROUND_DONE) r = Next(r, &next, f);
                if (r != ROUND_DONE) Sort(i, j, r, next);
            }
            i = j;
        }
    }
};

}   // namespace

// Lets CompareFiles be used outside SortDir, with the same key and order as the panel.
void SortUse(const DIR_INFO* dir) {
    GiSortType = dir->cfg.iSortType;
    GiSortOrder = dir->cfg.iSortOrder;
}

void SortDir(DIR_INFO* dir) {
    GiSortType = dir->cfg.iSortType;
    GiSortOrder = dir->cfg.iSortOrder;
    YASSERT(GiSortType >= SORT_NONE);
    YASSERT(GiSortType < SORT_NULL);
    YASSERT((GiSortOrder == SORT_ASCEND) || (GiSortOrder == SORT_DESCEND));
    // A negative count is treated as empty, and fewer than two entries need no sorting.
    const std::size_t n = std::size_t(dir->list.iNumFile > 0 ? dir->list.iNumFile : 0);
    if (n < 2) return;
    auto* recs = static_cast<Rec*>(YEW_MALLOC(sizeof(Rec) * n));
    auto* src = static_cast<FILE_INFO**>(recs ? YEW_MALLOC(sizeof(FILE_INFO*) * n) : nullptr);
    // If either block cannot be allocated, both are given up, and qsort with CompareFiles orders
    // the pointers in place.
    if (src == nullptr) {   // no room for the keys: the plain comparison sort
        YEW_FREE(recs);
        std::qsort(dir->list.pFiles, n, sizeof(FILE_INFO*), QsortCompare);
        return;
    }
    // A copy is needed because the gather on the last loop writes into pFiles while reading
    // entries by their old positions.
    std::memcpy(src, dir->list.pFiles, sizeof(FILE_INFO*) * n);
    for (std::size_t i = 0; i < n; ++i) recs[i].pos = std::uint32_t(i);
    // The buffer is only worth having from 1024 entries up, the same threshold as Order. If it
    // fails to allocate, Order falls back to std::sort.
    auto* tmp = static_cast<Rec*>(n >= 1024 ? YEW_MALLOC(sizeof(Rec) * n) : nullptr);
    const KeyedSort ks{src, tmp, GiSortType, GiSortOrder == SORT_DESCEND};
    ks.Sort(recs, recs + n, ROUND_FIRST, 0);
    for (std::size_t i = 0; i < n; ++i) dir->list.pFiles[i] = src[recs[i].pos];
    YEW_FREE(tmp);
    YEW_FREE(src);
    YEW_FREE(recs);
}

// The order label of the sort prompt.
static void ShowSortOrder(const DIR_INFO* dir, int order) {
    // Writes at column 64 of the message row, inside the "Order(" field the prompt leaves blank.
    VIDWRITESTRING(order == SORT_DESCEND ? "des)" : "asc) ", dir->lay.iMsgRow, 64, COLOR_TOP_BOTTOM);
}

FilerPaint PromptSort(DIR_INFO* dir) {
    int type = dir->cfg.iSortType;
    int order = dir->cfg.iSortOrder;
    const int row = dir->lay.iMsgRow;
    const int last = dir->lay.iScreenWidth - 1;
    // FAT volumes keep no creation or access stamps here. Their prompt shows those words without
    // hotkeys, and the c and l keys are refused.
    const bool fat = dir->list.iFSType == FS_FAT;
    VIDCLEARLINE(row + 1, COLOR_TOP_BOTTOM);
    VIDWRITECSTRINGEOL(
        fat ? "Sort by: ~N~ame ~E~xt ~S~ize E~A~ ~D~/~M~odify Create Last Acc ~U~nsort ~O~rder(    "
            : "Sort by: ~N~ame ~E~xt ~S~ize E~A~ ~D~/~M~odify ~C~reate ~L~ast acc ~U~nsort ~O~rder(    ",
        row, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, last);
    ShowSortOrder(dir, order);
    VIDWRITECSTRINGJUSTIFYRIGHT("~ESC~ Abort", row, last, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
    for (;;) {
        int key = con_getkey();
        // Extended keys carry scan codes, not characters, so they are refused.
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
                // The toggle is only shown. It is stored only when a sort key is then chosen, and
                // ESC drops it.
                order = order == SORT_ASCEND ? SORT_DESCEND : SORT_ASCEND;
                ShowSortOrder(dir, order);
                continue;
            case KEY_ESC: return {PAINT_ALL};
        }
        // A key not listed, or c or l on FAT, leaves chosen at 0, and the prompt beeps and waits
        // again.
        if (chosen == 0) {
            beep();
            continue;
        }
        type = chosen;
        break;
    }
    // The settings are stored before SortDir, which reads them from cfg.
    dir->cfg.iSortType = type;
    dir->cfg.iSortOrder = order;
    VIDWRITESTRINGEOL("Sorting...", row, 0, COLOR_TOP_BOTTOM, last);
    SortDir(dir);
    return {PAINT_ALL};
}

char* FormatDate(char* buffer, std::uint16_t date, int compact, int dayFirst) {
    // Packed form: day in bits 0 to 4, month in bits 5 to 8, years since 1980 from bit 9. A year
    // field of 45 gives (45 + 80) % 100 = 25.
    const int day = date & 0x1F;
    const int month = (date >> 5) & 0x0F;
    const int year = ((date >> 9) + 80) % 100;
    const int first = dayFirst ? day : month;
    const int second = dayFirst ? month : day;
    // Eight characters and the terminator fill the nine-byte buffer.
    std::snprintf(buffer, 9, compact ? "%02d%02d%02d" : "%02d/%02d/%02d", first, second, year);
    return buffer;
}

char* FormatTime(char* buffer, std::uint16_t time, int compact, int twelveHour) {
    // Hour in bits 11 to 15, minute in bits 5 to 10, and seconds in two-second steps in bits 0 to
    // 4.
    const int hour = (time >> 11) & 0x1F;
    const int minute = (time >> 5) & 0x3F;
    const int second = (time & 0x1F) * 2;
    int shown = hour;
    const char* suffix = "";
    if (twelveHour) {
        // Hour 0 shows as 12 with "am", and hour 12 stays 12 with "pm".
        if (hour >= 13 && hour <= 23) shown = hour - 12;
        else if (hour == 0) shown = 12;
        suffix = hour < 12 ? (compact ? "a" : "am") : (compact ? "p" : "pm");
    }
    // The % 100 keeps each field to two digits, so "hh:mm:sspm" and its terminator fit in 11
    // bytes.
    if (compact) std::snprintf(buffer, 11, "%02d%02d%s", shown % 100, minute % 100, suffix);
    else std::snprintf(buffer, 11, "%02d:%02d:%02d%s", shown % 100, minute % 100, second % 100, suffix);
    return buffer;
}

int FormatStampFlags(const DIR_INFO* dir, int flags, char* buffer, std::uint16_t date, std::uint16_t time) {
    // Room for the longest time text, ten characters and the terminator.
    char part[12];
    int width;
    const bool compact = (flags & DATE_COMPACT) != 0;
    std::strcpy(buffer, FormatDate(part, date, compact, dir->cfg.fDayFirst));
    if (flags & DATE_ONLY) {
        width = compact ? 6 : 8;
    } else {
        std::strcat(buffer, " ");
        std::strcat(buffer, FormatTime(part, time, compact, dir->cfg.fTwelveHour));
        // The full form is the date (8), a space and the time (8). A twelve-hour suffix adds two
        // characters, giving the 20-byte buffer FormatStamp needs.
        width = compact ? 11 : 17;
        if (!compact && (flags & TIME_NO_SECONDS)) {
            // Cutting after "dd/dd/dd hh:mm" drops the seconds together with any am/pm suffix.
            buffer[14] = 0;
            width = 14;
        }
    }
    // A zero date is blanked at full length, so the columns stay aligned.
    if (date == 0) std::memset(buffer, ' ', std::strlen(buffer));
    return width;
}

int FormatStamp(const DIR_INFO* dir, char* buffer, std::uint16_t date, std::uint16_t time) {
    // Uses the panel's display flags, so the information pane calls FormatStampFlags directly
    // instead.
    return FormatStampFlags(dir, dir->cfg.flDisplay, buffer, date, time);
}
