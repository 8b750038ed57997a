// Failed preconditions end the program with the quoted expression, the module cons32 and the line.
#include <functional>
#include <string>

#include "cons32/screen_fixture.h"
#include "cons32/yassert.h"

namespace {

// "Assertion failed: <text>, file cons32, line <n>" as a regular expression.
std::string Report(const std::string& text, const char* module = "cons32") {
    std::string re = "Assertion failed: ";
    for (char c : text) {
        // Each regular-expression metacharacter in the quoted text gets a backslash, so "x+w <
        // VidWidth" matches a literal plus, and "(type == CUR_NORMAL) || (type == CUR_LARGE)"
        // matches its parentheses and bars instead of forming groups and alternatives.
        if (std::string("()|*+?.[]{}^$\\").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    // The line number is left open as [0-9]+, so the tests pin only the quoted expression and the
    // module, not where the check sits.
    return re + ", file " + module + ", line [0-9]+";
}

// One expected failure: the exact text the report must quote and a call that should trip it.
struct DeathCase {
    const char* text;
    std::function<void()> call;
};

class Asserts : public Screen {
protected:
    void SetUp() override {
        // The threadsafe style runs the test again in a freshly started copy of the test binary,
        // so the child goes through SetUp itself and each case meets a newly started session.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Screen::SetUp();
    }
};

// The out-of-range values (row 25, column 80) are one past the headless 80 by 25 screen that these
// cases expect.
TEST_F(Asserts, PreconditionsOfAStartedSession) {
    const DeathCase cases[] = {
        {"VidStarted == 0", [] { VIDSTART(0); }},
        {"row < VidHeight", [] { VIDWRITESTRING("x", 25, 0, 0); }},
        {"col < VidWidth", [] { VIDWRITESTRING("x", 0, 80, 0); }},
        {"col < VidWidth", [] { VIDWRITECSTRING("x", 0, unsigned(-1), 0, 1); }},
        {"col <= eol", [] { VIDWRITESTRINGEOL("x", 0, 5, 0, 4); }},
        {"col <= eol", [] { VIDWRITECSTRINGEOL("x", 0, 5, 0, 1, 4); }},
        {"rightcol < VidWidth", [] { VIDWRITESTRINGEOL("", 0, 70, 0, 85); }},
        {"leftcol <= rightcol", [] { VIDCLEAREOL(0, 5, 4, 0); }},
        {"rightcol < VidWidth", [] { VIDCLEAREOL(0, 5, 80, 0); }},
        {"iColorNum >= 0", [] { VIDSETCOLOR(1, -1); }},
        {"iColorNum < iNumColorsAttr", [] { VIDSETCOLOR(1, 7); }},
        {"iColorNum < iNumColorsAttr",
         [] {
             // Index 5 passes with the full table, since only 7 fails above, but not after a table
             // of three, so the bound follows the count last given to VIDSETCOLORS.
             VIDSETCOLORS(kDefaultColors, 3);
             VIDSETCOLOR(1, 5);
         }},
        {"x > 0",
         [] {
             // Position 0 is refused: x and y of a saved section must be at least 1.
             VidSection s;
             VIDSAVESCREENSECTION(&s, 0, 1, 3, 3);
         }},
        {"y > 0",
         [] {
             VidSection s;
             VIDSAVESCREENSECTION(&s, 1, 0, 3, 3);
         }},
        {"w > 0",
         [] {
             VidSection s;
             VIDSAVESCREENSECTION(&s, 1, 1, 0, 3);
         }},
        {"h > 0",
         [] {
             VidSection s;
             VIDSAVESCREENSECTION(&s, 1, 1, 3, 0);
         }},
        {"w > 0", [] { VIDDRAWFILLEDBOX(1, 1, 2, 3, 7, 7, BOX_SINGLE); }},
        {"h > 0", [] { VIDDRAWFILLEDBOX(1, 1, 3, 2, 7, 7, BOX_SINGLE); }},
        {"x > 0", [] { VIDDRAWFILLEDBOX(0, 1, 3, 3, 7, 7, BOX_SINGLE); }},
        {"y > 0", [] { VIDDRAWFILLEDBOX(1, 0, 3, 3, 7, 7, BOX_SINGLE); }},
        {"x+w < VidWidth", [] { VIDDRAWFILLEDBOX(1, 1, 80, 3, 7, 7, BOX_SINGLE); }},
        {"y+h < VidHeight", [] { VIDDRAWFILLEDBOX(1, 1, 3, 25, 7, 7, BOX_SINGLE); }},
        {"(box_type == BOX_SINGLE) || (box_type == BOX_DOUBLE)",
         [] { VIDDRAWFILLEDBOX(1, 1, 3, 3, 7, 7, 12); }},
        {"top < VidHeight", [] { VIDSCROLLUP(25, 0, 24, 79, 1, 7); }},
        {"left < VidWidth", [] { VIDSCROLLUP(0, 80, 24, 79, 1, 7); }},
        {"bot < VidHeight", [] { VIDSCROLLDOWN(0, 0, 25, 79, 1, 7); }},
        {"right < VidWidth", [] { VIDSCROLLDOWN(0, 0, 24, 80, 1, 7); }},
        {"(type == CUR_NORMAL) || (type == CUR_LARGE)", [] { VIDCURSORON(3); }},
    };
    // Every EXPECT_DEATH runs in its own child process, so a case's changes, such as the
    // three-entry colour table, never reach the next case; the streamed text names the case that
    // failed.
    for (const DeathCase& c : cases) EXPECT_DEATH(c.call(), Report(c.text)) << c.text;
}

TEST_F(Asserts, PreconditionsThatNeedASession) {
    // With the session finished, every call below meets the started check; TearDown then skips
    // VIDFINISH because VIDISSTARTED reports no session.
    VIDFINISH(0);
    const DeathCase cases[] = {
        {"VidStarted == 1", [] { VIDFINISH(0); }},
        {"VidStarted == 1", [] { VIDWRITESTRING("x", 0, 0, 0); }},
        {"VidStarted == 1", [] { VIDCLEARSCREEN(0); }},
        {"VidStarted == 1",
         [] {
             VidScreen s;
             VIDRESTORESCREEN(&s);
         }},
        {"VidStarted == 1",
         [] {
             VidSection s;
             VIDSAVESCREENSECTION(&s, 1, 1, 3, 3);
         }},
        {"VidStarted == 1", [] { VIDDRAWFILLEDBOX(1, 1, 3, 3, 7, 7, BOX_SINGLE); }},
        {"VidStarted == 1", [] { VIDSCROLLUP(0, 0, 1, 1, 1, 7); }},
        {"VidStarted == 1", [] { VIDCURSOROFF(); }},
        {"(save_screen == 0) || (save_screen == 1)", [] { VIDSTART(2); }},
    };
    // The last case shows that VIDSTART checks its argument range even when no session is open.
    for (const DeathCase& c : cases) EXPECT_DEATH(c.call(), Report(c.text)) << c.text;
}

// A fresh process: no colour table and no session have ever existed.
TEST(AssertsFresh, PreconditionsBeforeAnything) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the back-end is chosen: no VIDSTART and no VIDSETCOLORS before the checks.
    VidUseBackend(VidHeadlessBackend());
    // Saving the whole screen before any session has run fails on the zero video length.
    EXPECT_DEATH(
        {
            VidScreen s;
            VIDSAVESCREEN(&s);
        },
        Report("VideoLen != 0"));
    EXPECT_DEATH(VIDCSTRINGLEN("x"), Report("iColorsAttr != NULL"));
    EXPECT_DEATH(VIDSETCOLOR(1, 0), Report("iColorsAttr != NULL"));
    // Starting a session does not supply colours: writes and line clears still need VIDSETCOLORS
    // first.
    EXPECT_DEATH(
        {
            VIDSTART(0);
            VIDWRITESTRING("x", 0, 0, 0);
        },
        Report("iColorsAttr != NULL"));
    EXPECT_DEATH(
        {
            VIDSTART(0);
            VIDCLEARLINE(0, 0);
        },
        Report("iColorsAttr != NULL"));
}

TEST(AssertsFresh, ModuleIsTheCallersSourceFileName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int n = 0;
    // A check written in this file reports the file name without directory or extension as its
    // module.
    EXPECT_DEATH(YASSERT(n == 1), Report("n == 1", "test_asserts"));
    // YASSERT_TEXT quotes the given text, not the condition: n > 5 fails, but the report reads "n
    // > 0".
    EXPECT_DEATH(YASSERT_TEXT(n > 5, "n > 0"), Report("n > 0", "test_asserts"));
}

// A file split off a module reports the module: number formats and the other common services
// are "helper", the viewer's command files "lister", the hex layout "writefcn", and so on.
TEST(AssertsFresh, FilesReportTheModuleTheyBelongTo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* file;
        const char* module;
    } cases[] = {
        {"../src/common/numfmt.cpp", "helper"},    {"src/common/lineinput.cpp", "helper"},
        {"src/lister/viewloop.cpp", "lister"},     {"src/lister/hexfcn.cpp", "writefcn"},
        {"src/filer/fileman_copy.cpp", "fileman"}, {"src/filer/filerkeys.cpp", "filer"},
        {"src/cons32/cellscreen.cpp", "cons32"},   {"src/filer/scr.cpp", "scr"},
        {"src/common/messages.cpp", "messages"},   {"numfmtx.cpp", "numfmtx"},
    };
    for (const auto& c : cases)
        EXPECT_DEATH(YAssertFailed("x > 0", c.file, 12), Report("x > 0", c.module)) << c.file;
}

}   // namespace
