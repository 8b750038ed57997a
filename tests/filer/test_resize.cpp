// Resizing the screen while the program runs: the panel and the viewer lay themselves out again
// as a start at the new size does, keeping the cursor's entry, the view's top line and the modes;
// a prompt, question, list or help open at that moment is drawn again over the new layout.
#include "filer/filer_harness.h"

#include <string>
#include <vector>

using namespace filertest;

namespace {

const std::string kEsc = "\x1b";
const std::string kAltQ = Ext(SC_ALT_Q);
const std::string kDown = Ext(SC_DOWN);

std::string Times(int n, const std::string& key) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}

struct Size {
    unsigned cols, rows;
};

// The screen, row by row: characters, then attributes in hex; on the last row only what comes
// before the free space, which other work on the machine may change between two runs.
std::vector<std::string> Snapshot() {
    std::vector<std::string> rows;
    const unsigned W = VIDGETWIDTH(), H = VIDGETHEIGHT();
    rows.push_back(std::to_string(W) + "x" + std::to_string(H));
    for (unsigned r = 0; r < H; ++r) {
        const unsigned end = r + 1 == H ? 15 : W;
        std::string text, attrs;
        for (unsigned c = 0; c < end; ++c) {
            Cell cell = HeadlessCell(r, c);
            text += char(CellChar(cell));
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", CellAttr(cell));
            attrs += hex;
        }
        rows.push_back(std::to_string(r) + ": " + text + " | " + attrs);
    }
    return rows;
}

// Reports the first row where two screens differ.
void ExpectSameScreen(const std::vector<std::string>& got, const std::vector<std::string>& want) {
    ASSERT_EQ(got.size(), want.size()) << got[0] << " against " << want[0];
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            ADD_FAILURE() << "first difference:\n  " << got[i] << "\n  " << want[i];
            return;
        }
}

struct Listing {
    CwdGuard guard;
    TempDir t;
    Listing() {
        for (int i = 1; i <= 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "file%03d.txt", i);
            t.File(name);
        }
        std::string text, longText;
        for (int i = 1; i <= 3000; ++i) text += "numbered line " + std::to_string(i) + "\n";
        for (int i = 1; i <= 40; ++i) longText += std::string(150, char('a' + i % 26)) + "\n";
        Write("file001.txt", text);
        Write("file002.txt", longText);
    }
    void Write(const std::string& name, const std::string& bytes) const {
        FILE* f = std::fopen((t / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
};

// The screen after keys at `from` and a resize to `to`, against a start at `to` with the same keys.
void ExpectSameAsFreshStart(const Listing& l, const std::string& keys, Size from, Size to, bool ends) {
    const std::string end = ends ? kAltQ : "";
    RunYew({l.t.path}, keys + KeyScriptResize(to.cols, to.rows) + end, from.cols, from.rows, !ends);
    const auto resized = Snapshot();
    RunYew({l.t.path}, keys + end, to.cols, to.rows, !ends);
    ExpectSameScreen(resized, Snapshot());
}

const Size kSmall{80, 25}, kLarge{132, 43};

TEST(Resize, PanelAndViewerMatchAFreshStartGrowingAndShrinking) {
    Listing l;
    const struct {
        const char* what;
        std::string keys;
        bool ends;   // ALT-q leaves the panel shown; a view is read where the script runs out
    } cases[] = {
        {"panel, cursor moved", Times(7, kDown), true},
        {"panel, cursor deep in the list", Times(120, kDown), true},
        {"panel, information pane", Times(3, kDown) + "x", true},
        {"panel, AutoView", kDown + Ext(SC_F7), true},
        {"panel, two columns", std::string("2") + Times(4, kDown), true},
        {"text view, top line moved", kDown + "\r" + Times(5, kDown), false},
        {"text view, line numbers", kDown + "\r" + "l" + Times(5, kDown), false},
        {"hex view", kDown + "\rh" + Times(5, kDown), false},
        {"dump view", kDown + "\rd" + Times(5, kDown), false},
        {"wrapped view", Times(2, kDown) + "\rw", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            SCOPED_TRACE("grow");
            ExpectSameAsFreshStart(l, c.keys, kSmall, kLarge, c.ends);
        }
        {
            SCOPED_TRACE("shrink");
            ExpectSameAsFreshStart(l, c.keys, kLarge, kSmall, c.ends);
        }
    }
}

TEST(Resize, ViewKeepsItsTopLineAndModesAfterAResize) {
    Listing l;
    RunYew({l.t.path}, kDown + "\rl" + Times(9, kDown) + KeyScriptResize(132, 43), 80, 25, true);
    EXPECT_EQ(VIDGETWIDTH(), 132u);
    EXPECT_EQ(Trimmed(1), "  9:numbered line 10");   // the line numbers' gutter stays on
    EXPECT_EQ(Trimmed(41), " 49:numbered line 50");
}

// An element open during a resize is drawn again at once over the new layout, keeping its text,
// cursor and choices: the screen is the one the same keys give at the new size from the start,
// and the keys after the resize act on it there.
struct OpenElement {
    const char* what;
    std::string before, after;   // keys before and after the resize
};

void ExpectDrawnAgain(const std::vector<OpenElement>& cases) {
    Listing l;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [from, to] : {std::pair{kSmall, kLarge}, std::pair{kLarge, kSmall}}) {
            SCOPED_TRACE(std::to_string(to.cols) + "x" + std::to_string(to.rows));
            RunYew({l.t.path}, c.before + KeyScriptResize(to.cols, to.rows) + c.after, from.cols, from.rows,
                   true);
            const auto resized = Snapshot();
            unsigned row = 0, col = 0;
            HeadlessCursorPos(&row, &col);
            std::remove((l.t / "copy.txt").c_str());
            RunYew({l.t.path}, c.before + c.after, to.cols, to.rows, true);
            std::remove((l.t / "copy.txt").c_str());
            ExpectSameScreen(resized, Snapshot());
            unsigned wantRow = 0, wantCol = 0;
            HeadlessCursorPos(&wantRow, &wantCol);
            EXPECT_EQ(row, wantRow);
            EXPECT_EQ(col, wantCol);
        }
    }
}

const std::string kLeft = Ext(SC_LEFT), kUp = Ext(SC_UP);

TEST(Resize, PromptsQuestionsAndErrorLinesOfThePanelAreDrawnAgain) {
    ExpectDrawnAgain({
        {"path prompt, text and cursor", "pab", "cd" + kLeft + kLeft},
        {"path prompt, accepted after", "p.", "\r"},
        {"question", kDown + "d", ""},
        {"question, answered after", kDown + "d", "n"},
        {"error line", "r", ""},
        {"error line, closed after", "r", kEsc},
        {"copy, its second prompt", kDown + "c", "copy.txt\r"},
        {"copy under way", kDown + "ccopy.txt\r\r", ""},
    });
}

TEST(Resize, PickListAndHelpAreDrawnAgain) {
    ExpectDrawnAgain({
        {"pick list", "f*.txt\rf*\rf" + kUp, ""},
        {"pick list, bar moved after", "f*.txt\rf*\rf" + kUp, kUp},
        {"pick list, picked after", "f*.txt\rf*\rf" + kUp, kUp + "\r"},
        {"panel help", Ext(SC_F1), ""},
        {"view help", kDown + "\r" + Ext(SC_F1), ""},
        {"search prompt in the view", kDown + "\rsline 2", "99"},
        {"search found after", kDown + "\rsline 2", "99\r"},
    });
}

TEST(Resize, DialogsAreDrawnAgain) {
    ExpectDrawnAgain({
        {"configuration dialog", Ext(SC_ALT_C), ""},
        {"configuration dialog, an item changed after", Ext(SC_ALT_C), "bd"},
        {"editor name in the dialog", Ext(SC_ALT_C) + "a", "vi\r"},
        {"colour editor", Ext(SC_ALT_C) + "f", Ext(SC_F2)},
    });
}

TEST(Resize, BelowTheLeastSizeTheLayoutStaysUntilItIsLargeEnough) {
    Listing l;
    RunYew({l.t.path}, kDown + KeyScriptResize(60, 20) + kDown + KeyScriptResize(79, 30) + kDown + kAltQ, 80,
           25);
    const auto small = Snapshot();
    RunYew({l.t.path}, Times(3, kDown) + kAltQ, 80, 25);
    ExpectSameScreen(small, Snapshot());
    // Large enough again at another size: laid out for it.
    RunYew({l.t.path}, kDown + KeyScriptResize(60, 20) + kDown + KeyScriptResize(90, 30) + kAltQ, 80, 25);
    const auto grown = Snapshot();
    RunYew({l.t.path}, Times(2, kDown) + kAltQ, 90, 30);
    ExpectSameScreen(grown, Snapshot());
}

}   // namespace
