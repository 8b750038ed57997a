// The mouse, as the terminal reports it (through the key script): the wheel and clicks in the
// panel, the viewer, the pick list and a question.
#include "filer/filer_harness.h"

#include <fstream>
#include <string>
#include <sys/stat.h>

using namespace filertest;

namespace {

const std::string kEsc = "\x1b";
const std::string kAltQ = Ext(SC_ALT_Q);
constexpr unsigned kMsgRow = 23;

std::string Click(int row, int col) { return KeyScriptMouse(MouseEvent::CLICK, row, col); }
std::string Double(int row, int col) { return Click(row, col) + Click(row, col); }
std::string WheelUp() { return KeyScriptMouse(MouseEvent::WHEEL_UP, 10, 10); }
std::string WheelDown() { return KeyScriptMouse(MouseEvent::WHEEL_DOWN, 10, 10); }

// The panel shows "..", alpha.txt, beta.txt, delta.txt, gamma.txt on rows 2 to 6, column 0 on.
struct Folder {
    CwdGuard guard;
    TempDir t;
    Folder() {
        std::ofstream alpha(t / "alpha.txt");
        for (int i = 1; i <= 60; ++i) alpha << "line " << i << "\n";
        for (const char* name : {"beta.txt", "delta.txt", "gamma.txt"}) t.File(name);
    }
    bool Has(const std::string& name) const {
        struct stat st;
        return stat((t / name).c_str(), &st) == 0;
    }
};

bool Shows(unsigned row, const std::string& text) { return Text(row).find(text) != std::string::npos; }

TEST(Mouse, PanelWheelAndClicks) {
    Folder f;
    const struct {
        const char* what;
        std::string keys;
        unsigned row;       // where to look
        std::string text;   // what it shows
    } cases[] = {
        {"a click puts the cursor on the entry", Click(4, 3), 0, "3 of       5"},
        {"a click in the entry's columns", Click(5, 18), 0, "4 of       5"},
        {"a click below the entries changes nothing", Click(4, 3) + Click(15, 3), 0, "3 of       5"},
        {"a notch down moves three entries", WheelDown(), 0, "4 of       5"},
        {"the wheel stops at the last entry", WheelDown() + WheelDown(), 0, "5 of       5"},
        {"a notch up comes back", WheelDown() + WheelUp(), 0, "1 of       5"},
        {"a double click is Enter", Double(3, 3), 1, "line 1"},
        {"a click on the path is p", Click(0, 40), kMsgRow, "New path:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunYew({f.t.path}, c.keys, 80, 25, true);
        EXPECT_TRUE(Shows(c.row, c.text)) << "row " << c.row << ": " << Text(c.row);
    }
}

TEST(Mouse, ViewerWheelScrollsThreeLines) {
    Folder f;
    const std::string view = Ext(SC_DOWN) + "\r";
    const struct {
        std::string keys;
        const char* top;   // the first text row
    } cases[] = {
        {WheelDown(), "line 4"},
        {WheelDown() + WheelDown(), "line 7"},
        {WheelDown() + WheelDown() + WheelUp(), "line 4"},
        {WheelUp(), "line 1"},
        {Click(5, 5), "line 1"},   // a click does nothing in the view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        RunYew({f.t.path}, view + c.keys, 80, 25, true);
        EXPECT_EQ(Trimmed(1), c.top);
    }
}

// Two texts in the file specification's history, the list opened with Up: "*.txt" on row 21,
// "*" (the newest, under the bar) on row 22, the box's interior from column 13.
TEST(Mouse, PickListTakesClicksAndTheWheel) {
    Folder f;
    const std::string list = "f*.txt\rf*\rf" + Ext(SC_UP);
    const struct {
        const char* what;
        std::string keys;
        const char* field;   // the prompt's text afterwards
    } cases[] = {
        {"a click moves the bar, Enter picks", Click(21, 14) + "\r", "[*.txt"},
        {"a double click picks", Double(21, 14), "[*.txt"},
        {"a click outside the list is nothing", Click(5, 60) + "\r", "[*  "},
        {"the wheel moves the bar", WheelUp() + "\r", "[*.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunYew({f.t.path}, list + c.keys, 80, 25, true);
        EXPECT_TRUE(Shows(kMsgRow, c.field)) << Text(kMsgRow);
    }
}

TEST(Mouse, AClickOnYesOrNoAnswersAQuestion) {
    Folder f;
    const std::string ask = Ext(SC_DOWN) + Ext(SC_DOWN) + "d";   // delete beta.txt?
    RunYew({f.t.path}, ask, 80, 25, true);
    const std::size_t yn = Text(kMsgRow).find("(y/n)");
    ASSERT_NE(yn, std::string::npos) << Text(kMsgRow);
    const int y = int(yn) + 1, n = int(yn) + 3;
    RunYew({f.t.path}, ask + Click(kMsgRow, n) + Click(kMsgRow, 1) + kAltQ);   // elsewhere: no answer
    EXPECT_TRUE(f.Has("beta.txt"));
    RunYew({f.t.path}, ask + Click(kMsgRow - 1, y) + Click(kMsgRow, y) + kAltQ);
    EXPECT_FALSE(f.Has("beta.txt"));
}

// A click on an item's row of the configuration dialog chooses it as its letter does: the date
// format (item E, row 6) turns to its other value.
TEST(Mouse, AClickChoosesADialogItem) {
    Folder f;
    const std::string dialog = Ext(SC_ALT_C);
    RunYew({f.t.path}, dialog, 80, 25, true);
    const std::string before = Trimmed(6);
    RunYew({f.t.path}, dialog + "e", 80, 25, true);
    const std::string byKey = Trimmed(6);
    ASSERT_NE(byKey, before);
    RunYew({f.t.path}, dialog + Click(6, 10), 80, 25, true);
    EXPECT_EQ(Trimmed(6), byKey);
    RunYew({f.t.path}, dialog + Click(20, 10), 80, 25, true);   // no item there
    EXPECT_EQ(Trimmed(6), before);
}

}   // namespace
