// Screen tests of the single-file form: its titles and 18-row help on the direct text-video
// back-end, the keys it does not have, its editor, and its silent trace.
#include "filer/filer_harness.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/trace.h"
#include "cons32/cons32dos.h"
#include "filer/editor.h"

using namespace filertest;

namespace {

const std::string kAltQ = Ext(SC_ALT_Q);
constexpr unsigned kMsgRow = 23;
constexpr unsigned kLastRow = 24;

// Runs the whole program as yew-single's main does, on an 80 x 25 text memory image.
void RunSingle(const std::vector<std::string>& args, const std::string& keys, bool scriptMayRunOut = false) {
    ConfigUseNone();
    DosSelectScreen(DosScreen::Image, 80, 25);
    VidUseBackend(VidDosBackend());
    KeyScriptSet(keys);
    std::vector<std::string> store = {"/tmp/yew-single"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    try {
        EXPECT_EQ(FilerMain(int(store.size()), argv.data()), 0);
        EXPECT_FALSE(scriptMayRunOut) << "the program ended before the key script ran out";
    } catch (const KeyScriptExhausted&) {
        if (!scriptMayRunOut) ADD_FAILURE() << "the key script ran out";
        if (VIDISSTARTED()) VIDFINISH(1);
    }
    KeyScriptClear();
    VidUseBackend(VidHeadlessBackend());
}

// A row of the text memory without trailing blanks.
std::string MemoryRow(unsigned row) {
    const TextMemory* mem = DosTextMemory();
    std::string s;
    for (unsigned c = 0; c < mem->bios.cols; ++c) s += char(CellCp437(mem->cells[row * mem->bios.cols + c]));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string MemoryScreen() {
    std::string s;
    for (unsigned r = 0; r < 25; ++r) s += MemoryRow(r) + "\n";
    return s;
}

struct Tree {
    CwdGuard guard;
    TempDir t;
    Tree() {
        t.Dir("sub");
        t.File("alpha.txt");
        std::ofstream(t / "notes.txt") << "first line\nsecond line\n";
    }
};

TEST(SingleForm, TopLineOnTheTextMemory) {
    Tree tr;
    RunSingle({tr.t.path}, kAltQ);
    EXPECT_EQ(MemoryRow(0).substr(0, 7), "YEW    ") << "the title and two blanks, then the position";
    EXPECT_EQ(MemoryRow(0).substr(28), tr.t.path + "/*");
    EXPECT_NE(MemoryScreen().find("alpha.txt"), std::string::npos);
}

TEST(SingleForm, HelpScreenHasTheDesignRowsThenTheNewKeys) {
    Tree tr;
    RunSingle({tr.t.path}, Ext(SC_F1), true);   // stops while the help waits for its key
    EXPECT_EQ(MemoryRow(2), "      YEW   version 0.04  -  a file manager and viewer for text terminals");
    const std::vector<std::string> expected = {
        "  1 - 9     Set number of columns         ALT-f     Cycle file display info",
        "  s         Set sort type                 f         Set filespec",
        "  x         Toggle Extended Info          i         Invert filespec",
        "  h         Toggle information help       v or F7   Toggle AutoView",
        "  <return>  View file                     d or DEL  Delete file",
        "  r         Rename file                   p or \\    Change path",
        "  *         Reread directory              e         Edit file",
        "  ALT-c     Set Configuration             ALT-d     Update saved defaults",
        "  ALT-x     Exit and restore screen       ALT-q     Quit w/o restoring screen",
        // The keys added to the file manager since follow, as in yew's help.
        "  Ins/Space Mark or unmark entry          + or -    Mark/unmark by filespec",
        "  m         Move file or marked           n         Make new folder",
        "  /         Find files                    Backspace Parent folder",
        "  b         Rename names in editor",
    };
    for (unsigned i = 0; i < expected.size(); ++i)
        EXPECT_EQ(MemoryRow(10 + i), expected[i]) << "row " << 10 + i;
    EXPECT_EQ(MemoryRow(kMsgRow), "Press any key to quit help");
    const std::string screen = MemoryScreen();
    EXPECT_EQ(screen.find("Copy file"), std::string::npos);
    EXPECT_EQ(screen.find("Memory Debug"), std::string::npos);
    EXPECT_EQ(screen.find("YEW/2"), std::string::npos);
}

// The help leaves out "c", but the key still copies.
TEST(SingleForm, CopyKeyStillCopies) {
    Tree tr;
    std::ofstream(tr.t / "alpha.txt") << "payload";
    // The copy's own key checks would take a key typed after it: the script ends with the copy.
    RunSingle({tr.t.path}, "Acbeta.txt\r\r", true);
    EXPECT_EQ(MemoryRow(kMsgRow).substr(0, 11), "File copied");
    std::ifstream in(tr.t / "beta.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "payload");
}

// Without the debug allocator ALT-m is an unknown extended key: a beep, nothing printed, the
// screen as it was.
TEST(SingleForm, AltMOnlyBeeps) {
    Tree tr;
    RunYew({tr.t.path}, "", 80, 25, true);
    const std::string before = HeadlessRowText(kMsgRow);
    testing::internal::CaptureStderr();
    RunYew({tr.t.path}, Ext(SC_ALT_M), 80, 25, true);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(HeadlessBellCount(), 1u);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(HeadlessRowText(kMsgRow), before);
    EXPECT_EQ(Text(0, 0, 5), "YEW  ");
}

TEST(SingleForm, ViewerTitlesAndItsMKey) {
    Tree tr;
    RunYew({tr.t / "notes.txt"}, "M", 80, 25, true);
    EXPECT_EQ(Text(0, 0, 7), "YEW    ");
    EXPECT_EQ(Trimmed(1), "first line");
    EXPECT_EQ(Trimmed(kLastRow), "* 77 *") << "M shows its code like any key the viewer does not know";
    EXPECT_EQ(HeadlessBellCount(), 1u);

    RunYew({tr.t / "notes.txt"}, "", 80, 25, true);
    EXPECT_EQ(Trimmed(kLastRow),
              "YEW   v0.04 (Alpha Sep 12 1995 - 21:25:54 )  F1 help, ESC back to the list");

    RunYew({tr.t / "notes.txt"}, Ext(SC_F1), 80, 25, true);
    const std::string title = Trimmed(2);
    EXPECT_EQ(title.find_first_not_of(' '), (80 - (title.size() - title.find_first_not_of(' '))) / 2);
    EXPECT_EQ(title.substr(title.find_first_not_of(' '), 18), "YEW   version 0.04");
}

// The DOS editor: the built-in name ted.exe stands for the user's editor ($VISUAL), found through
// PATH, run with the file's full path and waited for; the session type has no effect.
class SingleEditor : public ::testing::Test {
protected:
    Tree tr;
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    void SetUp() override {
        tr.t.Dir("bin");
        // Sleeps first, so a file manager that did not wait returns before the editor wrote.
        const std::string editor = tr.t / "bin/my-editor";
        std::ofstream(editor)
            << "#!/bin/sh\nsleep 0.3\nprintf '%s\\n' \"$#\" \"$1\" > \"$(dirname \"$0\")/ran\"\n";
        ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
        setenv("PATH", (tr.t.path + "/bin:" + savedPath).c_str(), 1);
        setenv("VISUAL", "my-editor", 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        unsetenv("VISUAL");
    }
    std::string Ran() {
        std::ifstream in(tr.t / "bin/ran");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(SingleEditor, RunsTheDosEditorAndWaits) {
    RunYew({tr.t.path}, "Ne" + kAltQ);   // N: jump to notes.txt
    EXPECT_EQ(Ran(), "1\n" + tr.t.path + "/notes.txt\n");
    EXPECT_EQ(Text(0, 0, 5), "YEW  ") << "the panel is drawn again";
}

TEST_F(SingleEditor, UnsetAndMissingEditors) {
    Session s;
    DIR_INFO dir;
    InitDir(&dir, tr.t.path.c_str(), nullptr);
    ChangePath(&dir, tr.t.path.c_str(), CHDIR_RESET_CURSOR);
    for (int i = 0; i < dir.list.iNumFile; ++i)
        if (std::string(dir.list.pFiles[i]->sName) == "notes.txt") dir.lay.iCursorFile = i;
    // No editor of the user's anywhere: neither $VISUAL nor $EDITOR, none on PATH.
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    setenv("PATH", (tr.t.path + "/bin").c_str(), 1);
    const struct {
        const char* szDOSEditor;
        std::string shown;
    } cases[] = {
        {"", "#2 running Editor"},
        {"no-such-editor-here", "#2 running Editor"},   // ENOENT from the search through PATH
    };
    for (const auto& c : cases) {
        std::snprintf(dir.cfg.szDOSEditor, sizeof dir.cfg.szDOSEditor, "%s", c.szDOSEditor);
        KeyScriptSet("");   // stops while the error line waits for its key
        EXPECT_THROW(EditFile(&dir), KeyScriptExhausted);
        KeyScriptClear();
        EXPECT_NE(HeadlessRowText(kLastRow).find(c.shown), std::string::npos)
            << c.szDOSEditor << ": " << HeadlessRowText(kLastRow);
    }
    EXPECT_EQ(Ran(), "") << "nothing was started";
    FreeDir(&dir);
}

// On a terminal the text memory follows a resize as yew's screen does: the panel, a view and an
// open prompt are laid out again for the new rows, as a start at that size lays them out.
TEST(SingleForm, ResizedTerminalIsLaidOutAgain) {
    Tree tr;
    // The terminal as the user sees it after keys on a terminal of cols x rows (the free space on
    // the last row left out: other work on the machine moves it).
    auto screen = [&](const std::string& keys, unsigned cols, unsigned rows) {
        VidUseBackend(VidHeadlessBackend());
        HeadlessReset();
        HeadlessSetSize(cols, rows);
        DosSetPainter(VidHeadlessBackend());
        ConfigUseNone();
        DosSelectScreen(DosScreen::Terminal);
        VidUseBackend(VidDosBackend());
        KeyScriptSet(keys);
        std::vector<std::string> store = {"/tmp/yew-single", tr.t.path};
        std::vector<char*> argv = {store[0].data(), store[1].data(), nullptr};
        try {
            FilerMain(2, argv.data());
        } catch (const KeyScriptExhausted&) {
            if (VIDISSTARTED()) VIDFINISH(1);
        }
        KeyScriptClear();
        DosSetPainter(nullptr);
        VidUseBackend(VidHeadlessBackend());
        const TextMemory* mem = DosTextMemory();
        const unsigned shownRows = mem->bios.rowsMinus1 + 1u;
        std::string shown = std::to_string(mem->bios.cols) + "x" + std::to_string(shownRows) + "\n";
        for (unsigned r = 0; r < shownRows; ++r)
            shown += HeadlessRowText(r, 0, r + 1 == shownRows ? 15 : 0) + "\n";
        return shown;
    };
    const std::string kDown = Ext(SC_DOWN);
    const struct {
        const char* what;
        std::string before, after;
    } cases[] = {
        {"panel", kDown, kDown},
        {"view", kDown + kDown + "\r", kDown},
        {"path prompt", "pab", "c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [from, to] : {std::pair{40u, 25u}, std::pair{25u, 40u}}) {
            SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to) + " rows");
            const std::string resized = screen(c.before + KeyScriptResize(80, to) + c.after, 80, from);
            EXPECT_EQ(resized, screen(c.before + c.after, 80, to));
        }
    }
}

// No trace channel: nothing is formatted or sent, whatever listens.
TEST(SingleForm, TraceDoesNothing) {
    static int sent = 0;
    TraceSetSink([](std::int64_t, std::int32_t, const char*) {
        ++sent;
        return 0;
    });
    EXPECT_EQ(trace_printf("StackAvail:%d\n", 42), 0);
    TraceSetSink(nullptr);
    EXPECT_EQ(sent, 0);
}

}   // namespace
