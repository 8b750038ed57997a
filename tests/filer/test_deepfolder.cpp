// Folders whose full path is longer than PATH_MAX: entered, listed, viewed and left with the
// whole program, and the panel's file commands inside them.
#include "filer/filer_harness.h"

#include <dirent.h>
#include <string>
#include <set>
#include <sys/wait.h>
#include <sys/xattr.h>

#include "filer/scr.h"
#include "platform/dirsearch.h"

using namespace filertest;

namespace {

const std::string kAltQ = Ext(SC_ALT_Q);
const std::string kDown = Ext(SC_DOWN);
const std::string kHome = Ext(SC_HOME);
constexpr unsigned kFirstRow = 2;

// Removes everything below the folder fd refers to, relative to it (full paths are too long).
void EmptyFolderAt(int fd) {
    DIR* d = fdopendir(fd);
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (unlinkat(fd, e->d_name, 0) == 0) continue;
        int sub = openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) EmptyFolderAt(sub);
        unlinkat(fd, e->d_name, AT_REMOVEDIR);
    }
    closedir(d);
}

// above: a folder whose path is shorter than PATH_MAX, made one component at a time; in it the
// folder deep, whose path is longer, holding the folder inner (with more.txt) and note.txt.
struct DeepTree {
    CwdGuard guard;
    TempDir t;
    std::string above;
    const std::string deepName = "Deep" + std::string(246, 'x');
    std::string deep;
    bool xattrs = false;

    DeepTree() {
        EXPECT_EQ(chdir(t.path.c_str()), 0);
        above = t.path;
        const std::size_t target = PATH_MAX - 200;
        while (above.size() < target) {
            const std::size_t room = target - above.size() - 1;
            const std::string name(room > 200 ? 200 : room, 'd');
            EXPECT_EQ(mkdir(name.c_str(), 0755), 0);
            EXPECT_EQ(chdir(name.c_str()), 0);
            above += "/" + name;
        }
        deep = above + "/" + deepName;
        EXPECT_GT(deep.size(), std::size_t(PATH_MAX));
        EXPECT_EQ(mkdir(deepName.c_str(), 0755), 0);
        xattrs = setxattr(deepName.c_str(), "user.yew", "123", 3, 0) == 0;
        EXPECT_EQ(chdir(deepName.c_str()), 0);
        EXPECT_EQ(mkdir("inner", 0755), 0);
        Write("note.txt", "deep note text\n");
        Write("inner/more.txt", "more\n");
        if (xattrs) { EXPECT_EQ(setxattr("note.txt", "user.yew", "12345", 5, 0), 0); }
        EXPECT_EQ(chdir(t.path.c_str()), 0);
    }
    ~DeepTree() {
        if (chdir("/") != 0) {}
        int fd = open(t.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) EmptyFolderAt(fd);
    }
    static void Write(const char* name, const char* text) {
        int fd = open(name, O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, text, std::strlen(text)), ssize_t(std::strlen(text)));
        close(fd);
    }
    // Whether name exists in deep (looked up relative to it).
    bool InDeep(const char* name) const {
        int fd = open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        struct stat st;
        const std::string rel = deepName + "/" + name;
        const bool found = fstatat(fd, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        close(fd);
        return found;
    }
};

// The listed names, one row each (one column of names with the default display), by prefix.
int RowOf(const std::string& prefix) {
    for (unsigned r = kFirstRow; r < 23; ++r)
        if (Text(r, 1, int(prefix.size())) == prefix) return int(r);
    return -1;
}

TEST(DeepFolder, EnteredListedViewedAndLeft) {
    DeepTree tr;
    const std::string enterDeep = kDown + "\r";
    // Enter on the folder from above it: its folder and file are listed.
    RunYew({tr.above}, enterDeep + kAltQ);
    EXPECT_EQ(Trimmed(0, 18, 7), "      3");
    EXPECT_EQ(RowOf("inner"), int(kFirstRow + 1));
    EXPECT_EQ(RowOf("note.txt"), int(kFirstRow + 2));
    EXPECT_NE(Trimmed(24, 45, 17), "0") << "the file system's size is shown";
    // A re-read keeps the folder.
    RunYew({tr.above}, enterDeep + kDown + "*" + kAltQ);
    EXPECT_EQ(RowOf("inner"), int(kFirstRow + 1));
    EXPECT_EQ(Attr(kFirstRow + 1, 1), kColors[COLOR_CURSOR]) << "the cursor stays on its entry";
    // Enter on the file views it.
    RunYew({tr.above}, enterDeep + kDown + kDown + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(1), "deep note text");
    // Viewing and coming back, then one folder further down.
    RunYew({tr.above}, enterDeep + kDown + kDown + "\r\x1b" + kHome + kDown + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 18, 7), "      2");
    EXPECT_EQ(RowOf("more.txt"), int(kFirstRow + 1));
    // ".." twice goes back up to above, the cursor on the folder left.
    RunYew({tr.above}, enterDeep + kDown + "\r" + "\r" + kHome + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 18, 7), "      2");
    EXPECT_EQ(RowOf("Deepxxx"), int(kFirstRow + 1));
    EXPECT_EQ(Attr(kFirstRow + 1, 1), kColors[COLOR_CURSOR]);
    EXPECT_EQ(Trimmed(0, 28), (tr.above + "/*").substr(0, 52));
}

TEST(DeepFolder, StartedInsideOrNamedOnTheCommandLine) {
    DeepTree tr;
    // The deep folder as the argument, and as the current directory at start.
    EXPECT_EQ(RunYew({tr.deep}, kAltQ), 0);
    EXPECT_EQ(RowOf("inner"), int(kFirstRow + 1));
    EXPECT_EQ(RunYew({tr.deep + "/inner/"}, kAltQ), 0);
    EXPECT_EQ(RowOf("more.txt"), int(kFirstRow + 1));
    EXPECT_EQ(RunYew({tr.deep + "/inner/*.doc"}, kAltQ), 0);
    EXPECT_EQ(Trimmed(0, 18, 7), "      1") << "a pattern in the folder: only \"..\" matches";
    EXPECT_EQ(RunYew({tr.deep + "/missing/*.doc"}, kAltQ), 1) << "a folder that is not there";
    ASSERT_EQ(chdir(tr.above.c_str()), 0);
    ASSERT_EQ(chdir(tr.deepName.c_str()), 0);
    RunYew({}, kHome + "\r" + kAltQ);
    EXPECT_EQ(RowOf("Deepxxx"), int(kFirstRow + 1)) << "\"..\" from the start folder";
}

// A folder read into a record of its own.
struct Listing {
    DIR_INFO dir{};
    explicit Listing(const std::string& path) {
        InitDir(&dir, path.c_str(), nullptr);
        SetWindow(&dir);
        ReadDir(&dir);
    }
    ~Listing() { FreeDir(&dir); }
    std::set<std::string> Names() const {
        std::set<std::string> s;
        for (int i = 0; i < dir.list.iNumFile; ++i) s.insert(dir.list.pFiles[i]->sName);
        return s;
    }
    const FILE_INFO* Find(const std::string& name) const {
        for (int i = 0; i < dir.list.iNumFile; ++i)
            if (name == dir.list.pFiles[i]->sName) return dir.list.pFiles[i];
        return nullptr;
    }
};

// Reading by the full path whatever the current directory, the sizes of extended attributes of
// entries whose full path is too long, the file system's space, and changing to such paths.
TEST(DeepFolder, ReadAndEnteredByFullPath) {
    DeepTree tr;
    Session session;
    const std::uint64_t eaBytes = tr.xattrs ? std::strlen("user.yew") + 1 : 0;
    {
        Listing l(tr.above);
        ASSERT_NE(l.Find(tr.deepName), nullptr);
        EXPECT_EQ(l.Find(tr.deepName)->ulEASize, tr.xattrs ? eaBytes + 3 : 0);
    }
    {
        Listing l(tr.deep);
        EXPECT_EQ(l.Names(), (std::set<std::string>{"..", "inner", "note.txt"}));
        ASSERT_NE(l.Find("note.txt"), nullptr);
        EXPECT_EQ(l.Find("note.txt")->ulSize, 15u);
        EXPECT_EQ(l.Find("note.txt")->ulEASize, tr.xattrs ? eaBytes + 5 : 0);
        EXPECT_GT(l.dir.list.ulTotal, 0u);
    }
    EXPECT_EQ(Listing(tr.deep + "/inner/").Names(), (std::set<std::string>{"..", "more.txt"}));
    std::string cwd;
    EXPECT_EQ(GoToPath(&cwd, tr.deep.c_str()), 0);
    EXPECT_EQ(cwd, tr.deep);
    EXPECT_EQ(GoToPath(&cwd, "inner"), 0);
    EXPECT_EQ(cwd, tr.deep + "/inner");
    EXPECT_EQ(GoToPath(&cwd, (tr.deep + "/inner/*.txt").c_str()), 0) << "the folder of a pattern";
    EXPECT_EQ(cwd, tr.deep + "/inner");
    EXPECT_EQ(GoToPath(&cwd, ".."), 0);
    EXPECT_EQ(GoToPath(&cwd, ".."), 0);
    EXPECT_EQ(cwd, tr.above);
    EXPECT_NE(GoToPath(&cwd, (tr.deep + "/missing/x").c_str()), 0);
    EXPECT_EQ(cwd, tr.above) << "nothing to enter: the current directory stays";
    // A path of only slashes, longer than the system takes in one piece, is the root.
    const int fd = OpenDirAnyLength(std::string(PATH_MAX + 10, '/').c_str());
    ASSERT_GE(fd, 0);
    struct stat a, b;
    ASSERT_EQ(fstat(fd, &a), 0);
    ASSERT_EQ(stat("/", &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);
    close(fd);
}

// Below a folder the user may pass but not read, the C library cannot name a directory deeper
// than PATH_MAX; the path entered names it, and the panel stays on it.
TEST(DeepFolder, NamedWhenAFolderAboveCannotBeRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to run the check as another user";
    DeepTree tr;
    ASSERT_EQ(chmod(tr.t.path.c_str(), 0711), 0);
    const std::string closed = tr.t.path + "/" + std::string(200, 'd');
    ASSERT_EQ(chmod(closed.c_str(), 0711), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        std::string cwd;
        if (GoToPath(&cwd, tr.deep.c_str()) != 0 || cwd != tr.deep) _exit(11);
        if (getcwd(nullptr, 0) != nullptr) _exit(20);   // the library named it after all
        if (GoToPath(&cwd, "inner") != 0 || cwd != tr.deep + "/inner") _exit(12);
        if (GoToPath(&cwd, "..") != 0 || cwd != tr.deep) _exit(13);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "the C library names the directory";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Rename, copy, move and delete inside the deep folder work on the entries there.
TEST(DeepFolder, FileCommandsInside) {
    DeepTree tr;
    const std::string toNote = kDown + kDown;   // "..", inner, then the files
    const std::string eaten = Ext(SC_F5);       // a copy reads the keys typed ahead: one for it
    RunYew({tr.deep}, toNote + "r" + "renamed.txt\r" + kAltQ);
    EXPECT_TRUE(tr.InDeep("renamed.txt"));
    EXPECT_FALSE(tr.InDeep("note.txt"));
    RunYew({tr.deep}, toNote + "c" + "copy.txt\r" + "\r" + eaten + kAltQ);
    EXPECT_TRUE(tr.InDeep("copy.txt")) << Text(23);
    RunYew({tr.deep}, toNote + "d" + "y" + kAltQ);
    EXPECT_FALSE(tr.InDeep("copy.txt")) << Text(23);
    RunYew({tr.deep}, kDown + "c" + "inner2\r" + "\r" + eaten + kAltQ);
    EXPECT_TRUE(tr.InDeep("inner2/more.txt")) << Text(23);
    // The error line waits for a key: the script ends there.
    RunYew({tr.deep}, kDown + "c" + "again\r" + "inner\r", 80, 25, true);
    EXPECT_FALSE(tr.InDeep("inner/again"));
    EXPECT_NE(Text(24).find("You can't copy a folder into itself"), std::string::npos) << Text(24);
    RunYew({tr.deep}, kDown + kDown + "m" + "moved\r" + "inner\r" + kAltQ);
    EXPECT_TRUE(tr.InDeep("inner/moved/more.txt")) << Text(23);
    RunYew({tr.deep}, toNote + "m" + "moved.txt\r" + "inner\r" + kAltQ);
    EXPECT_TRUE(tr.InDeep("inner/moved.txt")) << Text(23);
    RunYew({tr.deep}, kDown + "d" + "y", 80, 25, true);   // the removal reads the keys typed ahead
    EXPECT_FALSE(tr.InDeep("inner")) << Text(23);
}

}   // namespace
