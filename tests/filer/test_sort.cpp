// Sorting of the entry list (directories first, ".." first, each key, descending, tie-breaks),
// the sort prompt, and the date and time forms.
#include "filer/filer_harness.h"

#include <algorithm>
#include <string>
#include <vector>

#include "filer/scr.h"
#include "filer/sort.h"

using namespace filertest;

namespace {

// Packs a date as FAT does: years since 1980 in bits 9-15, month in bits 5-8, day in bits 0-4. For
// example, Date(1995, 12, 31) = 15<<9 | 12<<5 | 31 = 8095.
std::uint16_t Date(int y, int m, int d) { return std::uint16_t(((y - 1980) << 9) | (m << 5) | d); }
// Packs hours in bits 11-15, minutes in bits 5-10 and seconds halved in bits 0-4. For example,
// Time(13, 5, 0) = 13<<11 | 5<<5 = 26784. Odd seconds are rounded down.
std::uint16_t Time(int h, int m, int s) { return std::uint16_t((h << 11) | (m << 5) | (s / 2)); }

// One row of the fixture. Several rows share names' extensions, sizes, EA sizes or dates, so every
// key has ties that the name must break.
struct Entry {
    const char* name;
    bool dir;
    std::uint64_t size;
    std::uint64_t ea;
    std::uint16_t date, time;   // used for all three stamps, shifted per stamp below
};

// Read order of the fixture: a directory listing as a search might deliver it.
const Entry kEntries[] = {
    {"zeta.c", false, 300, 0, Date(1995, 12, 31), Time(10, 0, 0)},
    {"Alpha", false, 100, 8, Date(1996, 1, 1), Time(9, 0, 0)},
    {"src", true, 0, 0, Date(1990, 5, 5), Time(1, 0, 0)},
    {"readme", false, 100, 4, Date(1995, 12, 31), Time(9, 0, 0)},
    {"..", true, 0, 0, Date(2020, 1, 1), Time(0, 0, 0)},
    {"a.b.c", false, 50, 0, Date(1980, 1, 1), Time(0, 0, 0)},
    {"Bin", true, 0, 0, Date(1991, 1, 1), Time(0, 0, 0)},
    {"beta.h", false, 300, 2, Date(2001, 6, 1), Time(12, 0, 0)},
};

// Builds a directory of kEntries in read order on a non-FAT file system, so every sort key is
// available. Each test case takes a fresh fixture, so SORT_NONE sees the read order.
struct SortFixture {
    Session session;
    DIR_INFO dir{};
    SortFixture() {
        dir.lay.iScreenWidth = 80;
        dir.list.iFSType = FS_OTHER;
        dir.list.szPath = YEW_STRDUP("/tmp");
        dir.cfg.iSortType = SORT_NAME;
        dir.cfg.iSortOrder = SORT_ASCEND;
        for (const Entry& e : kEntries) {
            FILE_INFO* f = AddEntry(&dir, e.name, e.dir, e.size);
            f->ulEASize = e.ea;
            f->fdateWrite = e.date;
            f->ftimeWrite = e.time;
            // Creation runs the other way round from modification; access equals modification.
            f->fdateCreate = std::uint16_t(0xFFFF - e.date);
            f->ftimeCreate = e.time;
            f->fdateAccess = e.date;
            f->ftimeAccess = e.time;
        }
    }
    ~SortFixture() { FreeDir(&dir); }
    // Sets the key and direction, sorts in place, and returns the names joined by single spaces
    // for one string comparison.
    std::string Order(int type, int order) {
        dir.cfg.iSortType = type;
        dir.cfg.iSortOrder = order;
        SortDir(&dir);
        std::string s;
        for (int i = 0; i < dir.list.iNumFile; ++i)
            s += std::string(i ? " " : "") + dir.list.pFiles[i]->sName;
        return s;
    }
};

// In every case folders come before files and ".." stays first, even when descending. A descending
// order also reverses the tie-breaks: for EXT, "a.b.c zeta.c" becomes "zeta.c a.b.c".
TEST(Sort, EveryKeyAndDirection) {
    const struct {
        int type, order;
        const char* expected;
    } cases[] = {
        {SORT_NAME, SORT_ASCEND, ".. Bin src a.b.c Alpha beta.h readme zeta.c"},
        {SORT_NAME, SORT_DESCEND, ".. src Bin zeta.c readme beta.h Alpha a.b.c"},
        {SORT_EXT, SORT_ASCEND, ".. Bin src Alpha readme a.b.c zeta.c beta.h"},
        {SORT_EXT, SORT_DESCEND, ".. src Bin beta.h zeta.c a.b.c readme Alpha"},
        {SORT_SIZE, SORT_ASCEND, ".. Bin src a.b.c Alpha readme beta.h zeta.c"},
        {SORT_SIZE, SORT_DESCEND, ".. src Bin zeta.c beta.h readme Alpha a.b.c"},
        {SORT_EASIZE, SORT_ASCEND, ".. Bin src a.b.c zeta.c beta.h readme Alpha"},
        {SORT_MODIFY, SORT_ASCEND, ".. src Bin a.b.c readme zeta.c Alpha beta.h"},
        {SORT_MODIFY, SORT_DESCEND, ".. Bin src beta.h Alpha zeta.c readme a.b.c"},
        {SORT_ACCESS, SORT_ASCEND, ".. src Bin a.b.c readme zeta.c Alpha beta.h"},
        {SORT_CREATE, SORT_ASCEND, ".. Bin src beta.h Alpha readme zeta.c a.b.c"},
        {SORT_NONE, SORT_ASCEND, ".. src Bin zeta.c Alpha readme a.b.c beta.h"},
        {SORT_NONE, SORT_DESCEND, ".. Bin src beta.h a.b.c readme Alpha zeta.c"},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, because SortDir reorders pFiles and SORT_NONE must start from
        // the read order.
        SortFixture fx;
        EXPECT_EQ(fx.Order(c.type, c.order), c.expected) << "key " << c.type << " order " << c.order;
    }
}

TEST(Sort, NameIgnoresLetterCase) {
    Session session;
    DIR_INFO dir{};
    dir.list.szPath = YEW_STRDUP("/tmp");
    AddEntry(&dir, "readme");
    AddEntry(&dir, "README");
    AddEntry(&dir, "Zeta");
    AddEntry(&dir, "alpha");
    dir.cfg.iSortType = SORT_NAME;
    dir.cfg.iSortOrder = SORT_ASCEND;
    SortDir(&dir);
    // readme and README compare equal, so their relative place is not checked. Only the comparison
    // result is tested.
    EXPECT_EQ(CompareFiles(dir.list.pFiles[1], dir.list.pFiles[2]), 0);
    EXPECT_STREQ(dir.list.pFiles[0]->sName, "alpha");
    // "Zeta" ends up last although uppercase letters precede lowercase in ASCII, which shows the
    // comparison folds case.
    EXPECT_STREQ(dir.list.pFiles[3]->sName, "Zeta");
    FreeDir(&dir);
}

// Many entries with colliding keys, names that differ only in case or past eight bytes, long
// extensions and sizes beyond 62 bits: every key and order gives what a stable sort with
// CompareFiles gives, also when the list was sorted by another key before.
TEST(Sort, SameOrderAsStableComparisonSort) {
    Session session;
    DIR_INFO dir{};
    dir.list.szPath = YEW_STRDUP("/tmp");
    // A fixed seed makes the 3000 entries the same on every run. rnd drops the generator's low
    // eight bits before taking the remainder.
    std::uint32_t seed = 12345;
    auto rnd = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    const char alphabet[] = {'a', 'A', 'b', 'B', '.', 'z', '_', '\xc3', '~'};
    AddEntry(&dir, "..", true);
    for (int i = 0; i < 3000; ++i) {
        // Every fifth name starts with a long shared prefix, so names differ only past their early
        // bytes. Every seventh name may be up to 30 characters long.
        std::string name = i % 5 == 0 ? "common-prefix-" : "";
        const int len = 1 + int(rnd(i % 7 == 0 ? 30 : 6));
        for (int k = 0; k < len; ++k) name += alphabet[rnd(sizeof alphabet)];
        // Renaming an accidental ".." keeps a single parent entry, which always sorts first.
        if (name == "..") name = "...";
        static const std::uint64_t sizes[] = {0,
                                              1,
                                              7,
                                              1u << 20,
                                              (std::uint64_t(1) << 62) - 1,
                                              std::uint64_t(1) << 62,
                                              ~std::uint64_t(0) - 1,
                                              ~std::uint64_t(0)};
        FILE_INFO* f = AddEntry(&dir, name.c_str(), rnd(6) == 0, sizes[rnd(8)]);
        f->ulEASize = sizes[rnd(8)];
        // Multiples of 0x7000 give 0, 0x7000 and 0xE000; the last has the top bit set and so tests
        // unsigned comparison. Other stamps take only two to four values to force ties.
        f->fdateWrite = std::uint16_t(rnd(3) * 0x7000);
        f->ftimeWrite = std::uint16_t(rnd(3));
        f->fdateCreate = std::uint16_t(rnd(2) ? 0 : 0xFFFF);
        f->ftimeCreate = std::uint16_t(rnd(2));
        f->fdateAccess = std::uint16_t(rnd(4));
        f->ftimeAccess = std::uint16_t(rnd(2) * 0xFFFF);
    }
    const int types[] = {SORT_NAME,   SORT_EXT,    SORT_SIZE,   SORT_EASIZE,
                         SORT_MODIFY, SORT_CREATE, SORT_ACCESS, SORT_NONE};
    // Each key is checked after a prior descending sort by SORT_NONE and by SORT_SIZE, so the
    // starting order differs. A stable reference then keeps that order among equal entries.
    for (int before : {SORT_NONE, SORT_SIZE}) {
        for (int type : types) {
            for (int order : {SORT_ASCEND, SORT_DESCEND}) {
                dir.cfg.iSortType = before;
                dir.cfg.iSortOrder = SORT_DESCEND;
                SortDir(&dir);
                // The reference copies the order left by the first sort. It is stable-sorted only
                // after SortDir has run with the new key and order.
                std::vector<FILE_INFO*> expected(dir.list.pFiles, dir.list.pFiles + dir.list.iNumFile);
                dir.cfg.iSortType = type;
                dir.cfg.iSortOrder = order;
                SortDir(&dir);
                std::stable_sort(
                    expected.begin(), expected.end(),
                    [](const FILE_INFO* a, const FILE_INFO* b) { return CompareFiles(a, b) < 0; });
                // wrong holds the first index where the two orders differ, or -1. The message uses
                // index 0 when nothing differs, so it never reads at -1.
                int wrong = -1;
                for (int i = 0; i < dir.list.iNumFile && wrong < 0; ++i)
                    if (dir.list.pFiles[i] != expected[std::size_t(i)]) wrong = i;
                EXPECT_EQ(wrong, -1) << "key " << type << " order " << order << " after " << before << ": "
                                     << dir.list.pFiles[wrong < 0 ? 0 : wrong]->sName << " where "
                                     << expected[std::size_t(wrong < 0 ? 0 : wrong)]->sName << " belongs";
            }
        }
    }
    FreeDir(&dir);
}

TEST(Sort, StampsCompareDateThenTime) {
    // The date decides before the time: 23:00 on the earlier day still comes first.
    EXPECT_LT(CompareStamps(Date(1995, 12, 31), Time(23, 0, 0), Date(1996, 1, 1), Time(0, 0, 0)), 0);
    EXPECT_GT(CompareStamps(Date(1996, 1, 1), Time(0, 0, 2), Date(1996, 1, 1), Time(0, 0, 0)), 0);
    EXPECT_EQ(CompareStamps(Date(2107, 12, 31), Time(23, 59, 58), Date(2107, 12, 31), Time(23, 59, 58)), 0);
    // Date(2100, 1, 1) is 120<<9 = 61440, which is above 0x7FFF. A signed 16-bit comparison would
    // put it before Date(2000, 1, 1) = 10240.
    EXPECT_GT(CompareStamps(Date(2100, 1, 1), 0, Date(2000, 1, 1), 0), 0) << "dates compare unsigned";
}

TEST(DateForms, DatesAndTimes) {
    char buf[20];
    const struct {
        std::uint16_t date;
        int compact, dayFirst;
        const char* expected;
    } dates[] = {
        {Date(1995, 12, 31), 0, 0, "12/31/95"}, {Date(1995, 12, 31), 0, 1, "31/12/95"},
        {Date(1995, 12, 31), 1, 0, "123195"},   {Date(1995, 12, 31), 1, 1, "311295"},
        {Date(2000, 1, 1), 0, 0, "01/01/00"},
    };
    // Years print as two digits, so 2000 shows as "00". Compact forms drop the slashes, and
    // dayFirst swaps day and month.
    for (const auto& d : dates) EXPECT_STREQ(FormatDate(buf, d.date, d.compact, d.dayFirst), d.expected);
    const struct {
        std::uint16_t time;
        int compact, twelve;
        const char* expected;
    } times[] = {
        {Time(0, 15, 0), 0, 1, "12:15:00am"},
        {Time(12, 30, 0), 0, 1, "12:30:00pm"},
        {Time(13, 5, 0), 0, 1, "01:05:00pm"},
        {Time(23, 59, 58), 0, 1, "11:59:58pm"},
        {Time(13, 5, 0), 1, 1, "0105p"},
        {Time(9, 5, 0), 1, 1, "0905a"},
        {Time(13, 5, 0), 1, 0, "1305"},
        {Time(23, 59, 58), 0, 0, "23:59:58"},
        {Time(12, 0, 0), 1, 1, "1200p"},
        {Time(24, 0, 0), 0, 1, "24:00:00pm"},   // a stamp out of range stays
    };
    // In twelve-hour form, hour 0 prints as 12am, 12 as 12pm and 13 as 01pm. The compact form
    // drops seconds and separators and uses a single a or p.
    for (const auto& t : times) EXPECT_STREQ(FormatTime(buf, t.time, t.compact, t.twelve), t.expected);
}

TEST(DateForms, PanelStampWidthsAndBlankZeroDate) {
    DIR_INFO dir{};
    char buf[32];
    const struct {
        int flags, twelve;
        std::uint16_t date;
        int width;
        const char* expected;
    } cases[] = {
        {DATE_COMPACT | DATE_ONLY, 0, Date(1995, 12, 31), 6, "123195"},
        {DATE_COMPACT, 0, Date(1995, 12, 31), 11, "123195 1305"},
        {DATE_ONLY, 0, Date(1995, 12, 31), 8, "12/31/95"},
        {0, 0, Date(1995, 12, 31), 17, "12/31/95 13:05:00"},
        {TIME_NO_SECONDS, 0, Date(1995, 12, 31), 14, "12/31/95 13:05"},
        {TIME_NO_SECONDS, 1, Date(1995, 12, 31), 14, "12/31/95 01:05"},
        {0, 1, Date(1995, 12, 31), 17, "12/31/95 01:05:00pm"},
        {0, 0, 0, 17, "                 "},
        {DATE_COMPACT | DATE_ONLY, 0, 0, 6, "      "},
    };
    // Each case checks both the width FormatStamp returns and the text it writes. A zero date is
    // written as spaces of the same width as a real stamp in that form.
    for (const auto& c : cases) {
        dir.cfg.flDisplay = c.flags;
        dir.cfg.fTwelveHour = c.twelve;
        EXPECT_EQ(FormatStamp(&dir, buf, c.date, Time(13, 5, 0)), c.width) << c.expected;
        EXPECT_STREQ(buf, c.expected);
    }
}

// The sort prompt: chosen keys sort, o switches the order, ESC keeps everything, FAT refuses c and l.
TEST(SortPrompt, KeysOrderAndAbort) {
    const struct {
        const char* what;
        int fs;
        std::string keys;
        int type, order;
        int bells;
    } cases[] = {
        {"e sorts by extension", FS_OTHER, "e", SORT_EXT, SORT_ASCEND, 0},
        {"o then n sorts descending", FS_OTHER, "on", SORT_NAME, SORT_DESCEND, 0},
        {"o o ESC changes nothing", FS_OTHER, "oo\x1b", SORT_SIZE, SORT_ASCEND, 0},
        {"o ESC changes nothing", FS_OTHER, "o\x1b", SORT_SIZE, SORT_ASCEND, 0},
        {"c on FAT beeps", FS_FAT, "cld", SORT_MODIFY, SORT_ASCEND, 2},
        {"c elsewhere chooses creation", FS_OTHER, "C", SORT_CREATE, SORT_ASCEND, 0},
        {"cursor keys only beep", FS_OTHER, Ext(0x4D) + Ext(0x4F) + "-l", SORT_ACCESS, SORT_DESCEND, 2},
        {"other keys beep", FS_OTHER, "zq9u", SORT_NONE, SORT_ASCEND, 3},
    };
    // Every case starts from SORT_SIZE ascending. So an Esc, or a key that only beeps, shows up as
    // SIZE and ASCEND being left unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SortFixture fx;
        fx.dir.list.iFSType = c.fs;
        fx.dir.cfg.iSortType = SORT_SIZE;
        fx.dir.cfg.iSortOrder = SORT_ASCEND;
        // The window, layout and full draw give the prompt a laid-out screen to draw on before it
        // reads keys.
        SetWindow(&fx.dir);
        SetLayout(&fx.dir, 0, 4);
        DrawAll(&fx.dir);
        // The bell count is read just before the prompt, so the difference counts only its own
        // bells. In "zq9u", z, q and 9 beep, and u then chooses SORT_NONE.
        const unsigned bells = HeadlessBellCount();
        KeyScriptSet(c.keys);
        PromptSort(&fx.dir);
        // No keys left over means the prompt returned on the script's last key rather than
        // earlier.
        EXPECT_EQ(KeyScriptRemaining(), 0u);
        EXPECT_EQ(fx.dir.cfg.iSortType, c.type);
        EXPECT_EQ(fx.dir.cfg.iSortOrder, c.order);
        EXPECT_EQ(HeadlessBellCount() - bells, unsigned(c.bells));
    }
}

TEST(SortPrompt, PromptTextAndOrderLabel) {
    SortFixture fx;
    SetWindow(&fx.dir);
    SetLayout(&fx.dir, 0, 4);
    DrawAll(&fx.dir);
    KeyScriptSet("o");   // switch the order, then the script ends inside the prompt
    // Once the script runs out inside the prompt it throws, which leaves the prompt's screen in
    // place to be read.
    EXPECT_THROW(PromptSort(&fx.dir), KeyScriptExhausted);
    EXPECT_EQ(Trimmed(23, 0, 64), "Sort by: Name Ext Size EA D/Modify Create Last acc Unsort Order(");
    // The order label now shows "des" because "o" switched the starting ascending order.
    EXPECT_EQ(Text(23, 64, 4), "des)");
    EXPECT_EQ(Text(23, 69, 11), "  ESC Abort");
    // Column 9 is the first letter after "Sort by: ", which is 9 characters long. Column 10 must
    // already be back in the normal colour.
    EXPECT_EQ(Attr(23, 9), kColors[COLOR_HI_INTENSITY]) << "N of Name is highlighted";
    EXPECT_EQ(Attr(23, 10), kColors[COLOR_TOP_BOTTOM]);
}

}   // namespace
