// The live panel: the folder watcher (inotify and polling), single changes applied to the sorted
// list against a fresh read of the folder, and the panel drawn after changes with the cursor,
// marks and window kept.
#include "filer/filer_harness.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "filer/dirupdate.h"
#include "filer/filerview.h"
#include "filer/livepanel.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "platform/dirwatch.h"

using namespace filertest;

namespace {

// Creates or empties the file and sets its size with ftruncate, so no data is written; on an
// existing file the truncation changes its size, which later tests use as a write.
void Touch(const std::string& path, std::size_t size = 0) {
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    if (size) { ASSERT_EQ(ftruncate(fd, off_t(size)), 0); }
    close(fd);
}

// ---- The watcher

struct WatchCase {
    const char* what;
    bool polling;
};

class Watcher : public ::testing::TestWithParam<WatchCase> {
protected:
    // ForcePolling is set before the test makes its DirWatch, and put back in TearDown so tests
    // outside this suite get inotify.
    void SetUp() override { DirWatch::ForcePolling(GetParam().polling); }
    void TearDown() override { DirWatch::ForcePolling(false); }
    // Reads until something comes (a poll compares stamps: give the clock a tick first).
    int ReadSome(DirWatch& w, std::unordered_set<std::string>* names) {
        // Up to 200 tries 10 ms apart, about two seconds, stopping at the first name or flag;
        // names accumulate and the flags are ORed.
        int flags = 0;
        for (int i = 0; i < 200 && names->empty() && flags == 0; ++i) {
            flags |= w.Read(names);
            if (names->empty() && flags == 0) usleep(10000);
        }
        return flags;
    }
};

// The cases run in order on one folder and build on each other: remove needs old, move out moves
// the file rename made, and write writes the file create made.
TEST_P(Watcher, ReportsEachKindOfChange) {
    TempDir t;
    t.File("old");
    t.File("leaving");
    t.Dir("sub");
    DirWatch w;
    ASSERT_TRUE(w.Watch(t.path.c_str()));
    EXPECT_EQ(w.Polling(), GetParam().polling);
    const struct {
        const char* change;
        std::function<void()> run;
        std::set<std::string> names;   // by inotify; polling only says "read again"
        bool folderChanges;            // the folder's own stamps change (what a poll can see)
    } cases[] = {
        {"create", [&] { t.File("new"); }, {"new"}, true},
        {"remove", [&] { unlink((t / "old").c_str()); }, {"old"}, true},
        {"rename",
         [&] { rename((t / "leaving").c_str(), (t / "arrived").c_str()); },
         {"leaving", "arrived"},
         true},
        {"move out",
         [&] { rename((t / "arrived").c_str(), (t / "sub/arrived").c_str()); },
         {"arrived"},
         true},
        {"write", [&] { std::ofstream(t / "new") << "text"; }, {"new"}, false},
    };
    for (const auto& c : cases) {
        usleep(20000);   // stamps of the poll have a clock tick to change
        c.run();
        std::unordered_set<std::string> names;
        // A poll of a change that leaves the folder's stamps alone reports nothing, so one Read
        // suffices; waiting with ReadSome would spend its full two seconds.
        const int flags = GetParam().polling && !c.folderChanges ? w.Read(&names) : ReadSome(w, &names);
        if (GetParam().polling) {
            // A poll sees the folder's stamps only: a file written in place shows at the next
            // change of the folder.
            EXPECT_EQ(flags, c.folderChanges ? WATCH_RESCAN : 0) << c.change;
            EXPECT_TRUE(names.empty()) << c.change;
        } else {
            // inotify reports names and no flags for these changes, a rename giving both its old
            // and new names.
            EXPECT_EQ(flags, 0) << c.change;
            EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.names) << c.change;
        }
    }
    // This last Read checks that no queued event or stamp difference outlasts the changes already
    // read.
    std::unordered_set<std::string> none;
    usleep(20000);
    EXPECT_EQ(w.Read(&none), 0) << "nothing left over";
    EXPECT_TRUE(none.empty());
}

TEST_P(Watcher, FolderRemovedOrMovedAwayIsGone) {
    // Both a removal and a rename of the watched folder itself must set WATCH_GONE, in either
    // mode, each on a fresh folder.
    for (bool move : {false, true}) {
        TempDir t;
        t.Dir("w");
        DirWatch w;
        ASSERT_TRUE(w.Watch((t / "w").c_str()));
        if (move) ASSERT_EQ(rename((t / "w").c_str(), (t / "moved").c_str()), 0);
        else ASSERT_EQ(rmdir((t / "w").c_str()), 0);
        std::unordered_set<std::string> names;
        EXPECT_TRUE(ReadSome(w, &names) & WATCH_GONE) << (move ? "moved" : "removed");
    }
}

// The third argument names the instances from WatchCase::what, so they appear as Watcher tests
// ending in inotify and poll.
INSTANTIATE_TEST_SUITE_P(Modes, Watcher,
                         ::testing::Values(WatchCase{"inotify", false}, WatchCase{"poll", true}),
                         [](const auto& p) { return std::string(p.param.what); });

TEST(WatcherLimits, QueueOverflowAsksForAWholeRead) {
    TempDir t;
    DirWatch w;
    ASSERT_TRUE(w.Watch(t.path.c_str()));
    ASSERT_FALSE(w.Polling());
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int max = 16384;
    limit >> max;
    // Skipped when the kernel queue is over 100000 events, to keep the loop short.
    if (max > 100000) GTEST_SKIP() << "the inotify queue holds " << max << " events";
    // max / 2 + 100 files make about max + 200 events, so with 16384 the 8292 files give 16584 and
    // the queue overflows; the watcher must then ask for a whole read with WATCH_RESCAN.
    for (int i = 0; i < max / 2 + 100; ++i)
        Touch(t / ("f" + std::to_string(i)));   // create + close: 2 events
    std::unordered_set<std::string> names;
    EXPECT_TRUE(w.Read(&names) & WATCH_RESCAN);
}

// A missing folder leaves the watcher idle with no descriptor, as Watching and Fd show.
TEST(WatcherLimits, UnreadableFolderIsNotWatched) {
    DirWatch w;
    EXPECT_FALSE(w.Watch("/nonexistent-folder-of-yew"));
    EXPECT_FALSE(w.Watching());
    EXPECT_EQ(w.Fd(), -1);
}

// ---- The sorted list against a fresh read

// A record of the folder as the panel reads it (the folder made current), on a running session.
struct Reading {
    DIR_INFO dir{};
    explicit Reading(const std::string& path, int sortType = SORT_NAME, int order = SORT_ASCEND,
                     const char* spec = nullptr) {
        // The panel reads the current directory, so the folder is made current before InitDir;
        // then sort, window, read and layout, the layout taking the record's own flags and column
        // count.
        EXPECT_EQ(chdir(path.c_str()), 0);
        InitDir(&dir, path.c_str(), spec);
        dir.cfg.iSortType = sortType;
        dir.cfg.iSortOrder = order;
        SetWindow(&dir);
        ReadDir(&dir);
        SetLayout(&dir, dir.cfg.flDisplay, dir.cfg.iNumCols);
    }
    ~Reading() { FreeDir(&dir); }
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (int i = 0; i < dir.list.iNumFile; ++i) v.emplace_back(dir.list.pFiles[i]->sName);
        return v;
    }
    std::string Cursor() const {
        return dir.list.iNumFile ? dir.list.pFiles[dir.lay.iCursorFile]->sName : "";
    }
};

// The same with its own headless session, the test's current directory put back at the end.
struct Panel {
    // Members build in this order and end in reverse: the session runs before Reading reads, and
    // the guard restores the test's directory after the record is freed and the session ends.
    CwdGuard guard;
    Session session;
    Reading r;
    DIR_INFO& dir;
    template <typename... A>
    explicit Panel(A... a) : r(a...), dir(r.dir) {}
    std::vector<std::string> Names() const { return r.Names(); }
    std::string Cursor() const { return r.Cursor(); }
};

// Names equal but for letter case have no order among themselves: they are put in byte order.
std::vector<std::string> TiesInByteOrder(std::vector<std::string> v) {
    // Only runs of adjacent names equal after std::tolower are sorted, so {"b1", "B1"} becomes
    // {"B1", "b1"}; both sides pass through it, so ties in the panel and in a fresh read compare
    // equal whatever their order.
    auto folded = [](std::string s) {
        for (char& c : s) c = char(std::tolower((unsigned char)c));
        return s;
    };
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i + 1;
        while (j < v.size() && folded(v[j]) == folded(v[i])) ++j;
        std::sort(v.begin() + long(i), v.begin() + long(j));
        i = j;
    }
    return v;
}

std::vector<std::string> FreshNames(const std::string& path, int sortType, int order, const char* spec) {
    // A temporary Reading, under the session already running, reads the folder anew and is freed
    // at once.
    return TiesInByteOrder(Reading(path, sortType, order, spec).Names());
}

TEST(SortedUpdate, RandomChangesGiveTheOrderOfAFreshRead) {
    const struct {
        int type, order;
        const char* spec;
    } cases[] = {
        {SORT_NAME, SORT_ASCEND, nullptr},  {SORT_NAME, SORT_DESCEND, nullptr},
        {SORT_EXT, SORT_ASCEND, nullptr},   {SORT_SIZE, SORT_ASCEND, nullptr},
        {SORT_SIZE, SORT_DESCEND, nullptr}, {SORT_MODIFY, SORT_ASCEND, nullptr},
        {SORT_NAME, SORT_ASCEND, "*.c"},
    };
    for (const auto& c : cases) {
        TempDir t;
        // Seeded from the case, so each run makes the same names and changes.
        std::mt19937 rng(c.type * 7 + c.order);
        auto name = [&] {
            // Five letters, 40 numbers and five extensions make names that collide often, so
            // changes hit existing and missing names alike; .C beside .c tests the case of the *.c
            // spec, and sizes of 0 to 300 in hundreds give ties in size order.
            static const char* exts[] = {".c", ".h", "", ".txt", ".C"};
            return std::string(1, "abcAB"[rng() % 5]) + std::to_string(rng() % 40) + exts[rng() % 5];
        };
        for (int i = 0; i < 30; ++i) Touch(t / name(), rng() % 4 * 100);
        t.Dir("sub");
        Panel p(t.path, c.type, c.order, c.spec);
        // Rounds of a few changes (one look-up each) and one round of many (one pass and a merge).
        for (int round = 0; round < 6; ++round) {
            std::vector<std::string> touched;
            const int changes = round == 5 ? 60 : 1 + int(rng() % 5);
            for (int k = 0; k < changes; ++k) {
                const std::string n = name();
                // Unlinking a missing name, making a folder that exists or renaming a missing file
                // fail quietly, so UpdateEntries also gets names that did not change; a rename
                // lists both names.
                switch (rng() % 4) {
                    case 0: unlink((t / n).c_str()); break;
                    case 1:
                        if (int fd = open((t / n).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644); fd >= 0) {
                            if (ftruncate(fd, off_t(rng() % 4 * 100)) != 0) {}
                            close(fd);
                        }
                        break;
                    case 2: mkdir((t / n).c_str(), 0755); break;
                    default: {
                        const std::string m = name();
                        rename((t / n).c_str(), (t / m).c_str());
                        touched.push_back(m);
                    }
                }
                touched.push_back(n);
            }
            UpdateEntries(&p.dir, touched);
            ASSERT_EQ(TiesInByteOrder(p.Names()), FreshNames(t.path, c.type, c.order, c.spec))
                << "sort " << c.type << " order " << c.order << " round " << round;
        }
    }
}

TEST(SortedUpdate, ReadOrderPutsNewEntriesLast) {
    TempDir t;
    for (const char* n : {"b", "a", "c"}) Touch(t / n);
    // With SORT_NONE a new entry goes last even though 0new would sort first by name.
    Panel p(t.path, SORT_NONE);
    const std::vector<std::string> before = p.Names();
    Touch(t / "0new");
    UpdateEntries(&p.dir, {"0new"});
    std::vector<std::string> want = before;
    want.push_back("0new");
    EXPECT_EQ(p.Names(), want);
}

TEST(SortedUpdate, CursorAndMarksFollowTheirNames) {
    // Panel order: .. a b c d e (the cursor on c, b and d marked).
    const struct {
        const char* what;
        std::function<void(const TempDir&)> change;
        // Names that changed, passed to UpdateEntries as a watcher would report them.
        std::vector<std::string> names;
        // The cursor goes to the entry that takes its file's place, so after c is renamed to z,
        // which sorts last, it lands on d; when the last entries go it falls back to b.
        std::string cursor;
        std::vector<std::string> marked;
    } cases[] = {
        {"a name before the cursor", [](const TempDir& t) { Touch(t / "a2"); }, {"a2"}, "c", {"b", "d"}},
        {"the cursor's file goes",
         [](const TempDir& t) { unlink((t / "c").c_str()); },
         {"c"},
         "d",
         {"b", "d"}},
        {"the cursor's file is written",
         [](const TempDir& t) { Touch(t / "c", 500); },
         {"c"},
         "c",
         {"b", "d"}},
        {"a marked file is written", [](const TempDir& t) { Touch(t / "b", 9); }, {"b"}, "c", {"b", "d"}},
        {"a marked file goes", [](const TempDir& t) { unlink((t / "d").c_str()); }, {"d"}, "c", {"b"}},
        {"the cursor's file is renamed",
         [](const TempDir& t) { rename((t / "c").c_str(), (t / "z").c_str()); },
         {"c", "z"},
         "d",
         {"b", "d"}},
        {"the last files go",
         [](const TempDir& t) {
             for (const char* n : {"c", "d", "e"}) unlink((t / n).c_str());
         },
         {"c", "d", "e"},
         "b",
         {"b"}},
    };
    for (const auto& c : cases) {
        TempDir t;
        for (const char* n : {"a", "b", "c", "d", "e"}) Touch(t / n);
        Panel p(t.path);
        // Index 3 because .. is entry 0; entries 2 and 4 are b and d.
        p.dir.lay.iCursorFile = 3;
        ASSERT_EQ(p.Cursor(), "c");
        p.dir.list.pFiles[2]->fMarked = 1;
        p.dir.list.pFiles[4]->fMarked = 1;
        c.change(t);
        UpdateEntries(&p.dir, c.names);
        EXPECT_EQ(p.Cursor(), c.cursor) << c.what;
        std::vector<std::string> marked;
        for (int i = 0; i < p.dir.list.iNumFile; ++i)
            if (p.dir.list.pFiles[i]->fMarked) marked.emplace_back(p.dir.list.pFiles[i]->sName);
        EXPECT_EQ(marked, c.marked) << c.what;
    }
}

TEST(SortedUpdate, EverythingGoneLeavesAnEmptyList) {
    TempDir t;
    t.Dir("w");
    Touch(t / "w/only");
    Panel p(t / "w");
    ASSERT_EQ(p.Names(), (std::vector<std::string>{"..", "only"}));
    unlink((t / "w/only").c_str());
    // . and .. are passed too: .. stays in the list and the cursor falls to it at index 0.
    UpdateEntries(&p.dir, {"only", ".", ".."});
    EXPECT_EQ(p.Names(), (std::vector<std::string>{".."}));
    EXPECT_EQ(p.dir.lay.iCursorFile, 0);
}

// ---- The panel drawn after changes (the live panel on the headless screen)

constexpr unsigned kFirstRow = 2;

// The row of the panel whose entry name is name in the first column; 0 when none.
unsigned RowOf(const std::string& name) {
    // Scans rows 2 to 22 at column 1, past the marker column; reading one column more than the
    // name makes a longer name with the same start fail to match.
    for (unsigned r = kFirstRow; r < 23; ++r)
        if (Trimmed(r, 1, int(name.size()) + 1) == name) return r;
    return 0;
}

struct LivePanel : Panel {
    explicit LivePanel(const std::string& path) : Panel(path) {
        ViewerInitialize(colors_attr);   // the quick view draws through the viewer library
        DrawAll(&dir);
        // LivePanelFollow starts watching the folder after the first draw; the destructor stops it
        // before ending the viewer.
        LivePanelFollow(&dir);
    }
    ~LivePanel() {
        LivePanelStop();
        ViewerTerminate();
    }
    // Waits until the watch has news and applies it.
    bool Settle() {
        // Up to 100 tries 10 ms apart, about a second; true at the first flush that applied news.
        for (int i = 0; i < 100; ++i) {
            if (LivePanelFlush(&dir)) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST(LivePanelScreen, ChangesDrawnWithCursorAndMarksKept) {
    TempDir t;
    for (const char* n : {"b.txt", "d.txt", "f.txt"}) Touch(t / n);
    LivePanel p(t.path);
    p.dir.lay.iCursorFile = 2;           // d.txt
    p.dir.list.pFiles[3]->fMarked = 1;   // f.txt
    DrawAll(&p.dir);
    // After a.txt comes and b.txt goes the order is .., a.txt, d.txt, f.txt, so a.txt is on the
    // second file row, f.txt on the fourth with its mark in column 0, and the cursor's position
    // reads 3.
    Touch(t / "a.txt");
    unlink((t / "b.txt").c_str());
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(RowOf("a.txt"), kFirstRow + 1);
    EXPECT_EQ(RowOf("b.txt"), 0u);
    EXPECT_EQ(Text(kFirstRow + 3, 0, 6), "*f.txt") << "the mark stays on its name";
    EXPECT_EQ(Attr(RowOf("d.txt"), 1), kColors[COLOR_CURSOR]) << "the cursor stays on d.txt";
    EXPECT_EQ(Text(0, 7, 7), "      3") << "the position number follows the entry";

    // With d.txt gone the cursor moves to the entry after it, and the bottom line counts the one
    // mark left.
    unlink((t / "d.txt").c_str());
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(Attr(RowOf("f.txt"), 1), kColors[COLOR_CURSOR]) << "the cursor went to the next entry";
    EXPECT_NE(Text(23).find("1 marked"), std::string::npos) << Text(23);

    unlink((t / "f.txt").c_str());   // the marked entry goes: the count goes with it
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(Text(23).find("marked"), std::string::npos) << Text(23);
}

TEST(LivePanelScreen, SidePanesFollowTheCursorsFile) {
    TempDir t;
    std::ofstream(t / "note.txt") << "first words\n";
    LivePanel p(t.path);
    p.dir.lay.iCursorFile = 1;   // note.txt
    PaintAfterCommand(&p.dir, ToggleAutoView(&p.dir));
    // The quick view's text starts two columns right of the file window, on its top row.
    const int paneCol = p.dir.lay.win_file.right + 2, top = p.dir.lay.win_file.top;
    ASSERT_EQ(Trimmed(top, paneCol, 20), "first words");
    std::ofstream(t / "note.txt") << "second words, longer\n";
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(Trimmed(top, paneCol, 21), "second words, longer") << "the quick view read the file again";
    // Turning AutoView off and extended information on switches the side pane, so the next write
    // must update the size shown there.
    PaintAfterCommand(&p.dir, ToggleAutoView(&p.dir));
    PaintAfterCommand(&p.dir, ToggleExtendedInfo(&p.dir));
    std::ofstream(t / "note.txt") << std::string(1234, 'x');
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(Trimmed(top + 2, p.dir.lay.win_file.right + 10), "      1,234")
        << "the information pane's size";
}

TEST(LivePanelScreen, ScrolledWindowStaysWhileTheCursorIsOnIt) {
    TempDir t;
    for (int i = 0; i < 200; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "f%03d", i);
        Touch(t / n);
    }
    LivePanel p(t.path);
    // One column further than the start: the window starts at entry 21 (rows of 21).
    const int R = p.dir.lay.win_file.rows;
    p.dir.lay.iStartFile = R;
    p.dir.lay.iCursorFile = R + 5;
    DrawAll(&p.dir);
    const std::string cursorName = p.Cursor();
    const std::string topLeft = Trimmed(kFirstRow, 1, 10);
    Touch(t / "f150x");   // after the window's first entries
    ASSERT_TRUE(p.Settle());
    // Nothing entered before the window start, so iStartFile and the top-left name stay and the
    // cursor keeps its file.
    EXPECT_EQ(p.dir.lay.iStartFile, R) << "the window did not move";
    EXPECT_EQ(Trimmed(kFirstRow, 1, 10), topLeft);
    EXPECT_EQ(p.Cursor(), cursorName);
    // Entries before the window pushed the cursor past its last cell: the window moves to it.
    for (int i = 0; i < 3 * R; ++i) Touch(t / ("a" + std::to_string(i)));
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(p.Cursor(), cursorName);
    const int d = p.dir.lay.iCursorFile - p.dir.lay.iStartFile;
    EXPECT_TRUE(d >= 0 && d < R * p.dir.cfg.iNumCols) << "the cursor is on the window";
}

TEST(LivePanelScreen, FolderGoneMovesToItsNearestParent) {
    TempDir t;
    t.Dir("a");
    t.Dir("a/b");
    LivePanel p(t / "a/b");
    // rm -rf removes the watched folder and its parent, so the panel climbs past a to the nearest
    // folder still there and says so on the message row.
    std::system(("rm -rf '" + (t / "a") + "'").c_str());
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(std::string(p.dir.list.szPath), t.path);
    EXPECT_NE(Text(23).find("is gone"), std::string::npos) << Text(23);
}

TEST(LivePanelScreen, ManyChangesReadTheFolderWhole) {
    TempDir t;
    Touch(t / "keep");
    LivePanel p(t.path);
    // The 5000 creations come as one burst; afterwards the list must hold keep, .. and the 5000,
    // 5002 entries, in the order of a fresh read.
    for (int i = 0; i < 5000; ++i) Touch(t / ("n" + std::to_string(i)));
    ASSERT_TRUE(p.Settle());
    EXPECT_EQ(p.dir.list.iNumFile, 5002);
    EXPECT_EQ(p.Names(), FreshNames(t.path, SORT_NAME, SORT_ASCEND, nullptr));
}

}   // namespace
