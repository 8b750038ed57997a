// Viewer text rendering and bad input: colours, tabs, joins across blocks, binary and huge lines,
// files that shrink or cannot be read, standard input, the kept screen and the quick view.
#include "view_harness.h"

#include "lister/byterange.h"

#include <fstream>
#include <cstring>
#include <sys/stat.h>

#include "common/numfmt.h"
#include "common/settings.h"
#include "lister/linescan.h"
#include "lister/liveview.h"
#include "lister/textview.h"

using namespace viewtest;

namespace {

const std::string kEsc = Esc();

std::string Fmt8(std::uint64_t n) {
    char buf[16];
    return num_fmt8(buf, n);
}

class ViewRenderTest : public ViewTest {};

// Colours of one row for a line drawn with a match and a mark set by hand.
TEST_F(ViewRenderTest, MatchAndMarkColours) {
    struct Case {
        const char* what;
        std::string text;
        std::int64_t match_pos;   // -1: no match
        int match_len;
        std::int64_t mark_start, mark_end;   // -1: no mark
        // one letter per column: d default, l found line, t found text, m marked
        std::string colours;
    };
    const Case cases[] = {
        {"plain", "hello world\n", -1, 0, -1, -1, "ddddddddddd"},
        {"match alone", "hello world\n", 6, 5, -1, -1, "llllllttttt"},
        {"match inside a mark", "hello world\n", 6, 3, 0, 12, "mmmmmmtttmm"},
        {"mark from the middle", "hello world\n", -1, 0, 3, 100, "dddmmmmmmmm"},
        {"tab takes its byte's colour", "a\tbc\n", -1, 0, 1, 2, "dmmmdd"},
        {"match beyond the right edge", std::string(100, 'q') + "\n", 80, 3, -1, -1, std::string(80, 'l')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedView v(File(c.text));
        if (c.match_pos >= 0) {
            v.fi.pat.search_type = SEARCH_CASE;
            v.fi.search.l_search_pos = c.match_pos;
            v.fi.pat.search_len = c.match_len;
        }
        v.fi.marks.lMarkStart = c.mark_start;
        v.fi.marks.lMarkEnd = c.mark_end;
        ASSERT_EQ(Redraw(&v.fi), 0);
        std::string got;
        for (unsigned col = 0; col < c.colours.size(); col++) {
            unsigned char a = Attr(1, col);
            got += a == ATTR_DEFAULT      ? 'd'
                   : a == ATTR_FOUND_LINE ? 'l'
                   : a == ATTR_FOUND_TEXT ? 't'
                   : a == ATTR_MARKED     ? 'm'
                                          : '?';
        }
        EXPECT_EQ(got, c.colours);
    }
}

// UTF-8 text is drawn in display columns: tab stops, wide characters, a match's colour, and a
// sideways scroll that starts inside a wide character.
TEST_F(ViewRenderTest, Utf8TextTakesItsColumns) {
    struct Case {
        const char* what;
        std::string text;
        int left_start;
        std::int64_t match_pos;   // -1: no match
        int match_len;
        std::string shown;     // the first columns of row 1, as UTF-8
        std::string colours;   // d default, l found line, t found text
    };
    const Case cases[] = {
        {"e acute before a tab", "caf\xC3\xA9\tx\n", 0, -1, 0, "caf\xC3\xA9    x", "ddddddddd"},
        {"wide characters before a tab", "\xE6\x97\xA5\xE6\x9C\xAC\tx\n", 0, -1, 0,
         "\xE6\x97\xA5\xE6\x9C\xAC    x", "ddddddddd"},
        {"match over a two-byte character", "un caf\xC3\xA9 noir\n", 0, 3, 5, "un caf\xC3\xA9 noir",
         "llltttt"
         "lllll"},
        {"match over a wide character",
         "a\xE6\x97\xA5"
         "b\n",
         0, 1, 3,
         "a\xE6\x97\xA5"
         "b",
         "lttl"},
        {"combining mark", "e\xCC\x81x\n", 0, -1, 0, "e\xCC\x81x", "dd"},
        {"scrolled into a wide character",
         "\xE6\x97\xA5\xE6\x9C\xAC"
         "x\n",
         1, -1, 0,
         " \xE6\x9C\xAC"
         "x",
         "dddd"},
        {"invalid byte keeps its glyph",
         "a\xFF"
         "b\n",
         0, -1, 0,
         "a\xC2\xA0"
         "b",
         "ddd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedView v(File(c.text));
        v.fi.port.left_start = c.left_start;
        if (c.match_pos >= 0) {
            v.fi.pat.search_type = SEARCH_CASE;
            v.fi.search.l_search_pos = c.match_pos;
            v.fi.pat.search_len = c.match_len;
        }
        ASSERT_EQ(Redraw(&v.fi), 0);
        EXPECT_EQ(HeadlessRowUtf8(1, 0, unsigned(c.colours.size())), c.shown);
        std::string got;
        for (unsigned col = 0; col < c.colours.size(); col++) {
            unsigned char a = Attr(1, col);
            got += a == ATTR_DEFAULT ? 'd' : a == ATTR_FOUND_LINE ? 'l' : a == ATTR_FOUND_TEXT ? 't' : '?';
        }
        EXPECT_EQ(got, c.colours);
    }
}

TEST_F(ViewRenderTest, GutterTakesTheLineColour) {
    OpenedView v(File("one\ntwo\n"));
    v.fi.opts.lineno_width = 3;
    v.fi.pat.search_type = SEARCH_CASE;
    v.fi.search.l_search_pos = 4;
    v.fi.pat.search_len = 1;
    ASSERT_EQ(Redraw(&v.fi), 0);
    EXPECT_EQ(Trimmed(2), "  1:two");
    EXPECT_EQ(Attr(1, 0), ATTR_DEFAULT);
    EXPECT_EQ(Attr(2, 0), ATTR_FOUND_LINE);
    EXPECT_EQ(Attr(2, 4), ATTR_FOUND_TEXT);
    EXPECT_EQ(Attr(2, 5), ATTR_FOUND_LINE);
}

TEST_F(ViewRenderTest, ShorterLinesLeaveNothingBehind) {
    std::string text = std::string(70, 'L') + "\nshort\n" + std::string(60, 'M') + "\n";
    EXPECT_EQ(ViewText(text + "end\n", Ext(SC_DOWN) + kEsc), 0);
    EXPECT_EQ(Trimmed(1), "short");
    EXPECT_EQ(Trimmed(2), std::string(60, 'M'));
    EXPECT_EQ(Trimmed(3), "end");
    EXPECT_EQ(Trimmed(4), "");
    // A redraw over longer rows, too.
    EXPECT_EQ(ViewText(text + "end\n", "g2\r" + kEsc), 0);
    EXPECT_EQ(Row(1), "short" + std::string(75, ' '));
}

TEST_F(ViewRenderTest, ScrollingUpShowsALineJoinedAcrossBlocks) {
    // Lines of 50 bytes: line 163 (from 0) starts at 8,150 and ends in the second block at 8,200.
    std::string s;
    for (int i = 0; i < 3000; i++) {
        char line[64];
        std::snprintf(line, sizeof line, "%05d", i);
        std::string l = line + std::string(43, char('a' + i % 26)) + "$\n";
        s += l;
    }
    ASSERT_EQ(s.size(), 150000u);
    std::string expect = "00163" + std::string(43, char('a' + 163 % 26)) + "$";
    EXPECT_EQ(ViewText(s, "g165\r" + Ext(SC_UP) + kEsc), 0);
    EXPECT_EQ(Trimmed(1), expect);
    EXPECT_EQ(ViewText(s, "g164\r" + kEsc), 0);
    EXPECT_EQ(Trimmed(1), expect);
    EXPECT_EQ(Trimmed(2), "00164" + std::string(43, char('a' + 164 % 26)) + "$");
}

TEST_F(ViewRenderTest, BinaryBytesAreDrawnAsTheyAre) {
    std::string s;
    for (int r = 0; r < 1000; r++)
        for (int b = 0; b < 256; b++) s += char(b);
    std::string keys =
        Ext(SC_END) + Ext(SC_PGUP) + Ext(SC_HOME) + Ext(SC_PGDN) + Ext(SC_DOWN) + "w" + "l" + kEsc;
    EXPECT_EQ(ViewText(s, kEsc), 0);
    for (int c = 0; c < 9; c++) EXPECT_EQ(Char(1, c), c);   // 0 to 8, then the tab
    EXPECT_EQ(Row(1, 9, 3), "   ");
    EXPECT_EQ(Char(2, 0), 0x0B);   // after the LF
    EXPECT_EQ(Char(2, 1), 0x0C);
    EXPECT_EQ(Char(3, 0), 0x0E);   // after the CR
    EXPECT_EQ(Char(3, 79), 0x0E + 79);
    EXPECT_EQ(ViewText(s, keys), 0);   // every movement and layout over it
}

TEST_F(ViewRenderTest, LinesWithoutEndsAndLinesOfAMegabyte) {
    EXPECT_EQ(ViewText("abc", kEsc), 0);
    EXPECT_EQ(Trimmed(1), "abc");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(1));

    std::string mb(1 << 20, 'a');
    EXPECT_EQ(ViewText(mb, Ext(SC_END) + kEsc), 0);   // broken every 1,000 columns
    EXPECT_EQ(Row(0, 21, 8), Fmt8(1049));
    EXPECT_EQ(Row(0, 7, 8), Fmt8(1049 - 22));
    EXPECT_EQ(Trimmed(23), std::string(80, 'a'));
    EXPECT_EQ(Message(), "End of File");
    EXPECT_EQ(ViewText(mb, "w" + Ext(SC_END) + kEsc), 0);
    EXPECT_EQ(Row(0, 21, 8), Fmt8(13108));   // 1,048,576 / 80, rounded up
    EXPECT_EQ(Trimmed(23), std::string(16, 'a'));
}

TEST_F(ViewRenderTest, TenGibibyteFile) {
    // A sparse file: text at the start, zeros after, more text at its 10 GiB end.
    std::string path = File("hello\n");
    const std::int64_t size = std::int64_t(10) << 30;
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "the end\n", 8, size - 8), 8);
    close(fd);
    EXPECT_EQ(View(path, Ext(SC_PGDN) + Ext(SC_DOWN) + kEsc), 0);
    EXPECT_EQ(Row(0, 7, 8), Fmt8(24));
    EXPECT_EQ(Row(0, 21, 8), "      0%");
    EXPECT_EQ(Char(1, 0), 0);   // lines of 1,000 zero bytes
    EXPECT_EQ(Char(1, 79), 0);
    EXPECT_EQ(ViewQuick(path.c_str(), 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(Trimmed(1, 22), "hello");
}

TEST_F(ViewRenderTest, ControlBytesAndLineEndsInTheTextLayout) {
    // Escape bytes as glyphs: colours in viewed text off.
    ViewSgrColours();
    settings_set_bool("viewer.sgr_colors", false);
    EXPECT_EQ(ViewText("a\x01\x1b[31mb\r\r\nc\n\rd", kEsc), 0);
    EXPECT_EQ(Row(1, 0, 8), std::string("a\x01\x1b[31mb", 8));
    EXPECT_EQ(Trimmed(2), "");    // CR CR LF: an empty line between
    EXPECT_EQ(Trimmed(3), "c");   // LF CR is one line end
    EXPECT_EQ(Trimmed(4), "d");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(4));
    settings_set_bool("viewer.sgr_colors", true);
}

TEST_F(ViewRenderTest, FileThatCannotBeOpened) {
    EXPECT_EQ(ViewFile((dir + "/missing").c_str(), 0), VIEW_RC_OPEN_FAILED);
    EXPECT_EQ(ViewFile(dir.c_str(), 0), VIEW_RC_OPEN_FAILED);
    if (geteuid() != 0) {
        std::string path = File("secret\n");
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
        EXPECT_EQ(ViewFile(path.c_str(), 0), VIEW_RC_OPEN_FAILED);
    }
    // A named pipe without a writer neither hangs nor fails: it has no bytes.
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(View(fifo, Ext(SC_DOWN) + kEsc), 0);
    EXPECT_EQ(Row(0, 21, 8), Fmt8(0));
    EXPECT_TRUE(VIDISSTARTED());
}

// Files of /proc report the size 0 but have content; an empty file stays empty.
TEST_F(ViewRenderTest, FileWithoutASizeIsReadWhole) {
    EXPECT_EQ(View("/proc/self/status", kEsc), 0);
    EXPECT_EQ(Trimmed(0, 51), "/proc/self/status");
    EXPECT_NE(Row(0, 21, 8), Fmt8(0));
    EXPECT_EQ(Row(1, 0, 5), "Name:");
    EXPECT_EQ(View(File("", "empty.txt"), Ext(SC_DOWN) + kEsc), 0);
    EXPECT_EQ(Row(0, 21, 8), Fmt8(0));
    EXPECT_EQ(Row(24, 0, 5), "YEW/2");   // the banner, no notice of the reading left behind
    // One that cannot be read shows empty too.
    EXPECT_EQ(View("/proc/self/mem", kEsc), 0);
    EXPECT_EQ(Row(0, 21, 8), Fmt8(0));
    // The quick view never waits on such a file: it shows nothing.
    EXPECT_EQ(ViewQuick("/proc/self/status", 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(Trimmed(1, 22), "");
}

// A file of /sys reports 4096 bytes and holds fewer: it is read to its real end.
TEST_F(ViewRenderTest, FileWhoseSizeIsOnlyAHintIsReadToItsEnd) {
    const char* path = "/sys/class/net/lo/mtu";
    std::ifstream in(path);
    std::string want;
    if (!std::getline(in, want)) GTEST_SKIP() << "no " << path << " to read";
    EXPECT_EQ(View(path, Ext(SC_DOWN) + kEsc), 0);
    EXPECT_EQ(Trimmed(1), want);
    EXPECT_EQ(Trimmed(2), "");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(1));
}

TEST_F(ViewRenderTest, FileThatShrinksWhileViewed) {
    std::string path = File(NumberedLines(30000));
    {
        // The first drawing cannot read the file: the view ends at once.
        OpenedView v(path);
        ASSERT_EQ(truncate(path.c_str(), 100), 0);
        KeyScriptSet(kEsc);
        EXPECT_EQ(ViewLoop(&v.fi), VIEW_RC_FIRST_DRAW);
        KeyScriptClear();
    }
    File(NumberedLines(30000));
    {
        // Shrunk while viewed: End finds the file shorter and reads it again from its start.
        OpenedView v(path);
        ASSERT_EQ(Redraw(&v.fi), 0);
        ASSERT_EQ(truncate(path.c_str(), 20000), 0);
        KeyScriptSet(Ext(SC_END) + kEsc);
        EXPECT_EQ(ViewLoop(&v.fi), 0);
        EXPECT_EQ(Message(), "File truncated: read again from its start");
        EXPECT_EQ(Trimmed(1), "line 1");
        EXPECT_EQ(v.fi.file.l_len, 20000);
        KeyScriptClear();
    }
    {
        // A file that vanishes is still readable through the open view.
        OpenedView v(File(NumberedLines(30000)));
        ASSERT_EQ(unlink(path.c_str()), 0);
        KeyScriptSet(Ext(SC_END) + kEsc);
        EXPECT_EQ(ViewLoop(&v.fi), 0);
        EXPECT_EQ(Trimmed(23), "line 30000");
        KeyScriptClear();
    }
}

// Standard input redirected from a pipe (fd 0 replaced for the test).
class StdinView : public ViewRenderTest {
protected:
    int saved = -1;
    void SetUp() override {
        ViewRenderTest::SetUp();
        saved = dup(0);
    }
    void TearDown() override {
        dup2(saved, 0);
        close(saved);
        ViewRenderTest::TearDown();
    }
    void Redirect(const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        dup2(fd, 0);
        close(fd);
    }
};

TEST_F(StdinView, ViewsRedirectedInput) {
    Redirect(File(NumberedLines(3000)));
    KeyScriptSet(Ext(SC_END) + kEsc);
    EXPECT_EQ(ViewFile(nullptr, 0), 0);
    EXPECT_EQ(Trimmed(0, 51), "<STDIN>");
    EXPECT_EQ(Trimmed(23), "line 3000");
    EXPECT_EQ(Row(0, 21, 8), Fmt8(3000));
    EXPECT_EQ(Message(), "End of File");
}

TEST_F(StdinView, ReportsWhatWasRead) {
    Redirect(File("one\ntwo\n"));
    KeyScriptSet(kEsc);
    EXPECT_EQ(ViewFile(nullptr, 0), 0);
    EXPECT_EQ(Message(), "Read 8 characters.");
    EXPECT_EQ(Trimmed(2), "two");

    // The message keeps to the viewer's clock like every other one.
    Redirect(File("three\n"));
    VIEW_INFO fi;
    ASSERT_EQ(OpenView(&fi, nullptr, 0), 0);
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    KeyScriptSet(kEsc);
    (void)ViewLoop(&fi);
    EXPECT_EQ(Message(), "Read 6 characters.");
    EXPECT_EQ(fi.port.msg_expiry, fake_now + 2);
    LiveClose(&fi.file);
    FreeBlocks(&fi);
    YEW_FREE(fi.file.name);
}

TEST_F(StdinView, EmptyInputAndTheConsole) {
    Redirect(File(""));
    KeyScriptSet(Ext(SC_DOWN) + kEsc);
    EXPECT_EQ(ViewFile(nullptr, 0), 0);
    EXPECT_EQ(Row(0, 21, 8), Fmt8(0));
    Redirect("/dev/null");   // a character device: nothing redirected
    EXPECT_EQ(ViewFile(nullptr, 0), VIEW_RC_OPEN_FAILED);
    KeyScriptClear();
}

TEST_F(ViewRenderTest, StartFlagsChooseTheLayout) {
    // Row 2 shows the second line, or the byte row 16 or 64 bytes in; the hex flag wins.
    struct Case {
        int flags;
        const char* row2;
    };
    const Case cases[] = {
        {0, "line 2"},
        {TV_START_HEX, "0000:0010"},
        {TV_START_DUMP, "0000:0040"},
        {TV_START_HEX | TV_START_DUMP, "0000:0010"},
    };
    std::string path = File(NumberedLines(100));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(View(path, kEsc, c.flags), 0);
        EXPECT_EQ(Row(2, 0, (unsigned)std::strlen(c.row2)), c.row2);
        EXPECT_EQ(Row(0, 7, 8), Fmt8(1));
    }
}

TEST_F(ViewRenderTest, KeepScreenFlagBringsTheScreenBack) {
    VIDWRITESTRING("what was there", 5, 3, COLOR_HI_INTENSITY);
    std::string path = File(NumberedLines(50));
    for (const std::string& keys : {kEsc, Ext(SC_ALT_Q), Ext(SC_ALT_X), Ext(SC_ALT_D) + kEsc}) {
        KeyScriptSet(keys);
        int rc = ViewFile(path.c_str(), 1);
        EXPECT_TRUE(rc == 0 || rc == 1 || rc == 2 || rc == 0x100) << rc;
        EXPECT_EQ(Trimmed(5), "   what was there");
        EXPECT_EQ(Attr(5, 3), ATTR_HI);
        EXPECT_EQ(Trimmed(1), "");
    }
    KeyScriptClear();
}

TEST_F(ViewRenderTest, ViewStartsAndEndsTheConsoleWhenNoneRuns) {
    std::string path = File(NumberedLines(50));
    VIDFINISH(0);
    KeyScriptSet(Ext(SC_ALT_Q));
    EXPECT_EQ(ViewFile(path.c_str(), 0), 1);
    EXPECT_FALSE(VIDISSTARTED());
    EXPECT_EQ(Trimmed(1), "line 1");   // left on the screen
    EXPECT_EQ(ViewFile((dir + "/missing").c_str(), 0), VIEW_RC_OPEN_FAILED);
    EXPECT_FALSE(VIDISSTARTED());
    KeyScriptClear();
    ASSERT_EQ(VIDSTART(0), 0);
}

TEST_F(ViewRenderTest, QuickViewDrawsIntoItsRectangle) {
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    std::string path = File(std::string(100, 'x') + "\n\tt\n" + NumberedLines(40));
    INST_DATA before = *ViewLocalInst();
    EXPECT_EQ(ViewQuick(path.c_str(), 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(Row(1, 22, 58), std::string(58, 'x'));
    EXPECT_EQ(Attr(1, 22), ATTR_DEFAULT);
    EXPECT_EQ(Attr(1, 21), ATTR_TOP_BOTTOM);   // nothing left of the rectangle
    EXPECT_EQ(Attr(2, 0), ATTR_TOP_BOTTOM);    // nothing ran over into the next row
    EXPECT_EQ(Row(2, 22, 6), "    t ");
    EXPECT_EQ(Trimmed(3, 22), "line 1");
    EXPECT_EQ(Trimmed(22, 22), "line 20");
    EXPECT_EQ(Attr(23, 30), ATTR_TOP_BOTTOM);   // nothing below it
    EXPECT_EQ(Trimmed(0), "");                  // no top line
    EXPECT_EQ(std::memcmp(&before, ViewLocalInst(), sizeof before), 0);

    // A shorter file over it: the rest of the rectangle is blank.
    EXPECT_EQ(ViewQuick(File("tiny\n", "tiny.txt").c_str(), 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(Trimmed(1, 22), "tiny");
    EXPECT_EQ(Trimmed(2, 22), "");
    EXPECT_EQ(Attr(2, 40), ATTR_DEFAULT);
    EXPECT_EQ(ViewQuick(File("", "empty.txt").c_str(), 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(ViewQuick((dir + "/missing").c_str(), 0, 22, 1, 79, 22), VIEW_RC_OPEN_FAILED);
    EXPECT_EQ(ViewQuick(nullptr, 0, 22, 1, 79, 22), VIEW_RC_OPEN_FAILED);
}

TEST_F(ViewRenderTest, QuickViewWithLineNumbers) {
    std::string path = File(NumberedLines(40));
    View(path, "l" + kEsc);
    EXPECT_EQ(ViewQuick(path.c_str(), 0, 22, 1, 79, 22), 0);
    EXPECT_EQ(Trimmed(1, 22), "  0:line 1");
}

}   // namespace

// The overlap of a marked or matched range with a row or line, in offsets of the row.
TEST(ByteRangeTest, PartWithinARow) {
    const ByteRange row{10, 20};
    const struct {
        ByteRange r;
        bool meets;
        ByteRange part;
    } cases[] = {
        {{20, 25}, false, {}},   // starts where the row ends
        {{5, 10}, false, {}},    // ends where the row starts
        {{5, 12}, true, {0, 2}},  {{14, 30}, true, {4, 10}},
        {{12, 15}, true, {2, 5}}, {{15, 15}, true, {5, 5}},   // empty, inside: meets, holds no byte
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.r.Meets(row), c.meets) << c.r.start << ".." << c.r.end;
        EXPECT_EQ(c.r.Within(row), c.part) << c.r.start << ".." << c.r.end;
    }
}
