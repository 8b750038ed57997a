// The prompts of the panel: "New path:" with its history, "New filespec:" with comma lists,
// and inverting the specifications with its three messages.
#include "filer/filer_harness.h"

#include <string>
#include <unistd.h>

#include "common/hist.h"

using namespace filertest;

namespace {

// The script ends with this key so the run finishes with the panel shown and can be read.
const std::string kAltQ = Ext(SC_ALT_Q);
const std::string kUp = Ext(SC_UP);

// Fixture with two folders and four files. With "..", a panel on it lists seven entries, which is
// the count the empty-spec test expects.
struct Tree {
    CwdGuard guard;
    TempDir t;
    Tree() {
        t.Dir("alpha");
        t.Dir("beta");
        t.File("main.c");
        t.File("util.h");
        t.File("notes.txt");
        t.File("Makefile");
    }
};

// The newest remembered text sits at next - 1. When next is 0, nothing has been remembered yet and
// the result is "".
std::string Newest(const HIST* h) { return h->next ? h->entries[h->next - 1] : ""; }

TEST(PromptPath, TypedPathIsEnteredAndRemembered) {
    Tree tr;
    // "p" opens the path prompt. The typed absolute path is accepted with Enter, and row 0 then
    // shows the new folder followed by its spec "*".
    RunYew({tr.t.path}, "p" + tr.t / "alpha" + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/alpha/*");
    EXPECT_EQ(Newest(filer_inst_data.hists.hstPaths), tr.t / "alpha");
    // The backslash key opens the same prompt.
    RunYew({tr.t.path}, "\\" + tr.t / "beta" + "\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/beta/*");
}

TEST(PromptPath, PromptLayoutAndEmptyOrEscChangeNothing) {
    Tree tr;
    // The last argument leaves the run waiting inside the prompt, so row 23 shows the prompt and
    // row 24 has been cleared for it.
    RunYew({tr.t.path}, "p", 80, 25, true);
    EXPECT_EQ(Text(23, 0, 10), "New path:[");
    EXPECT_EQ(Trimmed(24), "");
    // Down moves the cursor to entry 2 first, so the test can tell whether an empty Enter or an
    // Esc disturbs it.
    RunYew({tr.t.path}, Ext(SC_DOWN) + "p\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*");
    EXPECT_EQ(Text(0, 7, 7), "      2") << "the cursor stays";
    EXPECT_EQ(Text(24, 15, 6), "Avail:") << "the bottom lines are back";
    RunYew({tr.t.path}, Ext(SC_DOWN) + "pxyz\x1b" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*");
    EXPECT_EQ(Text(0, 7, 7), "      2");
}

TEST(PromptPath, UpRecallsAnEarlierPathFromThePickList) {
    Tree tr;
    // Two presses of Up in the prompt reach alpha, the older of the two remembered paths. The two
    // Enters take it and then accept it.
    const std::string keys =
        "p" + tr.t / "alpha" + "\r" + "p" + tr.t / "beta" + "\r" + "p" + kUp + kUp + "\r\r" + kAltQ;
    RunYew({tr.t.path}, keys);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/alpha/*");
}

// A path that cannot be entered is refused with the system's reason; the panel stays.
TEST(PromptPath, PathThatCannotBeEnteredIsRefusedWithTheReason) {
    Tree tr;
    const struct {
        std::string path, reason;
    } cases[] = {
        {tr.t / "alpha/missing", "No such file or directory"},
        {"/nonexistent/deeper", "No such file or directory"},
        {"main.c", "Not a directory"},
    };
    for (const auto& c : cases) {
        RunYew({tr.t.path}, Ext(SC_DOWN) + "p" + c.path + "\r", 80, 25, true);   // the error waits
        // rfind at position 0 checks only that the error line starts with the message; the rest of
        // row 24 is not compared.
        EXPECT_EQ(Text(24).rfind("Error: " + c.path + ": " + c.reason + " ", 0), 0u) << Text(24);
        // The second Enter dismisses the error, so the panel is read afterwards.
        RunYew({tr.t.path}, Ext(SC_DOWN) + "p" + c.path + "\r\r" + kAltQ);
        EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*") << c.path;
        EXPECT_EQ(Text(0, 7, 7), "      2") << c.path << ": the cursor stays";
    }
}

// Tab completes folder names; a second Tab lists them; "~" is the home folder.
TEST(PromptPath, TabCompletesFoldersAndTildeIsHome) {
    Tree tr;
    tr.t.Dir("alpha/inner");
    // HOME points at alpha, so "~" alone enters alpha and "~/in" completes to alpha/inner.
    EnvGuard home("HOME", (tr.t / "alpha").c_str());
    const struct {
        const char* what;
        std::string keys;
        std::string shown;
    } cases[] = {
        {"one folder", "al\t\r", tr.t.path + "/alpha/*"},
        {"folders only: m is not main.c", "m\t\x1b", tr.t.path + "/*"},
        {"the second Tab lists the folders", "\t\t" + Ext(SC_DOWN) + "\r\r", tr.t.path + "/beta/*"},
        {"~ alone", "~\r", tr.t.path + "/alpha/*"},
        {"~/ and a completed name", "~/in\t\r", tr.t.path + "/alpha/inner/*"},
    };
    for (const auto& c : cases) {
        RunYew({tr.t.path}, "p" + c.keys + kAltQ);
        EXPECT_EQ(Trimmed(0, 28), c.shown) << c.what;
    }
}

// The copy's destination takes "~" and completes folders; its name field and the find prompt's
// list complete names.
TEST(PromptCompletion, CopyDestinationAndFindSpecifications) {
    Tree tr;
    EnvGuard home("HOME", (tr.t / "beta").c_str());
    // The first Enter accepts the offered name and "~" is the destination. The copy should land in
    // beta.
    RunYew({tr.t.path}, "Mc\r~\r" + kAltQ);   // M: the cursor to main.c
    EXPECT_EQ(access((tr.t / "beta/main.c").c_str(), F_OK), 0) << "copied into ~";
    RunYew({tr.t.path}, "Mcmy\r~/../al\t\r" + kAltQ);
    EXPECT_EQ(access((tr.t / "alpha/my").c_str(), F_OK), 0) << "copied into ~/../alpha/";
    // "no" plus Tab completes the name to notes.txt. Accepting the destination then asks before
    // overwriting that existing file.
    RunYew({tr.t.path}, "Mcno\t\r\r", 80, 25, true);   // the overwrite question waits
    EXPECT_NE(Text(23).find("Overwrite"), std::string::npos) << Text(23);
    EXPECT_NE(Text(23).find("notes.txt"), std::string::npos) << Text(23);
    // "/" opens the find prompt. Tab completes only the last item of the comma list, turning "ma"
    // into main.c after "*.h,".
    RunYew({tr.t.path}, "/*.h,ma\t\r\r" + kAltQ);
    EXPECT_EQ(Newest(filer_inst_data.hists.hstFileSpec), "*.h,main.c");
}

TEST(PromptFileSpec, CommaListFiltersAndIsRemembered) {
    Tree tr;
    // Empty items between commas are dropped from the shown spec, but the history keeps the text
    // exactly as typed. "*.H" still matches util.h, so the count of 5 includes it.
    RunYew({tr.t.path}, "f,*.c,,*.H,\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*.c,*.H");
    EXPECT_EQ(Text(0, 18, 7), "      5") << ".., alpha, beta, main.c, util.h";
    EXPECT_EQ(Newest(filer_inst_data.hists.hstFileSpec), ",*.c,,*.H,");
    RunYew({tr.t.path}, "f", 80, 25, true);
    EXPECT_EQ(Text(23, 0, 14), "New filespec:[");
    EXPECT_EQ(Trimmed(24), " Seperate multiple file specs with commas (ex. *.c,*.h,*.rc)");
}

TEST(PromptFileSpec, EscKeepsAndEmptyClearsTheSpecifications) {
    Tree tr;
    RunYew({tr.t.path + "/*.c"}, "fxx\x1b" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*.c");
    // "i" inverts the starting "*.c" before the empty filespec clears it, so the result also shows
    // that clearing drops the inversion.
    RunYew({tr.t.path + "/*.c"}, "i"
                                 "f\r" +
                                     kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*") << "empty text: all files, not inverted";
    EXPECT_EQ(Text(0, 18, 7), "      7");
}

TEST(PromptFileSpec, SlashesAreRefused) {
    Tree tr;
    // The slash is refused with a bell and not inserted, so the accepted text is "*.c".
    RunYew({tr.t.path}, "f*/.c\r" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*.c");
    EXPECT_GE(HeadlessBellCount(), 1u);
}

TEST(InvertSpecs, ThreeMessagesAndTheInvertedList) {
    Tree tr;
    RunYew({tr.t.path}, "f*.c,*.h\ri" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/<INVERTED>*.c,*.h");
    EXPECT_EQ(Trimmed(23, 0, 40), "File specs inverted");
    // Inverting hides only matching files: the folders and ".." still appear in the count.
    EXPECT_EQ(Text(0, 18, 7), "      5") << ".., alpha, beta, notes.txt, Makefile";
    RunYew({tr.t.path}, "f*.c,*.h\rii" + kAltQ);
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*.c,*.h");
    EXPECT_EQ(Trimmed(23, 0, 40), "File specs normal");
    // With no path argument the run starts in the working directory with no specs, so "i" has
    // nothing to invert.
    ASSERT_EQ(chdir(tr.t.path.c_str()), 0);
    RunYew({}, "i" + kAltQ);
    EXPECT_EQ(Trimmed(23, 0, 40), "No file specs to invert");
    EXPECT_EQ(Trimmed(0, 28), tr.t.path + "/*");
}

}   // namespace
