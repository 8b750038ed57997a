// LS_COLORS: reading the dircolors syntax and choosing an entry's colour by kind, mode and name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "cons32/console_keys.h"
#include "filer/lscolors.h"
#include "filer_harness.h"

using namespace filertest;

namespace {

const char* const LS =
    "rs=0:di=01;34:ln=01;36:or=40;31;01:mi=05;37;41:pi=40;33:so=01;35:bd=40;33;01:cd=40;33;01:"
    "su=37;41:sg=30;43:tw=30;42:ow=34;42:st=37;44:ex=01;32:*.tar=01;31:*.TAR=35:*.jpg=38;5;208:"
    "*.png=38;2;255;128;0:*README*=04:*.md=00:*.c=";

struct Case {
    const char* name;
    unsigned mode;
    LsLink link;
    VidStyle want;   // plain: no colour
};

TEST(LsColors, KindsModesAndNames) {
    LsColors ls;
    ls.Parse(LS);
    const Case cases[] = {
        {"dir", S_IFDIR | 0755, LS_NOT_LINK, {4, VID_COLOR_NONE, VID_BOLD}},
        {"tmp", S_IFDIR | 01777, LS_NOT_LINK, {0, 2, 0}},   // tw before ow and st
        {"shared", S_IFDIR | 0777, LS_NOT_LINK, {4, 2, 0}},
        {"sticky", S_IFDIR | 01755, LS_NOT_LINK, {7, 4, 0}},
        {"link", S_IFREG | 0644, LS_LINK_OK, {6, VID_COLOR_NONE, VID_BOLD}},
        {"linkdir", S_IFDIR | 0755, LS_LINK_OK, {6, VID_COLOR_NONE, VID_BOLD}},
        {"dead", S_IFLNK | 0777, LS_LINK_DEAD, {1, 0, VID_BOLD}},
        {"run.tar", S_IFREG | 0755, LS_NOT_LINK, {2, VID_COLOR_NONE, VID_BOLD}},   // ex before names
        {"setuid", S_IFREG | 04755, LS_NOT_LINK, {7, 1, 0}},
        {"setgid", S_IFREG | 02755, LS_NOT_LINK, {0, 3, 0}},
        {"fifo", S_IFIFO | 0644, LS_NOT_LINK, {3, 0, 0}},
        {"sock", S_IFSOCK | 0755, LS_NOT_LINK, {5, VID_COLOR_NONE, VID_BOLD}},
        {"sda", S_IFBLK | 0660, LS_NOT_LINK, {3, 0, VID_BOLD}},
        {"tty", S_IFCHR | 0620, LS_NOT_LINK, {3, 0, VID_BOLD}},
        {"a.tar", S_IFREG | 0644, LS_NOT_LINK, {1, VID_COLOR_NONE, VID_BOLD}},
        {"A.TAR", S_IFREG | 0644, LS_NOT_LINK, {5, VID_COLOR_NONE, 0}},
        {"a.Tar", S_IFREG | 0644, LS_NOT_LINK, {}},   // .tar and .TAR both given: case counts
        {"photo.JPG", S_IFREG | 0644, LS_NOT_LINK, {208, VID_COLOR_NONE, 0}},   // else case is ignored
        {"icon.png", S_IFREG | 0644, LS_NOT_LINK, {VID_RGB | 0xFF8000, VID_COLOR_NONE, 0}},
        {"MY_README.txt", S_IFREG | 0644, LS_NOT_LINK, {VID_COLOR_NONE, VID_COLOR_NONE, VID_UNDERLINE}},
        {"notes.md", S_IFREG | 0644, LS_NOT_LINK, {}},
        {"main.c", S_IFREG | 0644, LS_NOT_LINK, {}},
        {"plain", S_IFREG | 0644, LS_NOT_LINK, {}},
        {".tar", S_IFREG | 0644, LS_NOT_LINK, {1, VID_COLOR_NONE, VID_BOLD}},
        {"tar", S_IFREG | 0644, LS_NOT_LINK, {}},
    };
    for (const Case& c : cases) {
        const VidStyle* got = ls.StyleFor(c.name, c.mode, c.link);
        EXPECT_EQ(got ? *got : VidStyle{}, c.want) << c.name;
    }
    ASSERT_NE(ls.KindStyle(LS_MISSING), nullptr);
    EXPECT_EQ(*ls.KindStyle(LS_MISSING), (VidStyle{7, 1, VID_BLINK}));
}

// Kinds the text does not name keep the colours of ls; "ln=target" colours a link as what it
// points to; entries that cannot be read are passed over; an empty text colours nothing.
TEST(LsColors, DefaultsTargetsAndBadEntries) {
    LsColors ls;
    ls.Parse("ln=target:*.c=33:zz:=5:di=xx:garbage=1:ex=01;32");
    auto style = [&](const char* name, unsigned mode, LsLink link) {
        const VidStyle* s = ls.StyleFor(name, mode, link);
        return s ? *s : VidStyle{};
    };
    EXPECT_EQ(style("x", S_IFDIR | 0755, LS_NOT_LINK), VidStyle{}) << "di=xx cannot be read";
    EXPECT_EQ(style("p", S_IFIFO | 0644, LS_NOT_LINK), (VidStyle{3, VID_COLOR_NONE, 0})) << "ls's pi";
    EXPECT_EQ(style("l.c", S_IFREG | 0644, LS_LINK_OK), (VidStyle{3, VID_COLOR_NONE, 0})) << "as its target";
    EXPECT_EQ(style("run", S_IFREG | 0700, LS_LINK_OK), (VidStyle{2, VID_COLOR_NONE, VID_BOLD}));
    EXPECT_EQ(style("dead", S_IFLNK | 0777, LS_LINK_DEAD), (VidStyle{6, VID_COLOR_NONE, VID_BOLD}))
        << "without or=, a dangling link is a link";

    LsColors empty;
    empty.Parse("");
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.StyleFor("x", S_IFDIR | 0755, LS_NOT_LINK), nullptr);
}

// The panel: names in their colours (only the name's own columns), the cursor's colour on top
// and the name's colour back when the cursor leaves; without LS_COLORS, or switched off, the
// panel's own colours exactly.
struct PanelColours : ::testing::Test {
    CwdGuard guard;
    TempDir t;
    std::string top;   // the panel's folder, inside one of the test's own (so ".." is a plain folder)
    void SetUp() override {
        top = t / "top";
        ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
        t.Dir("top/sub");
        for (const char* f : {"top/a.tar", "top/plain", "top/run.sh"}) t.File(f);
        ASSERT_EQ(chmod((t / "top/run.sh").c_str(), 0755), 0);
        ASSERT_EQ(symlink("a.tar", (t / "top/good").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", (t / "top/bad").c_str()), 0);
        ASSERT_EQ(mkfifo((t / "top/pipe").c_str(), 0644), 0);
    }
    void TearDown() override {
        PanelLsColorsSet(nullptr);
        PanelLsColorsEnable(true);
    }
    // Rows of the first column (headings on row 1), in the panel's order.
    struct Row {
        const char* name;
        VidStyle style;
    };
    std::vector<Row> Rows() const {
        return {{"..", {4, VID_COLOR_NONE, VID_BOLD}},
                {"sub", {4, VID_COLOR_NONE, VID_BOLD}},
                {"a.tar", {1, VID_COLOR_NONE, VID_BOLD}},
                {"bad", {1, 0, VID_BOLD}},
                {"good", {6, VID_COLOR_NONE, VID_BOLD}},
                {"pipe", {3, 0, 0}},
                {"plain", {}},
                {"run.sh", {2, VID_COLOR_NONE, VID_BOLD}}};
    }
    // Checks row r (entry i) against its colour; under the cursor, the cursor's colour alone.
    void ExpectRow(int i, bool cursor, bool lsColours) {
        const Row row = Rows()[std::size_t(i)];
        const unsigned r = unsigned(2 + i);
        ASSERT_EQ(Trimmed(r, 1, 18), row.name);
        const unsigned len = unsigned(std::strlen(row.name));
        for (unsigned c = 0; c < 19; ++c) {
            const Cell cell = HeadlessCell(r, c);
            const bool named = lsColours && !cursor && c >= 1 && c <= len && !row.style.Plain();
            if (cursor) {
                EXPECT_EQ(CellAttr(cell), kColors[COLOR_CURSOR]) << row.name << " column " << c;
            } else if (named) {
                EXPECT_EQ(CellAttr(cell), VidStyleAttr(row.style, kColors[COLOR_DEFAULT])) << row.name << c;
            } else {
                EXPECT_EQ(CellAttr(cell), kColors[COLOR_DEFAULT]) << row.name << " column " << c;
            }
            const VidStyle* got = CellVidStyle(cell);
            EXPECT_EQ(got ? *got : VidStyle{}, named ? row.style : VidStyle{}) << row.name << " column " << c;
        }
    }
};

TEST_F(PanelColours, NamesCursorAndOff) {
    const std::string down = Ext(SC_DOWN), quit = Ext(SC_ALT_Q);
    PanelLsColorsSet(LS);
    RunYew({top}, down + down + quit);   // the cursor passes over "sub" onto "a.tar"
    for (int i = 0; i < int(Rows().size()); ++i) ExpectRow(i, i == 2, true);

    PanelLsColorsEnable(false);
    RunYew({top}, quit);
    for (int i = 0; i < int(Rows().size()); ++i) ExpectRow(i, i == 0, false);

    PanelLsColorsEnable(true);
    PanelLsColorsSet(nullptr);
    RunYew({top}, down + quit);
    for (int i = 0; i < int(Rows().size()); ++i) ExpectRow(i, i == 1, false);
}

}   // namespace
