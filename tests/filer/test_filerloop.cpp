// The whole file manager on the headless screen: start paths, the key loop's commands, leaving
// with and without restoring the screen, changing and re-reading directories.
#include "filer/filer_harness.h"

#include <string>

#include "common/hist.h"
#include "filer/scr.h"

using namespace filertest;

namespace {

const std::string kEsc = "\x1b";
const std::string kAltQ = Ext(SC_ALT_Q);

// Row of the panel's first entry (headings are on by default).
constexpr unsigned kFirstRow = 2;

using Tree = SampleTree;

TEST(FilerLoop, StartsInTheDirectoryArgument) {
    Tree tr;
    RunYew({tr.t.path}, kAltQ);
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
    EXPECT_EQ(Trimmed(0, 7, 7), "      1");
    EXPECT_EQ(Text(0, 15, 2), "of");
    EXPECT_EQ(Trimmed(0, 18, 7), "      8");
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*");
    EXPECT_EQ(Text(1, 0, 4), "Name");
    EXPECT_EQ(Text(kFirstRow, 0, 3), "\x18..");
    EXPECT_EQ(Text(kFirstRow + 1, 0, 6), "\x19"
                                         "alpha");
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " main.c");
    EXPECT_EQ(Attr(kFirstRow, 0), kColors[COLOR_CURSOR]);
    EXPECT_EQ(Text(24, 15, 6), "Avail:");
    EXPECT_EQ(std::string(filer_inst_data.hists.hstFileSpec->entries[0]), "*")
        << "the directory argument's specification";
}

TEST(FilerLoop, NoArgumentShowsTheCurrentDirectory) {
    Tree tr;
    ASSERT_EQ(chdir(tr.t.path.c_str()), 0);
    RunYew({}, kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*");
    EXPECT_EQ(Trimmed(0, 18, 7), "      8");
}

TEST(FilerLoop, PathWithSpecificationFiltersFiles) {
    Tree tr;
    RunYew({tr.t.path + "/*.c"}, kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*.c");
    EXPECT_EQ(Trimmed(0, 18, 7), "      6") << "four directories with .. and two .c files";
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " main.c");
    EXPECT_EQ(Text(kFirstRow + 5, 0, 7), " util.c");
}

TEST(FilerLoop, EscRestoresTheScreenFoundAtStartAltQLeavesThePanel) {
    Tree tr;
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    ASSERT_EQ(VIDSTART(0), 0);
    VIDSETCOLORS(kColors, NUM_COLORS);
    VIDCLEARSCREEN(COLOR_DEFAULT);
    VIDWRITESTRING("$ shell prompt", 0, 0, COLOR_DEFAULT);
    VIDFINISH(1);
    for (const std::string& key : {kEsc, Ext(SC_ALT_X)}) {
        RunYew({tr.t.path}, key);
        EXPECT_EQ(Trimmed(0), "$ shell prompt");
    }
    RunYew({tr.t.path}, kAltQ);
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
}

TEST(FilerLoop, CursorKeysMoveTheBar) {
    Tree tr;
    RunYew({tr.t.path}, Ext(SC_DOWN) + Ext(SC_DOWN) + kAltQ);
    EXPECT_EQ(Trimmed(0, 7, 7), "      3");
    EXPECT_EQ(Attr(kFirstRow + 2, 1), kColors[COLOR_CURSOR]);
    EXPECT_EQ(Attr(kFirstRow, 1), kColors[COLOR_DEFAULT]);
    RunYew({tr.t.path}, Ext(SC_END) + kAltQ);
    EXPECT_EQ(Trimmed(0, 7, 7), "      8");
    RunYew({tr.t.path}, Ext(SC_PGDN) + Ext(SC_HOME) + Ext(SC_RIGHT) + kAltQ);
    EXPECT_EQ(Trimmed(0, 7, 7), "      1") << "one column of entries: no column to the right";
    RunYew({tr.t.path}, "U" + kAltQ);
    EXPECT_EQ(Trimmed(0, 7, 7), "      7") << "Shift+U jumps to util.c";
}

// Enter on "..", and Backspace wherever the cursor is, go to the parent with the cursor on the
// folder just left.
TEST(FilerLoop, EnterOnParentAndBackspaceReturnToTheDirectoryLeft) {
    Tree tr;
    tr.t.File("beta/inner.txt");
    tr.t.File("beta/other.txt");
    const struct {
        const char* what;
        std::string keys;
    } cases[] = {
        {"Enter on ..", "\r"},
        {"Backspace on ..", "\b"},
        {"Backspace on a file", Ext(SC_END) + "\b"},
    };
    for (const auto& c : cases) {
        RunYew({tr.t / "beta"}, c.keys + kAltQ);
        EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*") << c.what;
        EXPECT_EQ(Trimmed(0, 7, 7), "      3") << c.what;
        EXPECT_EQ(Text(kFirstRow + 2, 0, 5), "\x19"
                                             "beta")
            << c.what;
        EXPECT_EQ(Attr(kFirstRow + 2, 1), kColors[COLOR_CURSOR]) << c.what;
    }
    // The root has no parent: Backspace there only beeps.
    RunYew({"/"}, "\b" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), "/*");
    EXPECT_EQ(HeadlessBellCount(), 1u);
    // Enter on a directory goes in, with the cursor on the first entry.
    RunYew({tr.t.path}, Ext(SC_DOWN) + Ext(SC_DOWN) + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/beta/*");
    EXPECT_EQ(Trimmed(0, 7, 7), "      1");
    EXPECT_EQ(Trimmed(0, 18, 7), "      3");
}

TEST(FilerLoop, DisplayModesColumnsAndToggles) {
    Tree tr;
    RunYew({tr.t.path}, Ext(SC_ALT_F) + kAltQ);
    EXPECT_EQ(Text(1, 0, 4), "Name");
    EXPECT_EQ(Text(1, 15, 4), "Size");
    EXPECT_EQ(Text(1, 22, 4), "rash");
    EXPECT_EQ(Text(1, 27, 4), "Name") << "three columns of 27";
    EXPECT_EQ(Text(kFirstRow + 6, 14, 7), "  2,000") << "util.c's size";
    RunYew({tr.t.path}, Ext(SC_ALT_F) + Ext(SC_ALT_F) + Ext(SC_ALT_F) + Ext(SC_ALT_F) + "2" + kAltQ);
    EXPECT_EQ(Text(1, 40, 4), "Name") << "mode 0 then two columns";
    RunYew({tr.t.path}, "h" + kAltQ);
    EXPECT_EQ(Text(1, 0, 3), "\x18..") << "headings off: the window starts on row 1";
    RunYew({tr.t.path}, "x" + kAltQ);
    EXPECT_EQ(Trimmed(kFirstRow, 60), "Information");
}

TEST(FilerLoop, SortPromptFromTheLoop) {
    Tree tr;
    RunYew({tr.t.path}, "s" + std::string("os") + kAltQ);
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " util.c") << "largest file first";
    EXPECT_EQ(Text(kFirstRow + 7, 0, 7), " notes.");
    EXPECT_EQ(Text(kFirstRow + 1, 0, 6), "\x19gamma") << "directories first, by name descending";
}

TEST(FilerLoop, UnknownKeysShowTheirCodeAndBeep) {
    Tree tr;
    RunYew({tr.t.path}, "z" + kAltQ);
    EXPECT_EQ(Text(23, 0, 4), "122 ");
    EXPECT_EQ(HeadlessBellCount(), 1u);
    // An unknown extended key only beeps: its scan code is not shown.
    RunYew({tr.t.path}, Ext(SC_F5) + kAltQ);
    EXPECT_EQ(Text(23, 0, 3), "   ");
    EXPECT_EQ(HeadlessBellCount(), 1u);
}

// A typed character (UTF-8) jumps to the next name that starts with it, exactly as typed, from
// the top again after the last; where none does, one tone and no code shown.
TEST(FilerLoop, TypedCharacterJumpsToTheNextNameStartingWithIt) {
    TempDir t;
    for (const char* name : {"alpha", "\xC3\xA9lan", "\xC3\xA9t\xC3\xA9",
                             "\xC3\x89"
                             "clair",
                             "z\xC3\xA8"
                             "bre",
                             "\xE6\x97\xA5\xE8\xA8\x98"})
        t.File(name);
    const std::string e = "\xC3\xA9", E = "\xC3\x89", sun = "\xE6\x97\xA5", o = "\xC3\xB6";
    // The name under the cursor bar.
    auto cursorName = [] {
        for (unsigned row = kFirstRow; row < 23; ++row)
            if (Attr(row, 1) == kColors[COLOR_CURSOR]) {
                std::string name = HeadlessRowUtf8(row, 1, 12);
                return name.substr(0, name.find(' '));
            }
        return std::string("(no cursor)");
    };
    RunYew({t.path}, e + kAltQ);
    const std::string first = cursorName();
    EXPECT_EQ(first.rfind(e, 0), 0u) << first;
    RunYew({t.path}, e + e + kAltQ);
    const std::string second = cursorName();
    EXPECT_EQ(second.rfind(e, 0), 0u) << second;
    EXPECT_NE(second, first);
    RunYew({t.path}, e + e + e + kAltQ);
    EXPECT_EQ(cursorName(), first);
    RunYew({t.path}, E + kAltQ);
    EXPECT_EQ(cursorName(), E + "clair");
    RunYew({t.path}, sun + kAltQ);
    EXPECT_EQ(cursorName(), sun + "\xE8\xA8\x98");
    RunYew({t.path}, o + kAltQ);
    EXPECT_EQ(cursorName(), "..");
    EXPECT_EQ(HeadlessBellCount(), 1u);
    EXPECT_EQ(Trimmed(23, 0, 4), "");
}

TEST(FilerLoop, ViewingFilesAndAutoView) {
    Tree tr;
    {
        int fd = open((tr.t / "main.c").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(write(fd, "int main() { return 0; }\n", 25), 25);
        close(fd);
    }
    // Enter on a file views it; ESC in the viewer comes back to the list.
    RunYew({tr.t.path}, Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + "\r\x1b" + kAltQ);
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
    EXPECT_EQ(Trimmed(0, 7, 7), "      5");
    // The viewer's ALT-q ends the program with the file on the screen, its ALT-x restores the
    // screen found at start, and its ALT-d updates the file manager's saved defaults too.
    const std::string toMain = Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + "\r";
    RunYew({tr.t.path}, toMain + Ext(SC_ALT_Q));
    EXPECT_EQ(Trimmed(1), "int main() { return 0; }");
    VIDSTART(0);
    VIDCLEARSCREEN(COLOR_DEFAULT);
    VIDFINISH(1);
    RunYew({tr.t.path}, toMain + Ext(SC_ALT_X));
    EXPECT_EQ(Trimmed(1), "");
    RunYew({tr.t.path}, Ext(SC_ALT_F) + toMain + Ext(SC_ALT_D) + "\x1b" + kAltQ);
    EXPECT_EQ(filer_inst_data.cfg.iInfoMode, 1);
    // AutoView: one column of names, the bar, and the file under the cursor beside it.
    RunYew({tr.t.path}, "v" + Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + Ext(SC_DOWN) + kAltQ);
    EXPECT_EQ(Text(kFirstRow, 21, 1), "\xB3");
    EXPECT_EQ(Text(kFirstRow + 4, 0, 7), " main.c");
    EXPECT_NE(Text(kFirstRow, 22, 58).find("int main()"), std::string::npos) << Text(kFirstRow, 22, 58);
    RunYew({tr.t.path}, "vv" + kAltQ);
    EXPECT_EQ(Text(1, 20, 4), "Name") << "back to four columns";
    // A readable file named on the command line is viewed alone; ESC ends the program.
    VIDSTART(0);
    VIDCLEARSCREEN(COLOR_DEFAULT);
    VIDFINISH(1);
    EXPECT_EQ(RunYew({tr.t / "main.c"}, "\x1b"), 0);
    EXPECT_EQ(Trimmed(0), "") << "the screen found at start is back";
    // A named pipe with no writer is viewed (empty) rather than waited on.
    ASSERT_EQ(mkfifo((tr.t / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(RunYew({tr.t / "pipe"}, "\x1b"), 0);
}

TEST(FilerLoop, DefaultsUpdatedAndHelp) {
    Tree tr;
    RunYew({tr.t.path}, Ext(SC_ALT_F) + Ext(SC_ALT_D) + kAltQ);
    EXPECT_EQ(Trimmed(23, 0, 40), "Defaults updated");
    EXPECT_EQ(filer_inst_data.cfg.iInfoMode, 1);
    EXPECT_EQ(filer_inst_data.cfg.iChosenCols, 3);
    RunYew({tr.t.path}, Ext(SC_F1), 80, 25, true);
    EXPECT_EQ(Trimmed(5), "          Use Cursor keys, PGUP, PGDOWN, HOME and END to move cursor.");
    EXPECT_EQ(Text(10, 2, 5), "1 - 9");
    EXPECT_EQ(Trimmed(10, 12, 30), "Set number of columns");
    EXPECT_EQ(Text(10, 42, 5), "ALT-f");
    EXPECT_EQ(Trimmed(19, 52), "Quit w/o restoring screen");
    EXPECT_EQ(Trimmed(23), "Press any key for more help, ESC to quit help") << "the last row goes on page 2";
}

// Rows that do not fit one screen go on a second page: at 80 x 24 the last line before the
// message row holds "m" and "n", and "/", Backspace and b open page 2.
TEST(FilerLoop, HelpGetsASecondPageWhenItsRowsDoNotFit) {
    Tree tr;
    RunYew({tr.t.path}, Ext(SC_F1), 80, 24, true);
    EXPECT_EQ(Trimmed(10, 0, 42), "  1 - 9     Set number of columns");
    EXPECT_EQ(Trimmed(21), "  m         Move file or marked           n         Make new folder");
    EXPECT_EQ(Trimmed(22), "Press any key for more help, ESC to quit help");
    RunYew({tr.t.path}, Ext(SC_F1) + "k", 80, 24, true);
    EXPECT_EQ(Trimmed(10), "  /         Find files                    Backspace Parent folder");
    EXPECT_EQ(Trimmed(11), "  b         Rename names in editor");
    EXPECT_EQ(Trimmed(12), "");
    EXPECT_EQ(Trimmed(22), "Press any key to quit help");
    EXPECT_EQ(RunYew({tr.t.path}, Ext(SC_F1) + "k" + "k" + kAltQ, 80, 24), 0)
        << "a key after the last page ends it";
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
    EXPECT_EQ(RunYew({tr.t.path}, Ext(SC_F1) + "\x1b" + kAltQ, 80, 24), 0) << "ESC ends it on the first page";
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
}

// Names with control characters and bytes that are not UTF-8 are shown byte for byte.
TEST(FilerLoop, OddNamesAreShownAsBytes) {
    Tree tr;
    tr.t.File("\x1b[2J\x07"
              "bell");
    tr.t.File("\xff\xfe"
              "bad");
    RunYew({tr.t.path}, kAltQ);
    bool sawEscape = false, sawBad = false;
    for (unsigned r = kFirstRow; r < 23; ++r) {
        for (unsigned c = 0; c < 80; c += 20) {
            const std::string cell = Text(r, c + 1, 12);
            sawEscape |= cell.rfind("\x1b[2J\x07"
                                    "bell",
                                    0) == 0;
            sawBad |= cell.rfind("\xff\xfe"
                                 "bad",
                                 0) == 0;
        }
    }
    EXPECT_TRUE(sawEscape);
    EXPECT_TRUE(sawBad);
}

// Driving the loop on a record of the test's own: the empty list.
TEST(FilerLoop, EmptyListKeys) {
    Session session;
    DIR_INFO dir;
    InitDir(&dir, "/nonexistent/yew-test", nullptr);
    KeyScriptSet("5Z\r" + Ext(SC_DOWN) + Ext(SC_END) + Ext(SC_PGUP) + "sx" + Ext(SC_ALT_S) + "Z" + kEsc);
    EXPECT_EQ(FilerLoop(&dir), 0);
    EXPECT_EQ(Trimmed(2), "No files");
    EXPECT_EQ(Trimmed(0, 7, 7), "      0");
    // Digits and capitals show their codes and beep; the keys that need entries do nothing.
    EXPECT_EQ(HeadlessBellCount(), 3u);
    EXPECT_EQ(Trimmed(23, 0, 6), "90");
    FreeDir(&dir);
}

// The panel reads again keeping the cursor's file, and survives its directory vanishing.
struct LivePanel {
    Session session;
    DIR_INFO dir;
    explicit LivePanel(const std::string& path) {
        InitDir(&dir, path.c_str(), nullptr);
        SetWindow(&dir);
        ReadDir(&dir);
        SetLayout(&dir, dir.cfg.flDisplay, dir.cfg.iNumCols);
        DrawAll(&dir);
    }
    ~LivePanel() { FreeDir(&dir); }
    const char* CursorName() const { return dir.list.pFiles[dir.lay.iCursorFile]->sName; }
    void Reread() {
        const std::string path = dir.list.szPath;
        ChangePath(&dir, path.c_str(), CHDIR_SAVE_CURSOR);
    }
};

TEST(Reread, KeepsTheCursorOnItsFile) {
    CwdGuard guard;
    TempDir t;
    for (int i = 10; i < 60; ++i) t.File("f" + std::to_string(i));
    for (int i = 100; i < 200; ++i) t.File("z" + std::to_string(i));   // more than one window holds
    LivePanel p(t.path);
    p.dir.lay.iCursorFile = 30;   // f39
    p.dir.lay.iStartFile = 21;
    DrawAll(&p.dir);
    const std::string name = p.CursorName();
    t.File("a-new-first-file");
    p.Reread();
    EXPECT_EQ(p.CursorName(), name);
    EXPECT_EQ(p.dir.lay.iCursorFile, 31);
    EXPECT_EQ(p.dir.lay.iStartFile, 22) << "the file keeps its place on the screen";
    // The cursor's file is deleted by another program: the cursor keeps its index.
    ASSERT_EQ(unlink((t / name).c_str()), 0);
    p.Reread();
    EXPECT_EQ(p.dir.lay.iCursorFile, 31);
    EXPECT_STREQ(p.CursorName(), "f40");
    // The list becomes shorter than the cursor's index: the cursor goes to the last entry.
    p.dir.lay.iCursorFile = p.dir.list.iNumFile - 1;
    const std::string last = p.CursorName();
    ASSERT_EQ(unlink((t / last).c_str()), 0);
    ASSERT_EQ(unlink((t / "f58").c_str()), 0);
    p.Reread();
    EXPECT_EQ(p.dir.lay.iCursorFile, p.dir.list.iNumFile - 1);
}

TEST(Reread, VanishedDirectoryShowsItsParent) {
    CwdGuard guard;
    TempDir t;
    t.Dir("doomed");
    t.File("doomed/x");
    LivePanel p(t / "doomed");
    ASSERT_EQ(chdir((t / "doomed").c_str()), 0);
    ASSERT_EQ(unlink((t / "doomed/x").c_str()), 0);
    ASSERT_EQ(rmdir((t / "doomed").c_str()), 0);
    p.Reread();
    EXPECT_EQ(std::string(p.dir.list.szPath), t.path);
    // A re-read of "." from inside a removed directory climbs to the nearest existing parent.
    t.Dir("doomed2");
    ASSERT_EQ(chdir((t / "doomed2").c_str()), 0);
    std::string cwd;
    GoToPath(&cwd, ".");
    ASSERT_EQ(rmdir((t / "doomed2").c_str()), 0);
    ChangePath(&p.dir, ".", CHDIR_RESET_CURSOR);
    EXPECT_EQ(std::string(p.dir.list.szPath), t.path);
}

}   // namespace

// Every panel command on the smallest screen the console accepts and on a very large one.
TEST(FilerLoop, SmallestAndLargeScreens) {
    Tree tr;
    for (int i = 0; i < 300; ++i)
        tr.t.File("file-" + std::to_string(i) + std::string(std::size_t(i % 40), 'x') + ".dat");
    const std::string keys = Ext(SC_END) + Ext(SC_PGUP) + Ext(SC_LEFT) + Ext(SC_ALT_F) + Ext(SC_ALT_F) +
                             Ext(SC_ALT_F) + Ext(SC_RIGHT) + "x" + Ext(SC_PGDN) + "9" + "v" + Ext(SC_UP) +
                             Ext(SC_END) + "F" + "v" + "x" + "h" + Ext(SC_HOME) + "1" + Ext(SC_END) + "s" +
                             "os" + Ext(SC_F1) + "\x1b" + kAltQ;   // ESC ends the help on any page
    const struct { unsigned cols, rows; } screens[] = {{80, 24}, {250, 80}, {81, 200}};
    for (const auto& s : screens) {
        SCOPED_TRACE(std::to_string(s.cols) + "x" + std::to_string(s.rows));
        EXPECT_EQ(RunYew({tr.t.path}, keys, s.cols, s.rows), 0);
        EXPECT_EQ(Text(0, 0, 5), "YEW/2");
        EXPECT_EQ(Trimmed(0, 18, 7), "    308");
        EXPECT_EQ(Text(s.rows - 1, 15, 6), "Avail:");
    }
}
