// The find walk against a small model of the walk (one thread, recursive): names, contents, links
// (not followed, followed with loops), other file systems, unreadable folders, and stopping.
#include "filer/filer_harness.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <dirent.h>
#include <poll.h>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "filer/findwalk.h"
#include "platform/wildcard.h"

using namespace filertest;

namespace {

// Both lists are compared whole by the defaulted ==, so the order counts: the model and the walk
// must each hand them over sorted.
struct Outcome {
    std::vector<std::string> found;
    std::vector<std::string> unreadable;
    bool operator==(const Outcome&) const = default;
};

// Lets a failed EXPECT_EQ print both lists of each outcome.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "found:";
    for (const auto& f : o.found) os << " " << f;
    os << "; unreadable:";
    for (const auto& u : o.unreadable) os << " " << u;
    return os;
}

// An empty specs list matches every name, and an empty text skips the content test; cross lets the
// walk enter other file systems and follow lets it go through links.
struct Options {
    std::vector<std::string> specs;
    std::string text;
    bool cross = false;
    bool follow = false;
};

// ---- The model: one recursive walk with the same rules.
struct Model {
    // Held by reference, so a Model must not outlive the Options it was made with.
    const Options& o;
    std::string root;
    // Set by Run from a stat of the start folder; each folder entered is checked against it.
    dev_t rootDev = 0;
    // Each folder is entered at most once, keyed by (device, inode). This is what ends loops
    // through followed links: a/b/up resolves to a, which is already in the set, so it is not
    // entered again.
    std::set<std::pair<dev_t, ino_t>> visited;
    Outcome out;

    // Only the entry's own name is tested, not its relative path; any one spec matching is enough.
    bool Matches(const char* name) const {
        if (o.specs.empty()) return true;
        for (const auto& s : o.specs)
            if (WildMatch(s.c_str(), name)) return true;
        return false;
    }
    // Reads the whole file and searches for the text as plain bytes. A file that cannot be opened
    // reads as empty, so it does not hold a non-empty text.
    bool Holds(const std::string& full) const {
        std::ifstream in(full, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), {});
        return data.find(o.text) != std::string::npos;
    }
    // rel is the path below root, empty for root itself. A folder that cannot be opened is listed
    // as unreadable under rel, or "." for the root, and is not searched further.
    void Walk(const std::string& rel) {
        const std::string full = rel.empty() ? root : root + "/" + rel;
        DIR* d = opendir(full.c_str());
        if (d == nullptr) {
            out.unreadable.push_back(rel.empty() ? "." : rel);
            return;
        }
        struct stat st;
        // The identity is taken from the opened handle, so a folder reached through a followed
        // link is keyed as the folder it leads to.
        fstat(dirfd(d), &st);
        // The check is made on entering, so a mount point or a looping link is still listed by its
        // parent; only its contents are left out.
        if ((!o.cross && st.st_dev != rootDev) || !visited.insert({st.st_dev, st.st_ino}).second) {
            closedir(d);
            return;
        }
        // All names are read and the handle is closed before recursing, so open handles do not
        // pile up with depth.
        std::vector<std::string> names;
        while (const dirent* de = readdir(d))
            if (std::strcmp(de->d_name, ".") && std::strcmp(de->d_name, "..")) names.push_back(de->d_name);
        closedir(d);
        for (const std::string& n : names) {
            const std::string rp = rel.empty() ? n : rel + "/" + n;
            const std::string fp = root + "/" + rp;
            struct stat es;
            lstat(fp.c_str(), &es);
            if (S_ISLNK(es.st_mode) && o.follow) stat(fp.c_str(), &es);   // a dangling link stays a link
            // With a text, only regular files can match. An unfollowed link, such as a/link.c, is
            // left out even when its target holds the text.
            if (Matches(n.c_str())) {
                if (o.text.empty()) out.found.push_back(rp);
                else if (S_ISREG(es.st_mode) && Holds(fp)) out.found.push_back(rp);
            }
            // Folders are entered whether or not their names match. An unfollowed link to a folder
            // is not a folder here, so it is never entered.
            if (S_ISDIR(es.st_mode)) Walk(rp);
        }
    }
    // Both lists are sorted because readdir order is not fixed and the real walk may use several
    // threads.
    static Outcome Run(const std::string& root, const Options& o) {
        Model m{o, root, 0, {}, {}};
        struct stat st;
        stat(root.c_str(), &st);
        m.rootDev = st.st_dev;
        m.Walk("");
        std::sort(m.out.found.begin(), m.out.found.end());
        std::sort(m.out.unreadable.begin(), m.out.unreadable.end());
        return m.out;
    }
};

// threads goes straight to Start; the name and content test passes 0 and 1. Take is called until
// it returns false, with up to a second's wait on Fd between calls. One more call after the loop
// gathers anything left, and got is read only at the end.
Outcome RunWalk(const std::string& root, const Options& o, int threads = 0) {
    FindOptions fo;
    fo.specs = o.specs;
    fo.content = MakeTextMatcher(o.text);
    fo.crossFileSystems = o.cross;
    fo.followLinks = o.follow;
    FindWalk w;
    EXPECT_TRUE(w.Start(root, fo, threads));
    Outcome out;
    std::vector<FoundFile> got;
    while (w.Take(&got)) {
        pollfd p{w.Fd(), POLLIN, 0};
        poll(&p, 1, 1000);
    }
    w.Take(&got);
    for (const FoundFile& f : got) out.found.push_back(f.path);
    std::sort(out.found.begin(), out.found.end());
    // Unlike found, this list is not sorted here, so it must come from the walk already in the
    // model's sorted order.
    out.unreadable = w.Unreadable();
    return out;
}

void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A random tree: folders a few deep, files whose names and contents vary; some hold the needle,
// some only its first half at the end of a 256 KiB piece (a match split across two reads).
void RandomTree(const TempDir& t, unsigned seed) {
    // A fixed seed builds the same tree on every run.
    std::mt19937 rng(seed);
    // "" stands for the root. Each new folder takes a random existing one as its parent, so depth
    // grows at random.
    std::vector<std::string> dirs = {""};
    // Folders also get extensions, so *.c can match folders. The empty and upper-case extensions
    // test names without a dot and case in the specs.
    const char* exts[] = {".c", ".h", ".txt", "", ".C"};
    for (int i = 0; i < 40; ++i) {
        const std::string parent = dirs[rng() % dirs.size()];
        const std::string d =
            parent + (parent.empty() ? "" : "/") + "d" + std::to_string(i) + exts[rng() % 5];
        mkdir((t / d).c_str(), 0755);
        dirs.push_back(d);
    }
    for (int i = 0; i < 300; ++i) {
        const std::string parent = dirs[rng() % dirs.size()];
        const std::string f =
            (parent.empty() ? "" : parent + "/") + "f" + std::to_string(i) + exts[rng() % 5];
        // Up to 2999 'x' bytes, then one of four endings. In case 1, 262141 'y' bytes are followed
        // by "ERROR split", so "ERR" fills the last three bytes of the first 262144-byte piece and
        // "OR split" starts the next. "ERRO" alone never contains "ERROR".
        std::string data(rng() % 3000, 'x');
        switch (rng() % 4) {
            case 0: data += "ERROR here"; break;
            case 1: data = std::string(256 * 1024 - 3, 'y') + "ERROR split"; break;
            case 2: data += "ERRO"; break;
            default: break;
        }
        Write(t / f, data);
    }
}

TEST(FindWalk, NamesAndContentsAsTheModel) {
    TempDir t;
    RandomTree(t, 7);
    // cross and follow stay false. Each case is checked against the model twice: with threads left
    // at 0, and with one thread.
    const Options cases[] = {
        {{}, ""},
        {{"*.c"}, ""},
        {{"*.c", "*.h"}, ""},
        {{"f1*"}, ""},
        {{"*.txt"}, "ERROR"},
        {{}, "ERROR"},
        {{"*.c"}, "ERROR split"},
        {{}, "not anywhere"},
        {{"*."}, ""},
    };
    // The model runs once per case and its outcome is reused for both walks.
    for (const Options& o : cases) {
        const Outcome want = Model::Run(t.path, o);
        EXPECT_EQ(RunWalk(t.path, o), want) << (o.specs.empty() ? "*" : o.specs[0]) << " / " << o.text;
        EXPECT_EQ(RunWalk(t.path, o, 1), want) << "one thread";
    }
}

TEST(FindWalk, LinksFollowedOrNot) {
    TempDir t;
    t.Dir("a");
    t.Dir("a/b");
    Write(t / "a/b/deep.c", "ERROR");
    Write(t / "top.c", "ERROR");
    // From a/b, ".." leads to a; when followed, a is already visited.
    symlink("..", (t / "a/b/up").c_str());             // a loop back up the tree
    // An absolute link to the start folder, which is also already visited when followed.
    symlink(t.path.c_str(), (t / "a/root").c_str());   // another way to the start
    symlink("../top.c", (t / "a/link.c").c_str());     // a link to a file
    symlink("nowhere.c", (t / "a/dangling.c").c_str());
    TempDir outside;   // reached only through a link
    Write(outside / "far.c", "ERROR");
    symlink(outside.path.c_str(), (t / "a/out").c_str());
    for (bool follow : {false, true})
        for (const char* text : {"", "ERROR"}) {
            Options o{{"*"}, text, false, follow};
            const Outcome got = RunWalk(t.path, o);
            EXPECT_EQ(got, Model::Run(t.path, o)) << "follow " << follow << " text " << text;
            // Followed, the linked file is searched and the folder outside entered once; the
            // loops back up are not entered again. Not followed, a link is a name only.
            auto has = [&](const char* p) { return std::count(got.found.begin(), got.found.end(), p) == 1; };
            // A link is found by name when there is no text. With ERROR it is found only when
            // followed, because only then is it a regular file.
            EXPECT_EQ(has("a/link.c"), follow || !*text) << got;
            EXPECT_EQ(has("a/out/far.c"), follow) << got;
            // up itself may be listed, but the folder behind it is never walked a second time.
            EXPECT_FALSE(has("a/b/up/b/deep.c")) << got;
        }
}

// A folder of another file system inside the tree (a tmpfs mounted there: needs root).
TEST(FindWalk, OtherFileSystemsEnteredOnlyWhenAsked) {
    TempDir t;
    t.Dir("mnt");
    Write(t / "here.c", "x");
    // The source name is ignored by tmpfs. Without root the test is skipped before anything is
    // walked.
    if (mount("yewfind", (t / "mnt").c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root: " << std::strerror(errno);
    Write(t / "mnt/there.c", "x");
    for (bool cross : {false, true}) {
        Options o{{"*.c"}, "", cross, false};
        const Outcome got = RunWalk(t.path, o);
        EXPECT_EQ(got, Model::Run(t.path, o));
        const std::vector<std::string> want =
            cross ? std::vector<std::string>{"here.c", "mnt/there.c"} : std::vector<std::string>{"here.c"};
        EXPECT_EQ(got.found, want);
    }
    umount2((t / "mnt").c_str(), MNT_DETACH);
}

// Unreadable folders are counted and named; the rest of the tree is still searched. As root the
// walk runs in a child that gives up its rights (root reads every folder).
TEST(FindWalk, UnreadableFoldersListed) {
    TempDir t;
    // The tree must be enterable by the user that the child becomes below.
    chmod(t.path.c_str(), 0755);
    t.Dir("open");
    t.Dir("shut");
    t.Dir("open/shut2");
    Write(t / "open/a.c", "x");
    Write(t / "shut/b.c", "x");
    // Mode 0 denies reading and entering.
    chmod((t / "shut").c_str(), 0);
    chmod((t / "open/shut2").c_str(), 0);
    const Options o{{"*.c"}, ""};
    auto run = [&] {
        const Outcome got = RunWalk(t.path, o), want = Model::Run(t.path, o);
        // Sorted, "open/shut2" comes before "shut". Names are relative, as in the model.
        return got == want && got.found == std::vector<std::string>{"open/a.c"} &&
               got.unreadable == std::vector<std::string>{"open/shut2", "shut"};
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(run());
        return;
    }
    // Results from the child cannot reach this process's test state, so run returns a bool and the
    // exit status carries it.
    const pid_t pid = fork();
    if (pid == 0) {
        // The group goes first: once the user id is given up, the group could no longer be
        // changed.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(run() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the rights could not be given up; 1: the walk differed";
}

// 50 folders of 100 empty files make 5050 entries in all, the bound checked below.
TEST(FindWalk, StopKeepsWhatWasFound) {
    TempDir t;
    for (int d = 0; d < 50; ++d) {
        t.Dir("d" + std::to_string(d));
        for (int f = 0; f < 100; ++f) Write(t / ("d" + std::to_string(d) + "/f" + std::to_string(f)), "");
    }
    FindOptions fo;
    FindWalk w;
    ASSERT_TRUE(w.Start(t.path, fo));
    std::vector<FoundFile> got;
    // Waits until at least one result has come, so the stop falls mid-walk.
    while (got.empty()) {
        pollfd p{w.Fd(), POLLIN, 0};
        poll(&p, 1, 1000);
        w.Take(&got);
    }
    // After Stop and Wait nothing more is delivered and the walk is no longer running; what was
    // taken before stays.
    w.Stop();
    w.Wait();
    EXPECT_FALSE(w.Take(&got));
    EXPECT_FALSE(w.Running());
    std::set<std::string> unique;
    for (const FoundFile& f : got) unique.insert(f.path);
    EXPECT_EQ(unique.size(), got.size()) << "no result twice";
    EXPECT_LE(got.size(), 5050u);
    for (const FoundFile& f : got) {
        struct stat st;
        EXPECT_EQ(stat((t / f.path).c_str(), &st), 0) << f.path;
        // The attribute bit tested must be set exactly for the entries that are folders on disk.
        EXPECT_EQ((f.info.attrFile & 0x10) != 0, S_ISDIR(st.st_mode)) << f.path;
    }
}

// A start folder that cannot be opened fails Start and yields nothing.
TEST(FindWalk, StartFolderThatCannotBeRead) {
    FindWalk w;
    EXPECT_FALSE(w.Start("/nonexistent-yew-find", FindOptions{}));
    std::vector<FoundFile> got;
    EXPECT_FALSE(w.Take(&got));
}

// The content's regular expression takes the viewer's syntax (GNU word operators, its escapes)
// and gives the viewer's messages; a piece holds whole lines.
TEST(FindWalk, RegularExpressionsInTheViewersSyntax) {
    // Copied into a string so it can be restored after setlocale changes it.
    const std::string locale = setlocale(LC_ALL, nullptr);
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);   // . takes one character, as in yew
    // Each case gives a pattern, a text and whether a match is expected. In the text of "n.e", the
    // literal is split after "\xc3\xa9" so the 'e' is not read as part of the hex escape.
    struct Case {
        const char* re;
        const char* text;
        bool found;
    } cases[] = {
        {"\\<word\\>", "a sword\nthe word here\n", true},
        {"\\<word\\>", "a sword\nwordy\n", false},
        {"^abc", "xabc\nabc at the start\n", true},
        {"^abc", "xabc\nyabc\n", false},
        {"end$", "the end\nmore\n", true},
        {"end$", "ends\nthe ending\n", false},
        {"ERR(OR)?:", "ok\nERROR: disk\n", true},
        {"\\x41BC", "xyz\nxABCx\n", true},
        {"[0-9][0-9]-[0-9]", "call 12-3\n", true},
        {"[0-9][0-9]-[0-9]", "call 1-23\n", false},
        {"n.e",
         "na\xc3\xafve\nn\xc3\xa9"
         "e\n",
         true},
        {"caf.$", "caf\xc3\xa9\n", true},
    };
    for (const Case& c : cases) {
        std::string error;
        auto m = MakeRegexMatcher(c.re, &error);
        ASSERT_NE(m, nullptr) << c.re << ": " << error;
        // Every matcher made here works line by line.
        EXPECT_TRUE(m->LineBased());
        const std::string text = c.text;
        EXPECT_EQ(m->Matches(reinterpret_cast<const unsigned char*>(text.data()), text.size()), c.found)
            << c.re << " in " << text;
    }
    struct Refused {
        const char* re;
        const char* message;
    } refused[] = {
        {"(ab", "Badly placed parenthesis"},
        {"\\xZ1", "Bad hexadecimal number"},
        {"(a)\\1", "Back references are not searched for in files"},
    };
    // A refused pattern yields no matcher and exactly the message given.
    for (const Refused& r : refused) {
        std::string error;
        EXPECT_EQ(MakeRegexMatcher(r.re, &error), nullptr) << r.re;
        EXPECT_EQ(error, r.message) << r.re;
    }
    setlocale(LC_ALL, locale.c_str());
}

}   // namespace
