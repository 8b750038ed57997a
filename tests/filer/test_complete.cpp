// Tab completion of names and paths against a small folder, and the home folders of "~".
#include <gtest/gtest.h>

#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "filer/complete.h"
#include "filer/filer_harness.h"

using namespace filertest;

namespace {

// alpha/ apple.txt beta.c beta.h docs/{readme.md,rules.md} .hidden linked -> alpha; current while
// it lives.
struct CompleteTree {
    // Declared before t, so it saves the working directory before the constructor moves into the
    // tree and, being destroyed after t, puts it back only once the tree has been removed.
    CwdGuard guard;
    TempDir t;
    CompleteTree() {
        t.Dir("alpha");
        t.Dir("docs");
        for (const char* f : {"apple.txt", "beta.c", "beta.h", "docs/readme.md", "docs/rules.md", ".hidden"})
            t.File(f);
        // The relative target "alpha" is resolved from the link's own folder, so the link points
        // at the folder in the tree; the folders-only case expects it listed as "linked/".
        EXPECT_EQ(symlink("alpha", (t / "linked").c_str()), 0);
        // Moves into the tree last, so relative texts such as "app" are completed against its
        // entries.
        EXPECT_EQ(chdir(t.path.c_str()), 0);
    }
};

// Found through the process's uid rather than HOME, which these tests overwrite, so the "~user"
// cases name the account actually running them.
std::string UserName() {
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}
std::string UserHome() {
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_dir : "";
}

TEST(Complete, NamesAndPathsFromTheFolder) {
    CompleteTree tr;
    // Points "~" at the tree, so "~" and "~/al" resolve inside it; the guard restores the earlier
    // value when the test ends.
    EnvGuard home("HOME", tr.t.path.c_str());
    const int P = COMPLETE_PATH, D = COMPLETE_DIRS, L = COMPLETE_LIST;
    const std::string abs = tr.t.path;
    const struct {
        const char* what;
        std::string text;
        int cursor;   // -1: at the end
        int flags;
        std::string result;
        int resultCursor;   // -1: at the end
        std::vector<std::string> choices;
    } cases[] = {
        {"one match, a file", "app", -1, 0, "apple.txt", -1, {}},
        {"one match, a folder in a path", "al", -1, P, "alpha/", -1, {}},
        {"a folder in a name field has no slash", "al", -1, 0, "alpha", -1, {}},
        {"several: the start they share", "bet", -1, 0, "beta.", -1, {"beta.c", "beta.h"}},
        {"several, nothing more certain", "beta.", -1, 0, "beta.", -1, {"beta.c", "beta.h"}},
        {"none", "zz", -1, P, "zz", -1, {}},
        {"inside a folder", "docs/rea", -1, P, "docs/readme.md", -1, {}},
        {"inside a folder, several", "docs/r", -1, P, "docs/r", -1, {"readme.md", "rules.md"}},
        {"an absolute path", abs + "/al", -1, P, abs + "/alpha/", -1, {}},
        {"folders only, a link to one among them", "", -1, P | D, "", -1, {"alpha/", "docs/", "linked/"}},
        {"hidden names need a dot", ".h", -1, 0, ".hidden", -1, {}},
        {"the last item of a list", "*.c,bet", -1, L, "*.c,beta.", -1, {"beta.c", "beta.h"}},
        {"the item before the cursor, the rest kept", "*.c,app,x", 7, L, "*.c,apple.txt,x", 13, {}},
        {"~ is the home folder", "~", -1, P, abs + "/", -1, {}},
        {"~/ then a name", "~/al", -1, P, abs + "/alpha/", -1, {}},
        {"~user", "~" + UserName(), -1, P, UserHome() + "/", -1, {}},
        {"an unknown user completes to nothing", "~no-such-user-here", -1, P, "~no-such-user-here", -1, {}},
        {"~ in a name field is a name", "~/al", -1, 0, "~/al", -1, {}},
    };
    for (const auto& c : cases) {
        // A cursor of -1 stands for the end of the text; "app" gives 3.
        const int cursor = c.cursor < 0 ? int(c.text.size()) : c.cursor;
        const LineCompletion got = CompleteName(c.text, cursor, c.flags);
        EXPECT_EQ(got.text, c.result) << c.what;
        // For the list case, cursor 7 sits after "app" in "*.c,app,x"; the expected 13 is "*.c,"
        // (4) plus "apple.txt" (9), the rest of the field kept after it.
        EXPECT_EQ(got.cursor, c.resultCursor < 0 ? int(c.result.size()) : c.resultCursor) << c.what;
        std::vector<std::string> names;
        // Only the names are compared here; a choice's own text and cursor are checked after the
        // loop.
        for (const LineChoice& choice : got.choices) names.push_back(choice.name);
        EXPECT_EQ(names, c.choices) << c.what;
    }
    // A choice gives the whole text, the rest of the field kept.
    const LineCompletion two = CompleteName("docs/r,x", 6, P | L);
    // The second choice is rules.md, so the field becomes "docs/rules.md,x" with the cursor after
    // the 13 characters of "docs/rules.md".
    ASSERT_EQ(two.choices.size(), 2u);
    EXPECT_EQ(two.choices[1].text, "docs/rules.md,x");
    EXPECT_EQ(two.choices[1].cursor, 13);
}

TEST(Complete, HomeExpandsOnlyAtThePathStart) {
    EnvGuard home("HOME", "/home/someone");
    // When the account's home is "/", the expected text is "/a" rather than "//a".
    const struct {
        std::string path, expanded;
    } cases[] = {
        {"~", "/home/someone"},
        {"~/src/x", "/home/someone/src/x"},
        {"~" + UserName() + "/a", UserHome() + (UserHome() == "/" ? "a" : "/a")},
        {"~no-such-user-here/a", "~no-such-user-here/a"},
        {"a/~", "a/~"},
        {"x~", "x~"},
        {"", ""},
    };
    // The "a/~" and "x~" cases stay unchanged, since a tilde expands only at the start of the
    // path.
    for (const auto& c : cases) EXPECT_EQ(ExpandHome(c.path), c.expanded) << c.path;
}

}   // namespace
