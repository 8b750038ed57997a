// Unix details in the information pane (mode, owner, group, a link's target and whether it
// exists) and the reasons added to the viewer's errors.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filer/scr.h"
#include "filer/viewcalls.h"
#include "filer_harness.h"
#include "lister/textview.h"

using namespace filertest;

namespace {

// Each mode is a file-type bit plus permissions: one type letter, then three rwx triplets. Setuid,
// setgid and sticky show as s or t over a set execute bit and as S or T over a clear one, so 01770
// ends in "T". Mode 0 shows "?".
TEST(UnixInfo, ModeText) {
    const std::pair<unsigned, const char*> cases[] = {
        {S_IFREG | 0644, "-rw-r--r--"},
        {S_IFDIR | 01777, "drwxrwxrwt"},
        {S_IFDIR | 01770, "drwxrwx--T"},
        {S_IFREG | 04755, "-rwsr-xr-x"},
        {S_IFREG | 02644, "-rw-r-Sr--"},
        {S_IFLNK | 0777, "lrwxrwxrwx"},
        {S_IFIFO | 0600, "prw-------"},
        {S_IFSOCK | 0755, "srwxr-xr-x"},
        {S_IFBLK | 0660, "brw-rw----"},
        {S_IFCHR | 0620, "crw--w----"},
        {0, "?---------"},
    };
    for (const auto& [mode, want] : cases) EXPECT_EQ(ModeText(mode), want) << std::oct << mode;
}

// The tree holds a directory, a file of mode 0640, a link to that file and a link whose target
// does not exist. Owner and group are expected as the current user's names, or as the numeric ids
// when the lookup finds no entry.
struct PaneTree : ::testing::Test {
    CwdGuard guard;
    TempDir t;
    std::string user, group;
    void SetUp() override {
        t.Dir("sub");
        t.File("a.txt");
        ASSERT_EQ(chmod((t / "a.txt").c_str(), 0640), 0);
        ASSERT_EQ(symlink("a.txt", (t / "good").c_str()), 0);
        ASSERT_EQ(symlink("gone/far/away", (t / "bad").c_str()), 0);
        const passwd* p = getpwuid(getuid());
        const struct group* g = getgrgid(getgid());
        user = p ? p->pw_name : std::to_string(getuid());
        group = g ? g->gr_name : std::to_string(getgid());
    }
};

// The pane's rows keep their places; the new rows follow from row top + 12, values at the right
// edge of the pane (column 78 on 80 columns).
TEST_F(PaneTree, RowsBelowThePaneRows) {
    struct Case {
        int downs;   // entries below ".."
        const char* mode;
        const char* link;   // null: no link rows
        const char* target;
    };
    // The cases assume the entries below ".." come as sub, a.txt, bad and good, one SC_DOWN
    // apiece.
    const Case cases[] = {
        {1, "drwxr-xr-x", nullptr, nullptr},
        {2, "-rw-r-----", nullptr, nullptr},
        {3, "lrwxrwxrwx", "missing", "gone/far/away"},
        {4, "-rw-r-----", "exists", "a.txt"},
    };
    for (const Case& c : cases) {
        std::string keys = "x";
        for (int i = 0; i < c.downs; ++i) keys += Ext(SC_DOWN);
        RunYew({t.path}, keys + Ext(SC_ALT_Q));
        // top is 2 with the headings row; the pane starts at column 59, its labels at 60.
        EXPECT_EQ(Trimmed(2, 60), "Information");
        EXPECT_EQ(Text(4, 60, 4), "Size");
        EXPECT_EQ(Text(7, 60, 8), "Modified");
        EXPECT_EQ(Trimmed(11, 60), "Last Accessed");
        EXPECT_EQ(Trimmed(14, 60), std::string("Mode     ") + c.mode);
        EXPECT_EQ(Text(15, 60, 5), "Owner");
        // Values end at column 78: a 4-character owner starts at 79 - 4 = 75.
        EXPECT_EQ(Trimmed(15, 79 - unsigned(user.size())), user);
        EXPECT_EQ(Text(16, 60, 5), "Group");
        EXPECT_EQ(Trimmed(16, 79 - unsigned(group.size())), group);
        if (c.link) {
            EXPECT_EQ(Text(18, 60, 7), "Link to") << c.target;
            // The link state is right-aligned in nine columns from 70, so "missing" gets two
            // leading spaces and "exists" gets three.
            EXPECT_EQ(Trimmed(18, 70), std::string(9 - std::strlen(c.link), ' ') + c.link);
            EXPECT_EQ(Trimmed(19, 60), c.target);
        } else {
            EXPECT_EQ(Trimmed(18, 59), "") << c.mode;
            EXPECT_EQ(Trimmed(19, 59), "");
        }
        // Every row added below the pane keeps the pane's frame colour at its left edge.
        for (unsigned r = 14; r <= 19; ++r) EXPECT_EQ(Attr(r, 59), kColors[COLOR_TOP_BOTTOM]) << r;
    }
}

TEST_F(PaneTree, ViewErrorReasons) {
    // The names below are relative to the temporary tree.
    ASSERT_EQ(chdir(t.path.c_str()), 0);
    // A dangling link gets its own wording instead of the ENOENT text. A missing name and a
    // directory get strerror text, and a file that opens gets nothing. VIEW_RC_FIRST_DRAW gets
    // nothing even for the dangling link.
    EXPECT_EQ(ViewErrorReason("bad", VIEW_RC_OPEN_FAILED), "The link points nowhere");
    EXPECT_EQ(ViewErrorReason("none", VIEW_RC_OPEN_FAILED), std::strerror(ENOENT));
    EXPECT_EQ(ViewErrorReason("sub", VIEW_RC_OPEN_FAILED), std::strerror(EISDIR));
    EXPECT_EQ(ViewErrorReason("a.txt", VIEW_RC_OPEN_FAILED), "") << "it opens: no reason to give";
    EXPECT_EQ(ViewErrorReason("bad", VIEW_RC_FIRST_DRAW), "") << "only open and stat failures";
}

}   // namespace
