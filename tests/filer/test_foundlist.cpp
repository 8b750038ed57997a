// Screen tests of the found list: the two prompts, the list of relative paths and its top line,
// and the commands on it (view, AutoView, information pane, rename in the entry's folder, copy,
// move and delete of marked entries, sort, re-read, the ways back to the folder, stopping).
#include "filer/filer_harness.h"

#include <algorithm>
#include <fstream>
#include <sys/wait.h>
#include <string>
#include <vector>

#include "common/hist.h"
#include "common/settings.h"
#include "filer/filerview.h"
#include "filer/foundlist.h"
#include "filer/scr.h"

using namespace filertest;

namespace {

const std::string kAltQ = Ext(SC_ALT_Q);
constexpr unsigned kMsgRow = 23;

void Write(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// .. doc/ src/ src/sub/; a.c (ERROR), src/b.c, src/sub/c.c (ERROR), doc/d.txt (ERRORS), e.h.
struct FindTree {
    CwdGuard guard;
    TempDir t;
    FindTree() {
        t.Dir("doc");
        t.Dir("src");
        t.Dir("src/sub");
        Write(t / "a.c", "x ERROR y\n");
        Write(t / "src/b.c", "nothing\n");
        Write(t / "src/sub/c.c", "line\nERROR\n");
        Write(t / "doc/d.txt", "ERRORS\n");
        Write(t / "e.h", "header\n");
    }
};

// The top line's text after the counts (cut at the screen's edge as it is).
std::string TopPath() { return Trimmed(0, 28); }
std::string Cut(const std::string& s) { return s.substr(0, 80 - 28); }

// The panel's record on a headless session, showing the tree's folder.
struct FoundPanel {
    Session session;
    DIR_INFO dir{};
    FILER_LOOP loop{0, 1};
    explicit FoundPanel(const std::string& path) {
        ViewerInitialize(colors_attr);
        EXPECT_EQ(chdir(path.c_str()), 0);
        InitDir(&dir, path.c_str(), nullptr);
        SetWindow(&dir);
        ReadDir(&dir);
        SetLayout(&dir, dir.cfg.flDisplay, dir.cfg.iNumCols);
        DrawAll(&dir);
    }
    ~FoundPanel() {
        FoundForget();
        FreeDir(&dir);
        ViewerTerminate();
    }
    // Searches and waits for the end.
    void Find(const std::string& specs, const std::string& containing) {
        ASSERT_EQ(FindStart(&dir, specs, containing), 0);
        FoundFinish(&dir);
    }
    // Runs keys through the key table as the loop does; a script that runs out ends the run.
    void Keys(const std::string& keys) {
        KeyScriptSet(keys);
        try {
            while (KeyScriptRemaining() > 0 && !loop.fQuit) FilerDispatch(&dir, &loop, con_getkey());
        } catch (const KeyScriptExhausted&) {}
        KeyScriptClear();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> v;
        for (int i = 0; i < dir.list.iNumFile; ++i) v.emplace_back(dir.list.pFiles[i]->sName);
        return v;
    }
    std::string Cursor() const { return dir.list.pFiles[dir.lay.iCursorFile]->sName; }
    void CursorTo(const std::string& name) {
        for (int i = 0; i < dir.list.iNumFile; ++i)
            if (name == dir.list.pFiles[i]->sName) dir.lay.iCursorFile = i;
        DrawAll(&dir);
    }
};

TEST(FoundList, NamesAndContentsListedRelativeToTheFolder) {
    FindTree tr;
    const struct {
        const char* specs;
        const char* containing;
        std::vector<std::string> names;
        const char* title;
    } cases[] = {
        {"*.c", "", {"..", "a.c", "src/b.c", "src/sub/c.c"}, ": *.c"},
        {"*.c,*.txt", "ERROR", {"..", "a.c", "doc/d.txt", "src/sub/c.c"}, ": *.c,*.txt containing ERROR"},
        {"", "/^ERROR$/", {"..", "src/sub/c.c"}, ": * containing /^ERROR$/"},
        {"s*", "", {"..", "src", "src/sub"}, ": s*"},
        {"*.x", "", {".."}, ": *.x"},
    };
    for (const auto& c : cases) {
        FoundPanel p(tr.t.path);
        p.Find(c.specs, c.containing);
        EXPECT_TRUE(FoundActive());
        EXPECT_EQ(p.Names(), c.names) << c.specs << " " << c.containing;
        EXPECT_EQ(TopPath(), Cut("Found in " + tr.t.path + c.title));
        EXPECT_EQ(Trimmed(kMsgRow, 0, 20), std::to_string(c.names.size() - 1) + " found");
    }
}

TEST(FoundList, PromptsStartTheSearchAndKeepTheirHistories) {
    FindTree tr;
    settings_reset();
    RunYew({tr.t.path}, "/*.c\rERROR\r" + kAltQ);
    EXPECT_EQ(TopPath(), Cut("Found in " + tr.t.path + ": *.c containing ERROR"));
    const HIST* specs = filer_inst_data.hists.hstFileSpec;
    EXPECT_EQ(std::string(specs->entries[specs->next - 1]), "*.c");
    EXPECT_EQ(settings_history(FIND_TEXT_HISTORY), std::vector<std::string>{"ERROR"});
    // ESC at either prompt leaves the folder as it was.
    for (const char* keys : {"/\x1b", "/*.c\r\x1b"}) {
        RunYew({tr.t.path}, keys + kAltQ);
        EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*") << keys;
    }
    RunYew({tr.t.path}, "/\r/ERROR(/\r", 80, 25, true);   // stops while the error waits for its key
    EXPECT_NE(Text(24).find("Bad regular expression"), std::string::npos) << Text(24);
}

TEST(FoundList, WaysBackToTheFolder) {
    FindTree tr;
    const struct {
        const char* what;
        std::string keys;
    } cases[] = {
        {"Backspace", "\b"},
        {"Enter on ..", std::string(1, '\r')},
    };
    for (const auto& c : cases) {
        FoundPanel p(tr.t.path);
        p.Find("*.c", "");
        p.Keys(c.keys);
        EXPECT_FALSE(FoundActive()) << c.what;
        EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*") << c.what;
        EXPECT_EQ(p.Names(), (std::vector<std::string>{"..", "doc", "src", "a.c", "e.h"})) << c.what;
    }
    // Enter on a folder of the list goes into it; ESC after the search quits as always.
    FoundPanel p(tr.t.path);
    p.Find("s*", "");
    p.CursorTo("src/sub");
    p.Keys("\r");
    EXPECT_EQ(std::string(p.dir.list.szPath), tr.t / "src/sub");
    p.Keys("\x1b");
    EXPECT_TRUE(p.loop.fQuit);
    // Backspace outside a found list goes to the parent folder.
    p.loop.fQuit = 0;
    p.Keys("\b");
    EXPECT_EQ(std::string(p.dir.list.szPath), tr.t / "src");
}

TEST(FoundList, ViewAutoViewAndInformationShowTheEntry) {
    FindTree tr;
    FoundPanel p(tr.t.path);
    p.Find("*.c", "");
    p.CursorTo("src/sub/c.c");
    p.Keys("x");   // the information pane: the entry's size
    EXPECT_EQ(Trimmed(p.dir.lay.win_file.top + 2, p.dir.lay.win_file.right + 10), "         11");
    p.Keys("xv");   // AutoView beside a one-column list
    EXPECT_EQ(Trimmed(p.dir.lay.win_file.top, p.dir.lay.win_file.right + 2, 5), "line");
    p.Keys("v\r");   // the viewer, stopped while it waits for a key
    EXPECT_NE(Text(0).find("c.c"), std::string::npos) << Text(0);
    EXPECT_EQ(Trimmed(1, 0, 5), "line");
}

TEST(FoundList, ViewOpensAtTheFirstMatch) {
    FindTree tr;
    std::string text;
    for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + (i == 40 ? " ERROR here" : "") + "\n";
    Write(tr.t / "src/long.c", text);
    // The match is shown as a search shows it (line 40 lies beyond the first screen).
    const struct {
        const char* containing;
        bool atMatch;
    } cases[] = {
        {"ERROR here", true},
        {"/ERR(OR)? h/", true},
        {"", false},
    };
    for (const auto& c : cases) {
        FoundPanel p(tr.t.path);
        p.Find("long.c", c.containing);
        p.CursorTo("src/long.c");
        p.Keys("\r");   // the viewer, stopped while it waits for a key
        std::string screen;
        for (unsigned r = 1; r < 24; ++r) screen += Trimmed(r) + "\n";
        EXPECT_EQ(screen.find("line 40 ERROR here\n") != std::string::npos, c.atMatch) << c.containing;
        EXPECT_EQ(Trimmed(1) == "line 1", !c.atMatch) << c.containing;
    }
}

TEST(FoundList, RenameIsWithinTheEntrysFolder) {
    FindTree tr;
    FoundPanel p(tr.t.path);
    p.Find("*.c", "");
    p.CursorTo("src/sub/c.c");
    p.Keys("rrenamed.c\r");
    EXPECT_TRUE(Exists(tr.t / "src/sub/renamed.c"));
    EXPECT_FALSE(Exists(tr.t / "src/sub/c.c"));
    EXPECT_EQ(p.Names(), (std::vector<std::string>{"..", "a.c", "src/b.c", "src/sub/renamed.c"}));
    EXPECT_EQ(p.Cursor(), "src/sub/renamed.c");
    EXPECT_TRUE(FoundActive());
    // A name with a folder is taken from the entry's folder too.
    p.Keys("r../up.c\r");
    EXPECT_TRUE(Exists(tr.t / "src/up.c"));
    EXPECT_EQ(p.Cursor(), "src/up.c");
}

TEST(FoundList, MarkedEntriesCopiedMovedAndDeleted) {
    FindTree tr;
    tr.t.Dir("dest");
    FoundPanel p(tr.t.path);
    p.Find("*.c", "");
    // Space marks and moves down: a.c and src/b.c marked.
    p.CursorTo("a.c");
    p.Keys("  ");
    p.Keys("c" + tr.t / "dest" + "\r");
    EXPECT_EQ(Read(tr.t / "dest/a.c"), "x ERROR y\n");
    EXPECT_EQ(Read(tr.t / "dest/b.c"), "nothing\n") << "copied under its own name";
    EXPECT_TRUE(FoundActive());
    EXPECT_EQ(p.Names(), (std::vector<std::string>{"..", "a.c", "src/b.c", "src/sub/c.c"}));
    // One entry copied: the name offered is its own.
    p.CursorTo("src/sub/c.c");
    p.Keys("c\r" + tr.t / "dest" + "\r");
    EXPECT_EQ(Read(tr.t / "dest/c.c"), "line\nERROR\n");
    // Moved: the entries leave the list.
    p.Keys("+b.c\rm" + tr.t / "dest" + "\ry");
    EXPECT_FALSE(Exists(tr.t / "src/b.c"));
    EXPECT_TRUE(FoundActive());
    EXPECT_FALSE(Has(p.Names(), "src/b.c"));
    // Deleted.
    p.CursorTo("src/sub/c.c");
    p.Keys("dy");
    EXPECT_FALSE(Exists(tr.t / "src/sub/c.c"));
    EXPECT_FALSE(Has(p.Names(), "src/sub/c.c"));
}

TEST(FoundList, SortAndReReadKeepTheList) {
    FindTree tr;
    FoundPanel p(tr.t.path);
    p.Find("", "");
    p.Keys("se");   // by extension
    EXPECT_EQ(p.Names(), (std::vector<std::string>{"..", "doc", "src", "src/sub", "a.c", "src/b.c",
                                                   "src/sub/c.c", "e.h", "doc/d.txt"}));
    unlink((tr.t / "e.h").c_str());
    p.Keys("*");   // read again: what went leaves, the rest stays
    EXPECT_TRUE(FoundActive());
    EXPECT_FALSE(Has(p.Names(), "e.h"));
    EXPECT_EQ(p.Names().size(), 8u);
}

TEST(FoundList, StoppedSearchKeepsWhatWasFound) {
    CwdGuard guard;
    TempDir t;
    for (int d = 0; d < 40; ++d) {
        t.Dir("d" + std::to_string(d));
        for (int f = 0; f < 100; ++f) Write(t / ("d" + std::to_string(d) + "/f" + std::to_string(f)), "");
    }
    FoundPanel p(t.path);
    ASSERT_EQ(FindStart(&p.dir, "", ""), 0);
    p.Keys("\x1b");   // ESC while it runs stops it
    EXPECT_FALSE(FoundRunning());
    EXPECT_FALSE(p.loop.fQuit);
    EXPECT_TRUE(FoundActive());
    EXPECT_LE(p.dir.list.iNumFile, 4041);
    EXPECT_EQ(Trimmed(kMsgRow, 0, 8), "Stopped:");
}

TEST(FoundList, UnreadableFoldersCountedAtTheEnd) {
    FindTree tr;
    chmod(tr.t.path.c_str(), 0755);
    chmod((tr.t / "doc").c_str(), 0);
    auto run = [&] {
        FoundPanel p(tr.t.path);
        p.Find("*.c", "");
        return Trimmed(kMsgRow, 0, 50) == "3 found, 1 folder unreadable: doc";
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(run()) << Text(kMsgRow);
        return;
    }
    // Root reads every folder: the search runs in a child that gives up its rights.
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        _exit(run() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the rights could not be given up; 1: another message";
}

TEST(FoundList, HelpNamesTheKeys) {
    FindTree tr;
    RunYew({tr.t.path}, Ext(SC_F1), 80, 25, true);
    std::string screen;
    for (unsigned r = 0; r < 25; ++r) screen += Text(r) + "\n";
    for (const char* text : {"Find files", "Parent folder"})
        EXPECT_NE(screen.find(text), std::string::npos) << text;
}

}   // namespace
