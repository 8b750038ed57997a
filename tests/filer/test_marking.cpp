// Screen tests of marking entries and of the commands on marked entries and whole folders: copy,
// move (also to another file system, with a full disk half-way), delete, and the new folder.
#include "filer/filer_harness.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <fcntl.h>

#include "common/hist.h"
#include "filer/marking.h"
#include "filer/progress.h"
#include "filer/scr.h"
#include "platform/dirtree.h"
#include "platform/filecopy.h"

using namespace filertest;
namespace fs = std::filesystem;

namespace {

const std::string kAltQ = Ext(SC_ALT_Q);
const std::string kIns = Ext(SC_INSERT);
const std::string kDown = Ext(SC_DOWN);
constexpr unsigned kFirstRow = 2;   // row of the first entry
constexpr unsigned kMsgRow = 23;
constexpr unsigned kErrRow = 24;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}
std::string Newest(const HIST* h) { return h->next > 0 ? h->entries[h->next - 1] : ""; }
// The marked count, right-aligned before the key hint of the message row.
std::string CountText() {
    std::string s = Trimmed(kMsgRow, 20, 43);
    return s.substr(s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
}
std::string Downs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kDown;
    return s;
}
// The row of the panel whose entry text (after the marker) is name; 0 when none.
unsigned RowOf(const std::string& name) {
    for (unsigned r = kFirstRow; r < kMsgRow; ++r)
        if (Trimmed(r, 1, int(name.size()) + 1) == name) return r;
    return 0;
}

using Tree = SampleTree;

TEST(Marking, SpaceAndInsertToggleAndMoveDown) {
    Tree tr;
    // Space on ".." marks nothing but moves on; main.c and notes.txt are marked; a second Space
    // on util.c marks it and a third (after Up) takes the mark away again.
    RunYew({tr.t.path}, " " + Downs(3) + " " + kIns + " " + Ext(SC_UP) + " " + kAltQ);
    EXPECT_EQ(Text(kFirstRow, 0, 3), "\x18..");
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), "*main.c");
    EXPECT_EQ(Text(kFirstRow + 5, 0, 10), "*notes.txt");
    EXPECT_EQ(Text(kFirstRow + 6, 0, 7), " util.c");
    EXPECT_EQ(CountText(), "2 marked, 104 bytes");
    EXPECT_EQ(Attr(kFirstRow + 7, 1), kColors[COLOR_CURSOR]) << "the cursor moved down past util.c";
}

TEST(Marking, PlusAndMinusByFileSpecs) {
    Tree tr;
    RunYew({tr.t.path}, "+*.c,*.txt\r-util*\r" + kAltQ);
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), "*main.c");
    EXPECT_EQ(Text(kFirstRow + 5, 0, 10), "*notes.txt");
    EXPECT_EQ(Text(kFirstRow + 6, 0, 7), " util.c");
    EXPECT_EQ(CountText(), "2 marked, 104 bytes");
    EXPECT_EQ(Newest(filer_inst_data.hists.hstFileSpec), "util*")
        << "the specifications join the file specification history";

    // "*" marks folders too (their mark replaces the arrow), never "..".
    RunYew({tr.t.path}, "+*\r" + kAltQ);
    EXPECT_EQ(Text(kFirstRow, 0, 3), "\x18..");
    EXPECT_EQ(Text(kFirstRow + 1, 0, 6), "*alpha");
    EXPECT_EQ(CountText(), "7 marked, 2,134 bytes");
    // ESC at the prompt changes nothing.
    RunYew({tr.t.path}, "+*\x1b" + kAltQ);
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " main.c");
}

TEST(Marking, RereadKeepsMarksAndChangingDirectoryClearsThem) {
    Tree tr;
    Session s;
    ASSERT_EQ(chdir(tr.t.path.c_str()), 0);
    DIR_INFO dir;
    InitDir(&dir, tr.t.path.c_str(), nullptr);
    ChangePath(&dir, tr.t.path.c_str(), CHDIR_RESET_CURSOR);
    MarkNames(&dir, {"main.c", "util.c", "alpha", ".."});
    EXPECT_EQ(MarkedCount(&dir), 3);
    ASSERT_EQ(unlink((tr.t / "util.c").c_str()), 0);
    ChangePath(&dir, ".", CHDIR_SAVE_CURSOR);   // what "*" does
    EXPECT_EQ(MarkedNames(&dir), (std::vector<std::string>{"alpha", "main.c"}));
    EXPECT_EQ(CountText(), "2 marked, 100 bytes");
    ChangePath(&dir, "alpha", CHDIR_RESET_CURSOR);
    ChangePath(&dir, "..", CHDIR_RESET_CURSOR);
    EXPECT_EQ(MarkedCount(&dir), 0);
    EXPECT_EQ(CountText(), "");
    FreeDir(&dir);
}

// The copy engine reads the keys typed ahead while it works, so a script ends with its command.
TEST(MarkedCommands, CopyAsksOnlyForTheFolder) {
    Tree tr;
    RunYew({tr.t.path}, "+*.c\rc", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "Copy marked: 2 marked, 2,100 bytes");
    EXPECT_EQ(Text(kMsgRow + 1, 9, 3), "to:");

    RunYew({tr.t.path}, "+*.c\rc" + tr.t / "alpha" + "\r", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "alpha/main.c"), std::string(100, 'm'));
    EXPECT_EQ(Read(tr.t / "alpha/util.c"), std::string(2000, 'u'));
    EXPECT_EQ(Read(tr.t / "main.c"), std::string(100, 'm'));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "2 entries copied");
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " main.c") << "the copied entries are unmarked";

    // A folder that is not there: the error line, nothing copied.
    RunYew({tr.t.path}, "+*.h\rc" + tr.t / "nowhere" + "\r", 80, 25, true);
    EXPECT_EQ(Text(kErrRow, 0, 14), "Error: " + tr.t.path.substr(0, 7));
}

// A job of many files: the entry in hand a row higher, the job's files and bytes done of the
// totals with the time left on the row above the bar, the bar with its speed and time left. The
// clock moves a second at each reading and keeps what the bottom rows showed then; the rows of
// util.c stand whole when util.h begins.
TEST(MarkedCommands, JobProgressShowsTheWholeJobsFigures) {
    Tree tr;
    static std::vector<std::vector<std::string>> seen;
    static std::uint64_t now;
    seen.clear();
    now = 0;
    const auto saved = progress_clock;
    progress_clock = [] {
        if (VIDISSTARTED()) seen.push_back({Text(kMsgRow - 1), Text(kMsgRow), Text(kErrRow)});
        return now += 1000;
    };
    // main.c 100, util.c 2,000, util.h 30 bytes
    RunYew({tr.t.path}, "+*.c,*.h\rc" + tr.t / "alpha" + "\r", 80, 25, true);
    progress_clock = saved;
    ASSERT_EQ(Read(tr.t / "alpha/util.h"), std::string(30, 'h'));
    const std::vector<std::string>* last = nullptr;
    for (const auto& rows : seen)
        if (rows[1].rfind("Done: 1 of 3 files, 2,100 of 2,130 bytes  0:0", 0) == 0 &&
            rows[0].find("util.c") != std::string::npos)
            last = &rows;
    ASSERT_NE(last, nullptr);
    const auto& rows = *last;
    EXPECT_EQ(rows[0].rfind("Copying: ./util.c to ", 0), 0u) << rows[0];
    EXPECT_NE(rows[1].find(" left "), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find("ESC Abort"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[2].rfind("          [###################"
                            " ]  98%  ",
                            0),
              0u)
        << rows[2];
    EXPECT_NE(rows[2].find(" B/s  0:0"), std::string::npos) << rows[2];
    EXPECT_NE(rows[2].find(" left "), std::string::npos) << rows[2];
}

TEST(MarkedCommands, AFailureLetsTheUserGoOnOrStop) {
    Tree tr;
    tr.t.Dir("alpha/main.c");   // the copy of main.c cannot be made
    // The error line of the first entry waits for its answer.
    RunYew({tr.t.path}, "+*.c\rc" + tr.t / "alpha" + "\r", 80, 25, true);
    EXPECT_NE(Text(kErrRow).find("creating dest file: Is a directory"), std::string::npos) << Text(kErrRow);
    EXPECT_NE(Text(kErrRow).find("continue"), std::string::npos);
    // Enter goes on with util.c; main.c keeps its mark.
    RunYew({tr.t.path}, "+*.c\rc" + tr.t / "alpha" + "\r\r", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "alpha/util.c"), std::string(2000, 'u'));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "1 of 2 entries copied");
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), "*main.c");
    EXPECT_EQ(Text(kFirstRow + 6, 0, 7), " util.c");
    // ESC stops: util.c is not copied.
    fs::remove(tr.t / "alpha/util.c");
    RunYew({tr.t.path}, "+*.c\rc" + tr.t / "alpha" + "\r\x1b", 80, 25, true);
    EXPECT_FALSE(Exists(tr.t / "alpha/util.c"));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "Stopped: 0 of 2 entries copied");
}

TEST(MarkedCommands, DeleteAsksOnce) {
    Tree tr;
    tr.t.File("gamma/inside");
    RunYew({tr.t.path}, "+*.c\rd", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "Delete 2 marked entries?  (y/n)");
    RunYew({tr.t.path}, "+*.c\rdn" + kAltQ);
    EXPECT_TRUE(Exists(tr.t / "main.c"));
    RunYew({tr.t.path}, "+*.c\rdy", 80, 25, true);
    EXPECT_FALSE(Exists(tr.t / "main.c"));
    EXPECT_FALSE(Exists(tr.t / "util.c"));
    EXPECT_TRUE(Exists(tr.t / "util.h"));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "2 entries deleted");
    // A folder that is not empty among them is named in the one question.
    RunYew({tr.t.path}, "+*\rd", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 66), "Delete 5 marked entries, 1 folder with everything in them?  (y/n)");
    RunYew({tr.t.path}, "+*\rdy", 80, 25, true);
    EXPECT_FALSE(Exists(tr.t / "gamma"));
    EXPECT_FALSE(Exists(tr.t / "util.h"));
}

TEST(MarkedCommands, MoveWithinOneFileSystem) {
    Tree tr;
    Write(tr.t / "beta/util.c", "old");
    RunYew({tr.t.path}, "+*.c\rm", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "Move marked: 2 marked, 2,100 bytes");
    // util.c is there already: the overwrite question; n keeps both.
    RunYew({tr.t.path}, "+*.c\rm" + tr.t / "beta" + "\rn", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "beta/main.c"), std::string(100, 'm'));
    EXPECT_FALSE(Exists(tr.t / "main.c"));
    EXPECT_EQ(Read(tr.t / "beta/util.c"), "old");
    EXPECT_EQ(Read(tr.t / "util.c"), std::string(2000, 'u'));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "1 of 2 entries moved");
    EXPECT_EQ(Text(kFirstRow + 5, 0, 7), "*util.c") << "the entry not moved keeps its mark";
    RunYew({tr.t.path}, "+*.c\rm" + tr.t / "beta" + "\ry", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "beta/util.c"), std::string(2000, 'u'));
    EXPECT_FALSE(Exists(tr.t / "util.c"));
    EXPECT_EQ(Newest(filer_inst_data.hists.hstMovePath), tr.t / "beta");
}

TEST(MoveCommand, OneEntryRenamesWithTheMoveHistories) {
    Tree tr;
    // Cursor on main.c: "Move file: main.c as", the name, then the path (empty: here).
    RunYew({tr.t.path}, Downs(4) + "m", 80, 25, true);
    EXPECT_EQ(Text(kMsgRow, 0, 20), "Move file: main.c as");
    RunYew({tr.t.path}, Downs(4) + "mmain.bak\r\r", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "main.bak"), std::string(100, 'm'));
    EXPECT_FALSE(Exists(tr.t / "main.c"));
    EXPECT_EQ(Newest(filer_inst_data.hists.hstMoveFile), "main.bak");
    // A folder moves whole; onto itself is refused.
    RunYew({tr.t.path}, kDown + "m\r" + tr.t / "beta" + "\r", 80, 25, true);
    EXPECT_TRUE(Exists(tr.t / "beta/alpha"));
    EXPECT_FALSE(Exists(tr.t / "alpha"));
    RunYew({tr.t.path}, kDown + "m\rbeta\r", 80, 25, true);
    EXPECT_NE(Text(kErrRow).find("You can't move a folder into itself"), std::string::npos) << Text(kErrRow);
}

TEST(NewFolder, MadeAndCursorPlacedOnIt) {
    Tree tr;
    RunYew({tr.t.path}, "nfresh\r" + kAltQ);
    struct stat st;
    ASSERT_EQ(stat((tr.t / "fresh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const unsigned row = RowOf("fresh");
    ASSERT_NE(row, 0u);
    EXPECT_EQ(Attr(row, 1), kColors[COLOR_CURSOR]);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "folder made");
    // One that exists already: the system's text.
    RunYew({tr.t.path}, "nfresh\r", 80, 25, true);
    EXPECT_NE(Text(kErrRow).find(std::strerror(EEXIST)), std::string::npos);
    // ESC makes nothing.
    RunYew({tr.t.path}, "nother\x1b" + kAltQ);
    EXPECT_FALSE(Exists(tr.t / "other"));
}

// alpha holds sub/deep.txt, a link to ../main.c, a link to the folder gamma and a named pipe.
void FillAlpha(const Tree& tr) {
    tr.t.Dir("alpha/sub");
    Write(tr.t / "alpha/sub/deep.txt", std::string(5000, 'd'));
    ASSERT_EQ(chmod((tr.t / "alpha/sub/deep.txt").c_str(), 0640), 0);
    ASSERT_EQ(symlink("../main.c", (tr.t / "alpha/link").c_str()), 0);
    ASSERT_EQ(symlink("../gamma", (tr.t / "alpha/dirlink").c_str()), 0);
    tr.t.File("gamma/keep", 7);
    ASSERT_EQ(mkfifo((tr.t / "alpha/pipe").c_str(), 0600), 0);
}

TEST(Folders, CopyTakesTheWholeTree) {
    Tree tr;
    FillAlpha(tr);
    RunYew({tr.t.path}, kDown + "c", 80, 25, true);
    EXPECT_EQ(Text(kMsgRow, 0, 21), "Copy folder: alpha as");
    RunYew({tr.t.path}, kDown + "ccopy\r\r", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "copy/sub/deep.txt"), std::string(5000, 'd'));
    struct stat st;
    ASSERT_EQ(stat((tr.t / "copy/sub/deep.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(fs::read_symlink(tr.t / "copy/link"), "../main.c");
    EXPECT_EQ(fs::read_symlink(tr.t / "copy/dirlink"), "../gamma") << "a link to a folder is not followed";
    EXPECT_FALSE(Exists(tr.t / "copy/pipe"));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "1 entry copied, 1 special file skipped");
    // Into itself: refused.
    RunYew({tr.t.path}, kDown + "c\r" + tr.t / "alpha/sub" + "\r", 80, 25, true);
    EXPECT_NE(Text(kErrRow).find("You can't copy a folder into itself"), std::string::npos) << Text(kErrRow);
}

TEST(Folders, DeleteAsksAndNeverFollowsLinks) {
    Tree tr;
    FillAlpha(tr);
    RunYew({tr.t.path}, kDown + "d", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "Delete folder alpha and everything in it?  (y/n)");
    RunYew({tr.t.path}, kDown + "dn" + kAltQ);
    EXPECT_TRUE(Exists(tr.t / "alpha/sub/deep.txt"));
    RunYew({tr.t.path}, kDown + "dy", 80, 25, true);
    EXPECT_FALSE(Exists(tr.t / "alpha"));
    EXPECT_TRUE(Exists(tr.t / "gamma/keep"));
    EXPECT_TRUE(Exists(tr.t / "main.c"));
    // An empty folder still gets the plain question.
    RunYew({tr.t.path}, kDown + "d", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "Delete 'beta'?  (y/n)");
}

// A chain of levels folders named name inside root, deeper than a path can name; returns the
// innermost as an open handle.
int MakeChain(const std::string& root, const std::string& name, int levels) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        mkdirat(fd, name.c_str(), 0755);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    return fd;
}

// How many levels of folders named name lie under root.
int ChainDepth(const std::string& root, const std::string& name) {
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY), depth = 0;
    while (fd >= 0) {
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        if (fd >= 0) ++depth;
    }
    return depth;
}

TEST(Folders, TreesDeeperThanAPathAreCopiedAndDeletedWhole) {
    Tree tr;
    const std::string level(20, 'L');   // 300 levels: over 6,000 bytes of path
    int leaf = MakeChain(tr.t / "alpha", level, 300);
    ASSERT_GE(leaf, 0);
    ASSERT_EQ(write(openat(leaf, "end.txt", O_WRONLY | O_CREAT, 0644), "end", 3), 3);
    close(leaf);
    RunYew({tr.t.path}, kDown + "ccopy\r\r", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "1 entry copied");
    EXPECT_EQ(ChainDepth(tr.t / "copy", level), 300);

    close(MakeChain(tr.t / "gamma", "d", 5000));
    RunYew({tr.t.path}, Downs(4) + "dy", 80, 25, true);   // gamma, after copy
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "1 entry deleted");
    EXPECT_FALSE(Exists(tr.t / "gamma"));
}

// Hard links inside the tree stay hard links, holes stay holes, and the picked entry, a link to a
// folder, is followed while links inside stay links.
TEST(Folders, CopyKeepsHardLinksHolesAndFollowsThePickedLink) {
    Tree tr;
    Write(tr.t / "gamma/one", "linked");
    ASSERT_EQ(link((tr.t / "gamma/one").c_str(), (tr.t / "gamma/two").c_str()), 0);
    ASSERT_EQ(symlink("one", (tr.t / "gamma/rel").c_str()), 0);
    {
        int fd = open((tr.t / "gamma/sparse").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
        ASSERT_EQ(pwrite(fd, "x", 1, 32 << 20), 1);
        close(fd);
    }
    ASSERT_EQ(symlink("gamma", (tr.t / "golink").c_str()), 0);
    // golink sorts after gamma: .. alpha beta gamma golink.
    RunYew({tr.t.path}, Downs(4) + "c", 80, 25, true);
    EXPECT_EQ(Text(kMsgRow, 0, 22), "Copy folder: golink as");
    RunYew({tr.t.path}, Downs(4) + "ccopy\r\r", 80, 25, true);
    struct stat one, two, sparse;
    ASSERT_EQ(lstat((tr.t / "copy").c_str(), &one), 0);
    EXPECT_TRUE(S_ISDIR(one.st_mode)) << "the picked link is followed";
    ASSERT_EQ(stat((tr.t / "copy/one").c_str(), &one), 0);
    ASSERT_EQ(stat((tr.t / "copy/two").c_str(), &two), 0);
    EXPECT_EQ(one.st_ino, two.st_ino) << "a hard link stays one";
    EXPECT_EQ(fs::read_symlink(tr.t / "copy/rel"), "one") << "a link inside stays a link";
    ASSERT_EQ(stat((tr.t / "copy/sparse").c_str(), &sparse), 0);
    EXPECT_EQ(sparse.st_size, 64 << 20);
    struct stat orig;
    ASSERT_EQ(stat((tr.t / "gamma/sparse").c_str(), &orig), 0);
    if (orig.st_blocks * 512 < orig.st_size) { EXPECT_LT(sparse.st_blocks * 512, 1 << 20) << "holes filled"; }
    // Move and delete act on the link itself.
    RunYew({tr.t.path}, Downs(5) + "dy", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "file deleted");
    EXPECT_FALSE(Exists(tr.t / "golink"));
    EXPECT_TRUE(Exists(tr.t / "gamma/one"));
}

// Mounts inside a tree are never entered: a bind mount inside a folder survives its deletion,
// and a copy into a bind mount of a folder of its own source ends.
TEST(Folders, TreeJobsLeaveOtherMountsAlone) {
    Tree tr;
    tr.t.Dir("alpha/mnt");
    Write(tr.t / "beta/precious", "keep");
    if (mount((tr.t / "beta").c_str(), (tr.t / "alpha/mnt").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "bind mounts need root here: " << std::strerror(errno);
    RunYew({tr.t.path}, kDown + "dy", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "beta/precious"), "keep");
    EXPECT_NE(Trimmed(kMsgRow).find("mount left alone: alpha/mnt"), std::string::npos) << Trimmed(kMsgRow);
    EXPECT_EQ(umount((tr.t / "alpha/mnt").c_str()), 0);

    // gamma/sub is also seen as beta: copying gamma into beta must not copy its own copy.
    tr.t.Dir("gamma/sub");
    Write(tr.t / "gamma/file", "g");
    ASSERT_EQ(mount((tr.t / "gamma/sub").c_str(), (tr.t / "beta").c_str(), nullptr, MS_BIND, nullptr), 0);
    RunYew({tr.t.path}, Downs(3) + "c\r" + tr.t / "beta" + "\r", 80, 25, true);
    EXPECT_EQ(umount((tr.t / "beta").c_str()), 0);
    EXPECT_EQ(Read(tr.t / "gamma/sub/gamma/file"), "g");
    EXPECT_FALSE(Exists(tr.t / "gamma/sub/gamma/sub/gamma"));
}

// A folder on another file system than the temporary folders, or empty when there is none.
std::string OtherFileSystem(const std::string& here) {
    struct stat a, b;
    if (stat("/dev/shm", &b) != 0 || stat(here.c_str(), &a) != 0 || a.st_dev == b.st_dev) return "";
    char tmpl[] = "/dev/shm/yew-move-XXXXXX";
    return mkdtemp(tmpl) ? tmpl : "";
}

struct Other {
    std::string path;
    explicit Other(const std::string& here) : path(OtherFileSystem(here)) {}
    ~Other() {
        if (!path.empty()) fs::remove_all(path);
    }
};

TEST(MoveAcrossFileSystems, FilesAndFoldersArriveWholeThenTheSourceGoes) {
    Tree tr;
    Other shm(tr.t.path);
    if (shm.path.empty()) GTEST_SKIP() << "no second file system";
    FillAlpha(tr);
    fs::remove(tr.t / "alpha/pipe");
    // An extended attribute goes along where both file systems keep them.
    const std::string probe = shm.path + "/probe";
    Write(probe, "");
    const bool attrs = setxattr(probe.c_str(), "user.tag", "v", 1, 0) == 0 &&
                       setxattr((tr.t / "util.c").c_str(), "user.tag", "v", 1, 0) == 0;
    fs::remove(probe);
    timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tr.t / "util.c").c_str(), old, 0), 0);
    RunYew({tr.t.path}, kDown + " " + Downs(4) + " m" + shm.path + "\r", 80, 25, true);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 40), "2 entries moved");
    EXPECT_FALSE(Exists(tr.t / "alpha"));
    EXPECT_FALSE(Exists(tr.t / "util.c"));
    EXPECT_EQ(Read(shm.path + "/alpha/sub/deep.txt"), std::string(5000, 'd'));
    EXPECT_EQ(fs::read_symlink(shm.path + "/alpha/dirlink"), "../gamma");
    EXPECT_TRUE(Exists(tr.t / "gamma/keep"));
    EXPECT_EQ(Read(shm.path + "/util.c"), std::string(2000, 'u'));
    struct stat st;
    ASSERT_EQ(stat((shm.path + "/util.c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    char value[4] = {};
    if (attrs) { EXPECT_EQ(getxattr((shm.path + "/util.c").c_str(), "user.tag", value, sizeof value), 1); }
}

// The source side of a move removes only what its copy holds: an entry made meanwhile, or a file
// changed since it was copied, stays with the folders above it.
TEST(MoveAcrossFileSystems, TheSourceLosesOnlyWhatWasCopied) {
    Tree tr;
    tr.t.Dir("alpha/sub");
    Write(tr.t / "alpha/sub/copied", "c");
    Write(tr.t / "alpha/changed", "before");
    fs::copy(tr.t / "alpha", tr.t / "twin", fs::copy_options::recursive);
    for (const char* name : {"sub/copied", "changed"}) {
        struct stat st;
        ASSERT_EQ(stat((tr.t / "alpha/" + name).c_str(), &st), 0);
        timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, (tr.t / "twin/" + name).c_str(), times, 0), 0);
    }
    Write(tr.t / "alpha/sub/late", "made during the copy");
    timespec later[2] = {{2000000000, 0}, {2000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (tr.t / "alpha/changed").c_str(), later, 0), 0);
    TreeRemoval how{nullptr, nullptr, nullptr, tr.t / "twin", 0};
    EXPECT_EQ(RemoveTree((tr.t / "alpha").c_str(), how), EBUSY);
    EXPECT_EQ(how.kept, 2u);
    EXPECT_FALSE(Exists(tr.t / "alpha/sub/copied"));
    EXPECT_EQ(Read(tr.t / "alpha/sub/late"), "made during the copy");
    EXPECT_EQ(Read(tr.t / "alpha/changed"), "before");
}

TEST(MoveAcrossFileSystems, AFullDiskLeavesTheSourceWholeAndNoTarget) {
    Tree tr;
    Other shm(tr.t.path);
    if (shm.path.empty()) GTEST_SKIP() << "no second file system";
    FillAlpha(tr);
    fs::remove(tr.t / "alpha/pipe");
    // The disk is full at the first file of alpha's tree, once its links and the folder sub have
    // been made: Enter goes on, ESC stops; either way the copy made so far is taken away.
    for (const char* answer : {"\r", "\x1b"}) {
        FaultWriteAfter(0, ENOSPC);
        RunYew({tr.t.path}, kDown + "m\r" + shm.path + "\r", 80, 25, true);
        EXPECT_NE(Text(kErrRow).find("No space left on device: writing"), std::string::npos) << Text(kErrRow);
        fs::remove_all(shm.path);   // what the run cut short at the error line had made
        fs::create_directory(shm.path);
        RunYew({tr.t.path}, kDown + "m\r" + shm.path + "\r" + answer, 80, 25, true);
        FaultWriteAfter(0, 0);
        EXPECT_EQ(Read(tr.t / "alpha/sub/deep.txt"), std::string(5000, 'd'));
        EXPECT_EQ(fs::read_symlink(tr.t / "alpha/link"), "../main.c");
        EXPECT_TRUE(fs::is_empty(shm.path)) << "nothing of the unfinished move is left";
        EXPECT_EQ(Trimmed(kMsgRow, 0, 40),
                  answer[0] == '\r' ? "0 of 1 entries moved" : "Stopped: 0 of 1 entries moved");
    }
    // A file alone, the disk full half-way through it.
    FaultWriteAfter(1000, ENOSPC);
    RunYew({tr.t.path}, Downs(6) + "m\r" + shm.path + "\r\r", 80, 25, true);
    FaultWriteAfter(0, 0);
    EXPECT_EQ(Read(tr.t / "util.c"), std::string(2000, 'u'));
    EXPECT_TRUE(fs::is_empty(shm.path));
    // ESC typed during the copy cancels it the same way.
    RunYew({tr.t.path}, Downs(6) + "m\r" + shm.path + "\r\x1b", 80, 25, true);
    EXPECT_EQ(Read(tr.t / "util.c"), std::string(2000, 'u'));
    EXPECT_TRUE(fs::is_empty(shm.path));
}

TEST(HelpScreen, NamesTheNewKeys) {
    Tree tr;
    RunYew({tr.t.path}, Ext(SC_F1), 80, 25, true);
    std::string screen;
    for (unsigned r = 0; r < 25; ++r) screen += Text(r) + "\n";
    for (const char* text : {"Ins/Space", "Mark or unmark entry", "+ or -", "Mark/unmark by filespec",
                             "Move file or marked", "Make new folder"})
        EXPECT_NE(screen.find(text), std::string::npos) << text;
    EXPECT_EQ(Trimmed(19, 52), "Quit w/o restoring screen");
}

}   // namespace
