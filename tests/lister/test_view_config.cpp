// The viewer's section of the configuration stream: written, read back, untrusted values, bad sections.
#include "view_harness.h"

#include <vector>

#include "common/cfgstream.h"
#include "common/hist.h"

using namespace viewtest;

namespace {

// A configuration stream over a temporary file.
struct CfgFile {
    // Full path of the temporary configuration file, always named YEW.CFG inside the test's
    // directory.
    std::string path;
    int fd = -1;
    // Buffer of CFG_BUF_LEN bytes shared by saving and loading; len is the number of bytes held in
    // it and pos is the read offset into it.
    std::vector<char> buf = std::vector<char>(CFG_BUF_LEN);
    unsigned len = 0, pos = 0;

    // O_TRUNC makes every CfgFile start from an empty file, so one test cannot see another's
    // records; EXPECT_GE only reports a failed open and lets the test go on.
    explicit CfgFile(const std::string& dir) : path(dir + "/YEW.CFG") {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_GE(fd, 0);
    }
    ~CfgFile() { close(fd); }

    // ViewSaveConfig may leave bytes in the buffer, so a CfgStream over the same buffer, holding
    // len bytes, is flushed to put them in the file; the save's own result is returned and the
    // flush is checked here.
    int Save() {
        len = 0;
        int rc = ViewSaveConfig(fd, buf.data(), &len, (unsigned)buf.size());
        CfgStream s{fd, buf.data(), (unsigned)buf.size(), len, 0};
        EXPECT_EQ(cfg_flush(&s), 0);
        return rc;
    }
    // Rewinds because Save and WriteInts leave the file offset past the data; len and pos are
    // zeroed so the loader starts with an empty buffer.
    int Load() {
        lseek(fd, 0, SEEK_SET);
        len = pos = 0;
        return ViewLoadConfig(fd, buf.data(), &len, &pos, (unsigned)buf.size());
    }
    // Writes each int as four little-endian bytes, e.g. 0x2001 becomes 01 20 00 00; the truncate
    // first makes the file hold exactly these ints and nothing left from an earlier case.
    void WriteInts(const std::vector<int>& values) {
        std::string bytes;
        for (int v : values)
            for (int i = 0; i < 4; i++) bytes += char((unsigned)v >> (8 * i));
        ASSERT_EQ(ftruncate(fd, 0), 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
    }
    // Reads whole native 4-byte ints until a short read, so a trailing partial int is dropped; it
    // matches WriteInts only on a little-endian machine.
    std::vector<int> ReadInts() {
        std::vector<int> out;
        lseek(fd, 0, SEEK_SET);
        int v;
        while (read(fd, &v, 4) == 4) out.push_back(v);
        return out;
    }
};

class ViewConfigTest : public ViewTest {};

// Alt-O sets tab size 8 and strip bit8, l turns on line numbers, g42 puts "42" in the goto history
// and Alt-D makes these the saved defaults.
TEST_F(ViewConfigTest, SavedDefaultsComeBackAfterARestart) {
    std::string path = File("a\tb\n" + NumberedLines(50));
    View(path, Ext(SC_ALT_O) + "t\b8\rs\r" + "l" + "g42\r" + Ext(SC_ALT_D) + Esc());
    CfgFile cfg(dir);
    EXPECT_EQ(cfg.Save(), 0);

    ViewTerminate();   // a new run of the program
    ViewInitialize(kColors);
    // The restart has brought the tab size back to its default of 4, so the 8 seen after Load can
    // only come from the file.
    EXPECT_EQ(ViewSavedInst()->opts.tab_size, 4);
    EXPECT_EQ(cfg.Load(), 0);
    // Load fills both the saved and the local instance with the same values.
    for (const INST_DATA* d : {ViewSavedInst(), ViewLocalInst()}) {
        EXPECT_EQ(d->opts.tab_size, 8);
        EXPECT_EQ(d->opts.strip_bit8, 1);
        EXPECT_EQ(d->opts.lineno_width, 3);
        EXPECT_EQ(d->opts.max_width, 1000);
        EXPECT_EQ(d->pat.search_type, SEARCH_NONE);
        ASSERT_EQ(d->hists.goto_hst->next, 1);
        EXPECT_STREQ(d->hists.goto_hst->entries[0], "42");
    }
    // The next view uses the loaded settings: a 3-digit gutter "  0:" and a tab after "a" that
    // runs to column 8.
    View(path, Esc());
    EXPECT_EQ(Trimmed(1), "  0:a       b");
}

TEST_F(ViewConfigTest, SettingsWithoutUpdatedDefaultsAreNotSaved) {
    View(File("x\n"), "l" + Esc());
    CfgFile cfg(dir);
    cfg.Save();
    std::vector<int> v = cfg.ReadInts();
    ASSERT_GE(v.size(), 12u);
    // Records in their order: tab size, strip bit8, CRLF, CTRL, line numbers, longest line.
    std::vector<int> head(v.begin(), v.begin() + 12);
    EXPECT_EQ(head, (std::vector<int>{0x2001, 4, 0x2008, 0, 0x2009, 0, 0x200B, 0, 0x200A, 0, 0x2002, 1000}));
    EXPECT_EQ(v[12], 0x2003);   // then the histories, text search first
    EXPECT_EQ(v.back(), -1);
}

// Each case writes one record and the end mark; out-of-range values are clamped: line-number width
// 5 becomes 3, longest line is kept within 1..1000, tab size within 0..16, and a nonzero switch
// becomes 1.
TEST_F(ViewConfigTest, ValuesFromTheFileAreKeptInRange) {
    struct Case {
        int type, value;
        int VIEW_OPTS::*field;
        int expect;
    };
    const Case cases[] = {
        {0x200A, 5, &VIEW_OPTS::lineno_width, 3},    {0x200A, 0, &VIEW_OPTS::lineno_width, 0},
        {0x2002, 5000, &VIEW_OPTS::max_width, 1000}, {0x2002, 0, &VIEW_OPTS::max_width, 1},
        {0x2002, -7, &VIEW_OPTS::max_width, 1},      {0x2002, 80, &VIEW_OPTS::max_width, 80},
        {0x2001, 99, &VIEW_OPTS::tab_size, 16},      {0x2001, -3, &VIEW_OPTS::tab_size, 0},
        {0x2008, 7, &VIEW_OPTS::strip_bit8, 1},      {0x2009, 1, &VIEW_OPTS::show_crlf, 1},
        {0x200B, 1, &VIEW_OPTS::ctrl_blank, 1},
    };
    CfgFile cfg(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        SCOPED_TRACE(c.value);
        cfg.WriteInts({c.type, c.value, -1});
        EXPECT_EQ(cfg.Load(), 0);
        EXPECT_EQ(ViewSavedInst()->opts.*c.field, c.expect);
        EXPECT_EQ(ViewLocalInst()->opts.*c.field, c.expect);
    }
    // A view over such settings draws normally.
    cfg.WriteInts({0x2002, 0, 0x2001, 99, -1});
    ASSERT_EQ(cfg.Load(), 0);
    EXPECT_EQ(View(File("abc\n"), Esc()), 0);
    EXPECT_EQ(Trimmed(1), "a");
    EXPECT_EQ(Trimmed(3), "c");
}

// Without the -1 end record the load fails, but the tab size read before the end of the data stays
// in effect.
TEST_F(ViewConfigTest, SectionWithoutItsEndFailsTheLoad) {
    CfgFile cfg(dir);
    cfg.WriteInts({0x2001, 8});
    EXPECT_NE(cfg.Load(), 0);
    EXPECT_EQ(ViewSavedInst()->opts.tab_size, 8);
    // A type with no value after it leaves the 8 from the previous load unchanged.
    cfg.WriteInts({0x2001});   // the value itself is missing: nothing is stored
    EXPECT_NE(cfg.Load(), 0);
    EXPECT_EQ(ViewSavedInst()->opts.tab_size, 8);
}

TEST_F(ViewConfigTest, LoadStopsAtTheEndRecord) {
    CfgFile cfg(dir);
    // The type, the value and -1 take 12 bytes; the 0x1234 after them is not read.
    cfg.WriteInts({0x2001, 2, -1, 0x1234});
    EXPECT_EQ(cfg.Load(), 0);
    EXPECT_EQ(cfg.pos, 12u);   // the caller's records after the section are left to the caller
}

TEST_F(ViewConfigTest, UnknownRecordTypeFailsTheSection) {
    CfgFile cfg(dir);
    cfg.WriteInts({0x2001, 2, 0x1234, 0, -1});
    EXPECT_NE(cfg.Load(), 0);
    EXPECT_EQ(ViewSavedInst()->opts.tab_size, 2);   // records before it stay in effect
}

TEST_F(ViewConfigTest, BadHistoryRecordFailsTheSection) {
    CfgFile cfg(dir);
    // The history record claims 9999, more than the list holds, so the load reports failure.
    cfg.WriteInts({0x2003, 9999, HIST_TEXT, 0, 0, 0x2001, 2, -1});   // longer texts than the list holds
    EXPECT_NE(cfg.Load(), 0);
}

// Saving through a read-only descriptor with a 4-byte buffer: the section does not fit in the
// buffer, so a write to the descriptor is needed, it fails and ViewSaveConfig returns nonzero.
TEST_F(ViewConfigTest, FailedFirstWriteIsReported) {
    CfgFile cfg(dir);
    int ro = open(cfg.path.c_str(), O_RDONLY);
    ASSERT_GE(ro, 0);
    char buf[4];
    unsigned len = 0;
    EXPECT_NE(ViewSaveConfig(ro, buf, &len, sizeof buf), 0);
    close(ro);
}

}   // namespace
