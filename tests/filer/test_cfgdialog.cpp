// The configuration dialog and colour scheme editor: screen, accept and abort, colour cycling, save on exit.
#include "filer_harness.h"

#include <fstream>
#include <sstream>

#include "common/hist.h"
#include "filer/cfgdialog.h"
#include "filer/config.h"
#include "lister/textview.h"

using namespace filertest;

namespace {

const unsigned char kHi = 30, kTop = 31;   // attributes of colours 6 and 4 in the default table

std::string Bs(int n) { return std::string(std::size_t(n), '\b'); }

// A directory record of the panel on a headless 80 x 25 screen, and the dialog run on it.
class DialogTest : public ::testing::Test {
protected:
    Session session;
    TempDir tmp;
    DIR_INFO dir;

    void SetUp() override { InitDir(&dir, tmp.path.c_str(), nullptr); }
    void TearDown() override { FreeDir(&dir); }

    // Runs the dialog with the keys; false when the keys ran out before it ended.
    bool Dialog(const std::string& keys) {
        KeyScriptSet(keys);
        try {
            ConfigDialog(&dir);
        } catch (const KeyScriptExhausted&) {
            KeyScriptClear();
            return false;
        }
        KeyScriptClear();
        return true;
    }
    // The attribute the console gives a colour number now.
    unsigned char LiveAttr(int color) {
        VIDWRITESTRING("#", 24, 79, color);
        return Attr(24, 79);
    }
};

TEST_F(DialogTest, ShowsEveryItemWithItsValue) {
    ASSERT_TRUE(Dialog("\x1b"));
    EXPECT_EQ(Trimmed(0), "Configuration");
    EXPECT_EQ(Attr(0, 0), kHi);
    EXPECT_EQ(Attr(0, 79), kHi);
    const struct {
        unsigned row, col;
        const char* label;
        const char* value;
    } items[] = {
        {2, 2, "A: Editor", "epm.exe"},
        {3, 5, "B: Editor type", "Same screen as YEW"},
        {4, 2, "C: Editor (yew-single)", "ted.exe"},
        {5, 2, "D: Always Save ALL parms on exit", "No"},
        {6, 2, "E: Date format", "mm/dd/yy (12/31/95)"},
        {7, 2, "F: Edit Color Scheme", ""},
    };
    for (const auto& it : items) {
        SCOPED_TRACE(it.label);
        EXPECT_EQ(Text(it.row, it.col, int(std::strlen(it.label))), it.label);
        EXPECT_EQ(Attr(it.row, it.col), kHi);        // the letter
        EXPECT_EQ(Attr(it.row, it.col + 1), kTop);   // the rest of the label
        EXPECT_EQ(Trimmed(it.row, 40), it.value);
        EXPECT_EQ(Attr(it.row, 40), kHi);
        EXPECT_EQ(Attr(it.row, 79), kHi);
    }
    EXPECT_EQ(Trimmed(22, 4), "Select item to change     <RETURN> to exit and save      <ESC> to Abort");
    EXPECT_EQ(Attr(22, 31), kHi);   // "RETURN"
    EXPECT_EQ(Attr(22, 30), kTop);
}

// Edits every item: a new OS/2 editor, the type once, the DOS editor emptied, both options, and
// two colours in the colour scheme editor (accepted there).
const std::string kEditAll =
    "a" + Bs(7) + "vi\r" + "b" + "c" + Bs(7) + "\r" + "d" + "e" + "f" + Ext(SC_F2) + Ext(SC_SHIFT_F1) + "\r";

TEST_F(DialogTest, EscapeDropsEveryChange) {
    ASSERT_TRUE(Dialog(kEditAll + "\x1b"));
    EXPECT_STREQ(dir.cfg.szOS2Editor, "epm.exe");
    EXPECT_STREQ(dir.cfg.szDOSEditor, "ted.exe");
    EXPECT_EQ(dir.cfg.flOS2EditorFlags, 3);
    EXPECT_EQ(dir.cfg.fSaveOnExit, 0u);
    EXPECT_EQ(dir.cfg.fDayFirst, 0u);
    EXPECT_EQ(filer_inst_data.cfg.fSaveOnExit, 0);
    for (int i = 0; i < NUM_COLORS; ++i) EXPECT_EQ(colors_attr[i], kColors[i]) << i;
    EXPECT_EQ(LiveAttr(COLOR_CURSOR), 15);
}

TEST_F(DialogTest, EnterAppliesEveryChange) {
    ASSERT_TRUE(Dialog(kEditAll + "\r"));
    EXPECT_STREQ(dir.cfg.szOS2Editor, "vi");
    EXPECT_STREQ(dir.cfg.szDOSEditor, "");    // an emptied name is no name
    EXPECT_EQ(dir.cfg.flOS2EditorFlags, 0);   // one step on from the default, 3
    EXPECT_EQ(dir.cfg.fSaveOnExit, 1u);
    EXPECT_EQ(dir.cfg.fDayFirst, 1u);
    EXPECT_EQ(filer_inst_data.cfg.fSaveOnExit, 1);   // takes effect for this run's shut-down
    EXPECT_EQ(filer_inst_data.cfg.fDayFirst, 0);     // the rest only through an update of the defaults
    EXPECT_EQ(colors_attr[COLOR_CURSOR], 0x01);
    EXPECT_EQ(colors_attr[COLOR_DEFAULT], 0x10);
    EXPECT_EQ(LiveAttr(COLOR_CURSOR), 0x01);
    EXPECT_EQ(LiveAttr(COLOR_DEFAULT), 0x10);
    // The saved defaults take an absent name as empty.
    UpdateDefaults(&dir);
    EXPECT_STREQ(filer_inst_data.cfg.szDOSEditor, "");
}

TEST_F(DialogTest, ColourKeysStepTheirColourOnlyWhenBothEntersAreGiven) {
    const struct {
        const char* name;
        std::string keys;
        int color, want;
    } cases[] = {
        {"F2 three times", "f" + Ext(SC_F2) + Ext(SC_F2) + Ext(SC_F2) + "\r\r", COLOR_CURSOR, 0x03},
        {"F2 three times, ESC in the dialog", "f" + Ext(SC_F2) + Ext(SC_F2) + Ext(SC_F2) + "\r\x1b",
         COLOR_CURSOR, 15},
        {"F2 three times, ESC in the editor", "f" + Ext(SC_F2) + Ext(SC_F2) + Ext(SC_F2) + "\x1b\r",
         COLOR_CURSOR, 15},
        {"Shift+F2", "f" + Ext(SC_SHIFT_F2) + "\r\r", COLOR_CURSOR, 0x1F},
        {"Shift+F1 on black on grey", "f" + Ext(SC_SHIFT_F1) + "\r\r", COLOR_DEFAULT, 0x10},
        {"F3 and F4", "F" + Ext(SC_F3) + Ext(SC_F4) + "\r\r", COLOR_TOP_BOTTOM, 0x10},
        {"F7 four times", "f" + Ext(SC_F7) + Ext(SC_F7) + Ext(SC_F7) + Ext(SC_F7) + "\r\r", COLOR_MARKED_TEXT,
         0x0B},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::memcpy(colors_attr, kColors, sizeof kColors);
        VIDSETCOLORS(colors_attr, NUM_COLORS);
        ASSERT_TRUE(Dialog(c.keys));
        EXPECT_EQ(colors_attr[c.color], c.want);
    }
}

TEST_F(DialogTest, ColourEditorShowsItsSampleInTheWorkingColours) {
    // The keys run out inside the editor, after F2 and F4: the screen is the editor's.
    EXPECT_FALSE(Dialog("f" + Ext(SC_F2) + Ext(SC_F4)));
    EXPECT_EQ(Trimmed(21), " Press Func key to cycle foreground color, Shift+Func key for background color.");
    EXPECT_EQ(Trimmed(22), "    F1:Default     F2:Cursor      F3:Top/Bottom lines   F4:Hi-Intensity");
    EXPECT_EQ(Trimmed(23), "    F5:Found line  F6:Found text  F7:Marked text");
    EXPECT_EQ(Text(24, 80 - 21), "\x11\xC4\xD9 Accept  ESC Abort");
    EXPECT_EQ(Attr(24, 0), kTop);
    const unsigned char hi = 0x1F;   // F4 stepped the highlight colour 30 (0x1E) once
    EXPECT_EQ(Attr(22, 4), hi);
    EXPECT_EQ(Attr(24, 80 - 21), hi);
    EXPECT_EQ(Attr(0, 0), 112);   // the blank screen in colour 0
    // The sample: the cursor bar in the stepped cursor colour, found text, marked lines, prompts.
    EXPECT_EQ(Attr(6, 0), 0x01);
    EXPECT_EQ(Attr(6, 30), 112);
    EXPECT_EQ(Attr(3, 0), kTop);
    EXPECT_EQ(Attr(4, 41), 112);
    bool found = false, foundLine = false;
    for (unsigned c = 41; c < 80; ++c) {
        found |= Attr(5, c) == 12;
        foundLine |= Attr(5, c) == 71;
    }
    EXPECT_TRUE(found && foundLine);
    EXPECT_EQ(Attr(7, 41), 7);
    EXPECT_EQ(Attr(8, 41), 7);
    bool key = false;
    for (unsigned c = 0; c < 40; ++c) key |= Attr(10, c) == hi;
    EXPECT_TRUE(key);
    EXPECT_EQ(HeadlessBellCount(), 0u);
}

TEST_F(DialogTest, ColourEditorRefusesOtherKeysWithATone) {
    ASSERT_TRUE(Dialog("f" + Ext(SC_F8) + "x" + Ext(SC_UP) + "\r\r"));
    EXPECT_EQ(HeadlessBellCount(), 3u);
    for (int i = 0; i < NUM_COLORS; ++i) EXPECT_EQ(colors_attr[i], kColors[i]) << i;
}

TEST_F(DialogTest, AfterTheColourEditorTheDialogIsDrawnAgain) {
    ASSERT_TRUE(Dialog("f\x1b\x1b"));
    EXPECT_EQ(Trimmed(0), "Configuration:");
    EXPECT_EQ(Trimmed(22, 4), "Select item to change     <RETURN> to return      <ESC> to Abort");
    EXPECT_EQ(Trimmed(2, 40), "epm.exe");
    EXPECT_EQ(Trimmed(6, 40), "mm/dd/yy (12/31/95)");
}

TEST_F(DialogTest, EditorTypeCyclesThroughItsFourValues) {
    // From the default, "Same screen as YEW".
    const char* const shown[] = {"Default: new window where possible",
                                 "Full screen: new window where possible",
                                 "Window: new window where possible", "Same screen as YEW"};
    std::string keys;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        keys += "B";
        EXPECT_FALSE(Dialog(keys));
        EXPECT_EQ(Trimmed(3, 40), shown[i]);
    }
    ASSERT_TRUE(Dialog("bbbb\r"));
    EXPECT_EQ(dir.cfg.flOS2EditorFlags, 3);
    ASSERT_TRUE(Dialog("bbb\r"));
    EXPECT_EQ(dir.cfg.flOS2EditorFlags, 2);
}

TEST_F(DialogTest, OtherKeysDoNothing) {
    ASSERT_FALSE(Dialog("d"));   // something on the screen that a stray redraw would change
    std::vector<Cell> before;
    for (unsigned r = 0; r < 25; ++r)
        for (unsigned c = 0; c < 80; ++c) before.push_back(HeadlessCell(r, c));
    std::string keys = "d";
    for (char k = 'G'; k <= 'Z'; ++k) keys += k;
    for (char k = 'g'; k <= 'z'; ++k) keys += k;
    keys += "0123456789 *\\/\t\b";
    for (unsigned char scan : {SC_F1, SC_F2, SC_SHIFT_F1, SC_UP, SC_DELETE, SC_ALT_C}) keys += Ext(scan);
    EXPECT_FALSE(Dialog(keys));
    std::vector<Cell> after;
    for (unsigned r = 0; r < 25; ++r)
        for (unsigned c = 0; c < 80; ++c) after.push_back(HeadlessCell(r, c));
    EXPECT_TRUE(before == after);
    EXPECT_EQ(HeadlessBellCount(), 0u);
}

TEST(ColourCycling, StepsSkipTheOtherHalfOfTheAttribute) {
    const struct {
        int start, fore, back;
    } cases[] = {
        {15, 0x01, 0x1F},     // white on black: black on black is skipped
        {0x70, 0x71, 0x10},   // black on grey: black on black is skipped
        {0x1E, 0x1F, 0x2E}, {0x1F, 0x10, 0x2F},
        {0x21, 0x23, 0x31}, {0x67, 0x68, 0x07},   // grey on brown: grey on grey is skipped
        {0x8F, 0x80, 0x1F},   // a bright background: the foreground keeps it, the background clears it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        int colors[NUM_COLORS] = {0, 0, 0, c.start, 0, 0, 0};
        CycleForeground(3, colors);
        EXPECT_EQ(colors[3], c.fore);
        colors[3] = c.start;
        CycleBackground(3, colors);
        EXPECT_EQ(colors[3], c.back);
    }
}

TEST(ColourCycling, EveryAttributeComesBackAfterAFullRound) {
    for (int a = 0; a < 256; ++a) {
        SCOPED_TRACE(a);
        const int f = a & 0x0F, b = a >> 4;
        if (f == b) continue;   // never reached by stepping
        int colors[1] = {a};
        for (int i = 0; i < 15; ++i) {
            CycleForeground(0, colors);
            EXPECT_NE(colors[0] & 0x0F, b);
        }
        EXPECT_EQ(colors[0], a);
        colors[0] = a & 0x7F;
        if (f == (b & 7)) continue;
        const int rounds = f < 8 ? 7 : 8;
        for (int i = 0; i < rounds; ++i) {
            CycleBackground(0, colors);
            EXPECT_NE(colors[0] >> 4, f);
            EXPECT_EQ(colors[0] & 0x80, 0);
        }
        EXPECT_EQ(colors[0], a & 0x7F);
    }
}

// The whole program: ALT-c opens the dialog over the panel, and the panel comes back after it.
class DialogRunTest : public ::testing::Test {
protected:
    TempDir tmp, cfgDir;
    void SetUp() override {
        runConfigDir = cfgDir.path;
        const char* data = std::getenv("YEW_TEST_DATA");
        ASSERT_NE(data, nullptr);
        std::ifstream in(std::string(data) + "/default_yew.cfg", std::ios::binary);
        std::ofstream out(cfgDir / "yew.cfg", std::ios::binary);
        out << in.rdbuf();
        tmp.File("one.txt");
    }
    void TearDown() override { runConfigDir.clear(); }
    void Run(const std::string& keys) {
        CwdGuard cwd;
        RunYew({tmp.path}, keys);
    }
    // What the next start would load.
    FILER_INST_DATA Saved() {
        int colors[NUM_COLORS];
        std::memcpy(colors, kColors, sizeof colors);
        colors_attr = colors;
        TEXTVIEWINITIALIZE(colors);
        InitDefaults();
        ConfigUseDirectory(cfgDir.path.c_str());
        const char* msg = LoadConfig("yew");
        EXPECT_EQ(msg, nullptr);
        ConfigUseNone();
        TEXTVIEWTERMINATE();
        colors_attr = nullptr;
        return filer_inst_data;
    }
};

TEST_F(DialogRunTest, AltCOpensTheDialogAndThePanelReturns) {
    Run(Alt(SC_ALT_C) + "\x1b" + Alt(SC_ALT_Q));
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
    EXPECT_NE((Text(2) + Text(3)).find("one.txt"), std::string::npos);
}

TEST_F(DialogRunTest, SaveOnExitChosenInTheDialogWritesTheSettingsInEffect) {
    const struct {
        const char* name;
        std::string keys;
        int cols, saveOnExit;
    } cases[] = {
        {"option on", Alt(SC_ALT_C) + "d\r" + "2\x1b", 2, 1},
        {"option left off", Alt(SC_ALT_C) + "e\r" + "2\x1b", 4, 0},
        {"option on, dialog aborted", Alt(SC_ALT_C) + "d\x1b" + "2\x1b", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Run(c.keys);
        const FILER_INST_DATA saved = Saved();
        EXPECT_EQ(saved.cfg.iNumCols, c.cols);
        EXPECT_EQ(saved.cfg.fSaveOnExit, c.saveOnExit);
    }
}

}   // namespace
