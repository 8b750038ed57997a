// Directory reading: wildcard matching with the OS/2 rules, specification lists and inversion,
// the batch reader on real directories (large, odd names, links, vanished), paths and free space.
#include "filer/filer_harness.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>
#include <sys/xattr.h>

#include "filer/scr.h"
#include "platform/dirsearch.h"
#include "platform/fullpath.h"
#include "platform/wildcard.h"

using namespace filertest;

namespace {

// Matching ignores case. "*.*" also matches names without a dot, while "*." matches only such
// names. "?" takes exactly one character, and "*" matches a leading dot. WildMatch returns 1 on a
// match.
TEST(WildMatch, OS2Rules) {
    const struct {
        const char* pattern;
        const char* name;
        int match;
    } cases[] = {
        {"*", "anything.txt", 1},    {"*.c", "main.c", 1},    {"*.c", "main.cpp", 0},
        {"*.C", "readme.c", 1},      {"?ain.c", "main.c", 1}, {"?ain.c", "ain.c", 0},
        {"m*n.c", "main.c", 1},      {"*.*", "README", 1},    {"*.*", "a.b", 1},
        {"read*.*", "readme", 1},    {"*.", "Makefile", 1},   {"*.", "main.c", 0},
        {"*.tar.gz", "x.tar.gz", 1}, {"*.gz", "x.tar.gz", 1}, {"a*b*c", "aXXbYYc", 1},
        {"a*b*c", "aXXbYY", 0},      {"*", ".hidden", 1},     {"???", "ab", 0},
        {"???", "abc", 1},           {"abc", "ABC", 1},       {"*.h", "x.H", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

// MatchSpecs returns 0 when the name matches any spec in the null-ended list and 1 when none does.
// A nonzero third argument reverses the result, as main.c and main.o show. This is the opposite
// sense from WildMatch's result.
TEST(Specs, MatchAndInvert) {
    char spec1[] = "*.c", spec2[] = "*.h";
    char* specs[] = {spec1, spec2, nullptr};
    EXPECT_EQ(MatchSpecs(specs, "main.c", 0), 0);
    EXPECT_EQ(MatchSpecs(specs, "main.h", 0), 0);
    EXPECT_EQ(MatchSpecs(specs, "main.o", 0), 1);
    EXPECT_EQ(MatchSpecs(specs, "main.c", 1), 1);
    EXPECT_EQ(MatchSpecs(specs, "main.o", 1), 0);
}

// Empty items before, between and after commas are dropped, and spaces around an item are kept.
// Empty or all-comma text gives an empty list.
TEST(Specs, CommaListSplitting) {
    Session session;
    const struct {
        const char* text;
        std::vector<std::string> specs;
    } cases[] = {
        {",*.c,,*.h,", {"*.c", "*.h"}}, {"*.c", {"*.c"}}, {"", {}}, {",,,", {}},
        {"a,b , c", {"a", "b ", " c"}},
    };
    for (const auto& c : cases) {
        DIR_INFO dir{};
        SetFileSpecs(&dir, c.text);
        std::vector<std::string> got;
        // The list ends at the first null pointer, and the loop relies on that.
        for (int i = 0; dir.list.szFileSpecs[i]; ++i) got.push_back(dir.list.szFileSpecs[i]);
        EXPECT_EQ(got, c.specs) << c.text;
        FreeDir(&dir);
    }
    // More than 31 specifications: the first 31 are kept and the list stays ended by a null.
    std::string many;
    // This builds 40 items, s0 to s39, with a trailing comma that the splitting drops.
    for (int i = 0; i < 40; ++i) many += "s" + std::to_string(i) + ",";
    DIR_INFO dir{};
    SetFileSpecs(&dir, many.c_str());
    // Index 30 is the 31st spec; index 31 stays null as the terminator.
    EXPECT_STREQ(dir.list.szFileSpecs[30], "s30");
    EXPECT_EQ(dir.list.szFileSpecs[31], nullptr);
    FreeDir(&dir);
}

// Reads the directory into a fresh record the way the panel does, without the key loop.
struct Reader {
    Session session;
    DIR_INFO dir{};
    // The inversion flag is set before ReadDir, because ReadDir applies the filter while reading.
    Reader(const std::string& path, const char* spec = nullptr, int inverted = 0) {
        InitDir(&dir, path.c_str(), spec);
        dir.cfg.fInverted = inverted;
        SetWindow(&dir);
        ReadDir(&dir);
    }
    ~Reader() { FreeDir(&dir); }
    // A set, so the checks ignore the order of the entries.
    std::set<std::string> Names() const {
        std::set<std::string> s;
        for (int i = 0; i < dir.list.iNumFile; ++i) s.insert(dir.list.pFiles[i]->sName);
        return s;
    }
    const FILE_INFO* Find(const char* name) const {
        for (int i = 0; i < dir.list.iNumFile; ++i)
            if (std::strcmp(dir.list.pFiles[i]->sName, name) == 0) return dir.list.pFiles[i];
        return nullptr;
    }
};

TEST(ReadDir, ListsEntriesWithParentNotDotAndFiltersFilesOnly) {
    TempDir t;
    t.Dir("sub");
    t.Dir("inc.h");
    t.File("main.c", 10);
    t.File("util.H", 20);
    t.File("notes.txt", 30);
    {
        Reader r(t.path);
        // Directories pass every filter: the folder inc.h stays with "*.c", and with the inverted
        // "*.txt" only notes.txt is dropped.
        EXPECT_EQ(r.Names(), (std::set<std::string>{"..", "sub", "inc.h", "main.c", "util.H", "notes.txt"}));
        EXPECT_STREQ(r.dir.list.pFiles[0]->sName, "..");
        // ".." comes first, and the two directories follow it before the files.
        EXPECT_TRUE(r.dir.list.pFiles[1]->fDir && r.dir.list.pFiles[2]->fDir);
    }
    {
        Reader r(t.path, "*.c");
        EXPECT_EQ(r.Names(), (std::set<std::string>{"..", "sub", "inc.h", "main.c"}));
    }
    {
        Reader r(t.path, "*.txt", 1);
        EXPECT_EQ(r.Names(), (std::set<std::string>{"..", "sub", "inc.h", "main.c", "util.H"}));
    }
    {
        Reader r("/");
        EXPECT_EQ(r.Find(".."), nullptr) << "the root has no parent entry";
        EXPECT_EQ(r.Find("."), nullptr);
    }
}

TEST(ReadDir, EntryFields) {
    TempDir t;
    t.File("data", 5000, 820454400 + 3600);   // 1996-01-01 01:00 UTC
    t.File(".hidden", 1);
    t.File("ro", 1);
    chmod((t / "ro").c_str(), 0444);
    ASSERT_EQ(symlink("nowhere", (t / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("data", (t / "link").c_str()), 0);
    // Extended attributes may be refused by the temporary file system, so the expectations depend
    // on whether this call succeeded.
    const bool xattrs = setxattr((t / "data").c_str(), "user.test", "12345", 5, 0) == 0;
    t.File("many");
    std::uint64_t manyEA = 0;
    // Each attribute counts its name, one terminating byte and its value; for user.test that is 9
    // + 1 + 5 = 15. The loop stops at the first refused attribute, so manyEA covers only the
    // attributes actually set. Forty names of about 157 bytes make a list several thousand bytes
    // long.
    for (int i = 0; xattrs && i < 40; ++i) {
        const std::string name = "user." + std::string(150, char('a' + i % 26)) + std::to_string(i);
        if (setxattr((t / "many").c_str(), name.c_str(), "xy", 2, 0) != 0) break;
        manyEA += name.size() + 1 + 2;
    }
    Reader r(t.path);
    const FILE_INFO* data = r.Find("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->ulSize, 5000u);
    // A plain writable file has no attribute bits.
    EXPECT_EQ(data->ulAttr, 0u);
    std::uint16_t d, tm;
    // The stamp is packed by the same routine rather than compared with hand-coded values.
    PackDateTime(820454400 + 3600, &d, &tm);
    EXPECT_EQ(data->fdateWrite, d);
    EXPECT_EQ(data->ftimeWrite, tm);
    if (xattrs) EXPECT_EQ(data->ulEASize, std::strlen("user.test") + 1 + 5);
    else EXPECT_EQ(data->ulEASize, 0u);
    ASSERT_NE(r.Find("many"), nullptr);
    EXPECT_EQ(r.Find("many")->ulEASize, manyEA) << "a list of names longer than the reader's first buffer";
    EXPECT_EQ(r.Find(".hidden")->ulAttr, unsigned(FILE_HIDDEN));
    EXPECT_EQ(r.Find("ro")->ulAttr, unsigned(FILE_READONLY));
    EXPECT_EQ(r.Find("..")->ulAttr & FILE_HIDDEN, 0u) << "the parent entry is not hidden";
    ASSERT_NE(r.Find("dangling"), nullptr) << "a dangling link is listed";
    // A link whose target is missing is still listed and is marked FILE_SYSTEM.
    EXPECT_EQ(r.Find("dangling")->ulAttr & FILE_SYSTEM, unsigned(FILE_SYSTEM));
    EXPECT_EQ(r.Find("link")->ulSize, 5000u) << "links are followed";
    EXPECT_EQ(r.dir.list.iFSType, FS_OTHER);
    EXPECT_GT(r.dir.list.ulTotal, 0u);
}

// Time 0 lies before the earliest packed date, so the date clamps to year offset 0 (bits 9 and
// up), month 1 (bits 5 to 8) and day 1 (bits 0 to 4), and the time clamps to 0.
TEST(ReadDir, PackedStampsClampBefore1980) {
    std::uint16_t d, t;
    PackDateTime(0, &d, &t);   // 1970
    EXPECT_EQ(d, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(t, 0);
}

// Many batches: the array grows as it fills and no entry is lost or repeated.
TEST(ReadDir, LargeDirectoryIsReadCompletely) {
    TempDir t;
    // Names are zero-padded to six digits so that name order matches creation order. Each size is
    // i % 1000, which tells neighbouring entries apart.
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%06d.dat", i);
        int fd = open((t / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, i % 1000), 0);
        close(fd);
    }
    Reader r(t.path);
    ASSERT_EQ(r.dir.list.iNumFile, n + 1);
    int wrongSize = 0;   // entries are looked up ahead in blocks: each keeps its own
    // Entry i is file i - 1 because ".." is at index 0, so its size must be (i - 1) % 1000. Any
    // size stored on the wrong entry adds to wrongSize.
    for (int i = 1; i <= n; ++i) wrongSize += r.dir.list.pFiles[i]->ulSize != std::uint64_t(i - 1) % 1000;
    EXPECT_EQ(wrongSize, 0);
    // iMaxFile is the allocated capacity and must not fall below the count.
    EXPECT_GE(r.dir.list.iMaxFile, r.dir.list.iNumFile);
    EXPECT_STREQ(r.dir.list.pFiles[0]->sName, "..");
    EXPECT_STREQ(r.dir.list.pFiles[1]->sName, "file-000000.dat");
    EXPECT_STREQ(r.dir.list.pFiles[n]->sName, "file-099999.dat");
    // A set of unique names as large as the count shows that no entry was read twice.
    EXPECT_EQ(r.Names().size(), std::size_t(n + 1));
}

// The reading draws nothing itself: it tells its observer, and without one the screen stays
// blank. The panel's reading line shows "Reading directory..." with the count after each batch.
TEST(ReadDir, TellsItsObserverAndDrawsNothingItself) {
    TempDir t;
    // 3000 entries need more than one batch, so Counted is called at least twice.
    const int n = 3000;   // more than one batch
    for (int i = 0; i < n; ++i) t.File("f" + std::to_string(i));
    struct Seen final : DirReadObserver {
        explicit Seen(DIR_INFO* d) : dir(d), panel(d) {}
        void Opened() override {
            calls += "opened ";
            panel.Opened();
        }
        void Reading() override {
            calls += "reading ";
            panel.Reading();
        }
        void Counted(int entries) override {
            counts.push_back(entries);
            panel.Counted(entries);
            // The message row is read right after each count, so the last string shows the text
            // left by the final batch.
            rows.push_back(Trimmed(unsigned(dir->lay.iMsgRow)));
        }
        void Done() override {
            calls += "done";
            panel.Done();
        }
        DIR_INFO* dir;
        PanelReading panel;
        std::string calls;
        std::vector<int> counts;
        std::vector<std::string> rows;
    };
    Session session;
    DIR_INFO dir{};
    InitDir(&dir, t.path.c_str(), nullptr);
    SetWindow(&dir);
    // This read runs without an observer, and every row afterwards stays blank.
    ReadDir(&dir);
    EXPECT_EQ(dir.list.iNumFile, n + 1);
    for (unsigned r = 0; r < 25; ++r) EXPECT_EQ(Trimmed(r), "") << "row " << r;

    Seen seen(&dir);
    // EnterPath with the observer reports opened, reading and done in that order, with the counts
    // in between, and asks for a full repaint.
    EXPECT_EQ(EnterPath(&dir, t.path.c_str(), CHDIR_RESET_CURSOR, &seen), PAINT_ALL);
    EXPECT_EQ(seen.calls, "opened reading done");
    ASSERT_GE(seen.counts.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.counts.begin(), seen.counts.end()));
    EXPECT_EQ(seen.counts.back(), n + 1);
    // The final count is the 3000 files plus "..", printed with a thousands separator.
    EXPECT_EQ(seen.rows.back(), "Reading directory...      3,001");
    EXPECT_NE(Trimmed(unsigned(dir.lay.iMsgRow)).find("Help"), std::string::npos);   // the bottom lines back
    FreeDir(&dir);
}

TEST(ReadDir, UnreadableOrMissingDirectoryGivesEmptyList) {
    // A missing directory gives no entries at all, not even "..".
    Reader r("/nonexistent/yew/dir");
    EXPECT_EQ(r.dir.list.iNumFile, 0);
    DrawAll(&r.dir);
    EXPECT_EQ(Trimmed(2), "No files");
}

TEST(ReadDir, BatchesHoldOnlyWholeEntries) {
    TempDir t;
    for (int i = 0; i < 50; ++i) t.File("entry-with-a-rather-long-name-" + std::to_string(i));
    DirSearch* h = nullptr;
    // The buffer is aligned because entries are read in place through DirFindEntry pointers. At
    // 600 bytes it holds only a few entries with names of about 33 characters, which forces many
    // batches.
    alignas(8) char buf[600];
    int count = 0, total = 0, batches = 0;
    ASSERT_EQ(DirFindFirst(t.path.c_str(), 0, &h, buf, sizeof buf, &count), 0);
    do {
        ++batches;
        total += count;
        const char* p = buf;
        for (int i = 0; i < count; ++i) {
            const DirFindEntry* e = reinterpret_cast<const DirFindEntry*>(p);
            // cchName must equal the name's length and the name must end inside the buffer: a
            // batch never splits an entry.
            EXPECT_EQ(std::strlen(e->achName), e->cchName);
            EXPECT_LE(p + e->cchName, buf + sizeof buf);
            // Entries are chained through oNextEntryOffset from the start of the buffer.
            p += e->oNextEntryOffset;
        }
    } while (DirFindNext(h, buf, sizeof buf, &count) == 0);
    DirFindClose(h);
    // The total is the 50 files plus "." and "..", which this reader reports even though ReadDir
    // lists no ".".
    EXPECT_EQ(total, 52);   // with "." and ".."
    EXPECT_GT(batches, 5);
}

// In a directory whose path is near PATH_MAX, entries whose full path is longer are still listed
// (looked up relative to the directory) and their names arrive whole.
TEST(ReadDir, EntriesWhoseFullPathExceedsPathMaxAreListed) {
    TempDir t;
    std::string deep = t.path;
    // Adds 200-character folders while another still fits below PATH_MAX - 10, so the folder's
    // path stays under the limit. The 250-character name then pushes the entry's full path over
    // it.
    while (deep.size() + 201 < PATH_MAX - 10) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
    }
    const std::string longName(250, 'n');
    CwdGuard back;
    // Entries are created by names relative to the deep folder because their full paths are too
    // long.
    ASSERT_EQ(chdir(deep.c_str()), 0);
    { std::ofstream(longName) << "x"; }
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_GT(deep.size() + 1 + longName.size(), std::size_t(PATH_MAX));
    DirSearch* h = nullptr;
    alignas(8) char buf[4096];
    int count = 0;
    std::vector<std::string> names;
    ASSERT_EQ(DirFindFirst(deep.c_str(), 0, &h, buf, sizeof buf, &count), 0);
    do {
        const char* p = buf;
        for (int i = 0; i < count; ++i) {
            const DirFindEntry* e = reinterpret_cast<const DirFindEntry*>(p);
            names.emplace_back(e->achName);
            // The file holds the single byte "x" written above.
            if (longName == e->achName) { EXPECT_EQ(e->cbFile, 1u); }
            p += e->oNextEntryOffset;
        }
    } while (DirFindNext(h, buf, sizeof buf, &count) == 0);
    DirFindClose(h);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", longName, "sub"}));
    unlink(longName.c_str());   // by the short name: the full one is too long for the clean-up
}

TEST(Paths, GoToPathAndLastComponent) {
    CwdGuard guard;
    TempDir t;
    t.Dir("src");
    std::string cwd;
    // GoToPath changes the current directory and stores it in cwd; 0 means success.
    EXPECT_EQ(GoToPath(&cwd, (t / "src").c_str()), 0);
    EXPECT_EQ(cwd, t / "src");
    // A path that cannot be entered leaves us in its directory part when that exists.
    EXPECT_EQ(GoToPath(&cwd, (t / "src/*.c").c_str()), 0);
    EXPECT_EQ(cwd, t / "src");
    EXPECT_NE(GoToPath(&cwd, "/nonexistent/a/b"), 0);
    EXPECT_EQ(cwd, t / "src") << "neither part exists: we stay";
    char buf[PATH_MAX];
    // LastComponent copies the part after the last slash and returns 0. A name with no slash
    // returns 1 and leaves buf untouched.
    EXPECT_EQ(LastComponent(buf, "/usr/lib"), 0);
    EXPECT_STREQ(buf, "lib");
    EXPECT_EQ(LastComponent(buf, "/tmp/a\\b"), 0);
    EXPECT_STREQ(buf, "a\\b") << "a backslash is part of a name";
    std::strcpy(buf, "kept");
    EXPECT_EQ(LastComponent(buf, "plain"), 1);
    EXPECT_STREQ(buf, "kept");
}

// FullPath drops "." components, applies "..", collapses repeated slashes, drops a trailing slash
// and resolves relative paths against the current directory /tmp. ".." at the root stays "/".
TEST(Paths, FullPathNormalises) {
    CwdGuard guard;
    ASSERT_EQ(chdir("/tmp"), 0);
    char buf[PATH_MAX];
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a//b/./c/", "/a/b/c"}, {"/..", "/"}, {"x/y", "/tmp/x/y"}, {".", "/tmp"}};
    for (const auto& c : cases) {
        ASSERT_EQ(FullPath(buf, sizeof buf, c.in), 0);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
    // A 4-byte buffer cannot hold the result, so FullPath returns 1.
    EXPECT_EQ(FullPath(buf, 4, "/long/path"), 1);
}

// No sort is set, so f0 to f99 sit at indexes 0 to 99. After 99 is removed, the 99 entries fill
// five columns, the fifth holding 88 to 98. The cursor drops to the new last entry 98, and the
// window shows the last four columns, starting at 22.
TEST(RemoveFileTest, CursorAndStartFollow) {
    Session session;
    DIR_INFO dir{};
    dir.lay.iScreenWidth = 80;
    dir.list.szPath = YEW_STRDUP("/tmp");
    for (int i = 0; i < 100; ++i) AddEntry(&dir, ("f" + std::to_string(i)).c_str());
    SetWindow(&dir);
    SetLayout(&dir, 0, 4);
    dir.lay.iCursorFile = 99;
    dir.lay.iStartFile = 99;
    RemoveFile(&dir, 99);
    EXPECT_EQ(dir.list.iNumFile, 99);
    EXPECT_EQ(dir.lay.iCursorFile, 98);
    EXPECT_EQ(dir.lay.iStartFile, 22);
    dir.lay.iCursorFile = 10;
    dir.lay.iStartFile = 0;
    // Removing the cursor's own entry keeps the index, so the cursor lands on the entry that
    // followed it, f11.
    RemoveFile(&dir, 10);
    EXPECT_EQ(dir.lay.iCursorFile, 10);
    EXPECT_STREQ(dir.list.pFiles[10]->sName, "f11");
    while (dir.list.iNumFile > 0) RemoveFile(&dir, 0);
    // Once the list is empty, the cursor and the window start are both 0.
    EXPECT_EQ(dir.lay.iCursorFile, 0);
    EXPECT_EQ(dir.lay.iStartFile, 0);
    FreeDir(&dir);
}

}   // namespace
