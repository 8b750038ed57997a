// Marks, writing marked text out, saving redirected input and bookmarks, driven by the viewer's keys.
#include "view_harness.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

#include "common/hist.h"
#include "lister/marks.h"

using namespace viewtest;

namespace {

const std::string kAltM = Ext(SC_ALT_M), kAltB = Ext(SC_ALT_B), kAltU = Ext(SC_ALT_U), kAltW = Ext(SC_ALT_W),
                  kAltS = Ext(SC_ALT_S), kDown = Ext(SC_DOWN), kUp = Ext(SC_UP), kEnd = Ext(SC_END);

std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; i++) all += s;
    return all;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class MarksTest : public ViewTest {
protected:
    void Loop(VIEW_INFO* fi, const std::string& keys) {
        RunUntilKeysRunOut(keys, [&] { (void)ViewLoop(fi); });
    }
    // ALT-w to `name`, with the answer keys for an existing file.
    void WriteTo(VIEW_INFO* fi, const std::string& name, const std::string& answer = "") {
        Loop(fi, kAltW + name + "\r" + answer);
    }
};

TEST_F(MarksTest, MarkingLinesGrowsAndTrims) {
    const std::string text = NumberedLines(100);
    auto start_of = [&](int line) { return (std::int64_t)text.find("line " + std::to_string(line) + "\n"); };
    OpenedView v(File(text));
    Loop(&v.fi, kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, 0);
    EXPECT_EQ(v.fi.marks.lMarkEnd, 7);   // exactly the top line
    EXPECT_EQ(Attr(1, 0), ATTR_MARKED);
    EXPECT_EQ(Attr(2, 0), ATTR_DEFAULT);
    RunUntilKeysRunOut(kAltW, [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Row(STATUS_ROW, 0, 35), "Enter filename to write 7 bytes to:");

    Loop(&v.fi, kAltU);
    EXPECT_EQ(v.fi.marks.lMarkStart, -1);
    EXPECT_EQ(Attr(1, 0), ATTR_DEFAULT);

    // Line 10 at the top, then line 15: the end grows; back to line 12: the start moves down.
    Loop(&v.fi, Repeat(kDown, 9) + kAltM + Repeat(kDown, 5) + kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, start_of(10));
    EXPECT_EQ(v.fi.marks.lMarkEnd, start_of(16));
    Loop(&v.fi, Repeat(kUp, 3) + kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, start_of(12));
    EXPECT_EQ(v.fi.marks.lMarkEnd, start_of(16));
    // The bottom row's line: above the mark it moves the start, below it the end.
    Loop(&v.fi, kAltB);
    EXPECT_EQ(v.fi.marks.lMarkEnd, start_of(12 + TEXT_ROWS));
    EXPECT_EQ(Attr(TEXT_ROWS, 0), ATTR_MARKED);
}

TEST_F(MarksTest, BottomLineAtTheEndOfAShortFile) {
    OpenedView v(File("a\nbb\nlast"));
    Loop(&v.fi, kAltB);
    EXPECT_EQ(v.fi.marks.lMarkStart, 5);
    EXPECT_EQ(v.fi.marks.lMarkEnd, 9);   // the last line has no line end: the mark ends with the data
    Loop(&v.fi, kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, 0);
}

TEST_F(MarksTest, MarksInTheByteLayoutsAreWholeRows) {
    OpenedView v(File(std::string(100, 'q')));
    Loop(&v.fi, "h" + kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, 0);
    EXPECT_EQ(v.fi.marks.lMarkEnd, 16);
    Loop(&v.fi, kAltB);   // the bottom row lies beyond the data: the last row, cut at the end
    EXPECT_EQ(v.fi.marks.lMarkEnd, 100);
    Loop(&v.fi, kAltU + "d" + kAltM);
    EXPECT_EQ(v.fi.marks.lMarkStart, 0);
    EXPECT_EQ(v.fi.marks.lMarkEnd, 64);
    Loop(&v.fi, kAltU + kAltB);
    EXPECT_EQ(v.fi.marks.lMarkStart, 64);
    EXPECT_EQ(v.fi.marks.lMarkEnd, 100);
}

TEST_F(MarksTest, WritingNewAndExistingFiles) {
    OpenedView v(File(NumberedLines(30)));
    Loop(&v.fi, kAltW);
    EXPECT_EQ(Message(), "No text marked!");

    Loop(&v.fi, kAltM + kDown + kAltM);   // lines 1 and 2
    const std::string out = dir + "/out.txt";
    WriteTo(&v.fi, out);
    EXPECT_EQ(Message(), "Marked text written (14 bytes)");
    EXPECT_EQ(ReadFile(out), "line 1\nline 2\n");
    EXPECT_EQ(v.fi.marks.lMarkStart, 0);   // the mark stays
    struct stat st;
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);   // a new file is the owner's, to read and write

    // An existing name asks; other keys beep and wait.
    RunUntilKeysRunOut(kAltW + out + "\r", [&] { (void)ViewLoop(&v.fi); });
    EXPECT_EQ(Trimmed(STATUS_ROW), "WARNING: File exists, Overwrite or Append [O/A/Esc]?");
    WriteTo(&v.fi, out, "x" + Ext(SC_F1) + "a");
    EXPECT_EQ(ReadFile(out), "line 1\nline 2\nline 1\nline 2\n");
    WriteTo(&v.fi, out, "O");
    EXPECT_EQ(ReadFile(out), "line 1\nline 2\n");
    WriteTo(&v.fi, out, Esc());
    EXPECT_EQ(Message(), "Operation canceled");
    EXPECT_EQ(ReadFile(out), "line 1\nline 2\n");

    // The name is a path and nothing else.
    const std::string odd = dir + "/$HOME *~ `x`";
    WriteTo(&v.fi, odd);
    EXPECT_EQ(ReadFile(odd), "line 1\nline 2\n");
    EXPECT_EQ(std::string(v.fi.hists.hstWriteMarked->entries[v.fi.hists.hstWriteMarked->next - 1]), odd);
}

TEST_F(MarksTest, WritingFailuresLeaveWhatWasThere) {
    std::string data(20000, 'w');
    OpenedView v(File(data));
    Loop(&v.fi, kAltM);   // one long line broken at the widest display line
    const std::int64_t marked = v.fi.marks.lMarkEnd - v.fi.marks.lMarkStart;
    ASSERT_GT(marked, 500);

    WriteTo(&v.fi, dir + "/no/such/dir/x");
    EXPECT_EQ(Message(), "Error opening file: No such file or directory");

    // A file size limit makes the write fail part way.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 300;
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    const std::string appended = dir + "/appended.txt";
    { std::ofstream(appended) << "keep me\n"; }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    WriteTo(&v.fi, dir + "/new.txt");
    std::string new_msg = Message();
    WriteTo(&v.fi, appended, "a");
    std::string append_msg = Message();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(new_msg, "Error writing file: File too large");
    EXPECT_FALSE(Exists(dir + "/new.txt"));   // the partial new file is gone
    EXPECT_EQ(append_msg, "Error writing file: File too large");
    EXPECT_EQ(ReadFile(appended), "keep me\n");   // appending took nothing away and left nothing

    WriteTo(&v.fi, "/dev/full", "a");
    EXPECT_EQ(Message(), "Error writing file: No space left on device");

    // Replacing the file being viewed would destroy what is shown.
    WriteTo(&v.fi, v.fi.file.name, "o");
    EXPECT_EQ(Message(), "Error opening file: it is the file being viewed");
    EXPECT_EQ(ReadFile(v.fi.file.name), data);
}

TEST_F(MarksTest, ANamedPipeNobodyReadsDoesNotHangTheWrite) {
    OpenedView v(File(NumberedLines(30000)));
    Loop(&v.fi, kAltM + kEnd + kAltB);
    ASSERT_GT(v.fi.marks.lMarkEnd - v.fi.marks.lMarkStart, 1 << 18);   // more than a pipe holds
    const std::string fifo = dir + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteTo(&v.fi, fifo, "a");
    EXPECT_EQ(Message(), "Error writing file: Resource temporarily unavailable");
}

TEST_F(MarksTest, MarkEndingAtABlockMultipleEndIsWrittenWhole) {
    // 81,920 bytes: ten blocks of 8,192, the last one full.
    std::string text = NumberedLines(9000);
    text.resize(81920 - 1, 'p');
    text += "\n";
    OpenedView v(File(text));
    ASSERT_EQ(v.fi.file.blk_size, 8192);
    Loop(&v.fi, "g8000\r" + kAltM + kEnd + kAltB);
    ASSERT_EQ(v.fi.marks.lMarkEnd, 81920);
    const std::string out = dir + "/tail.txt";
    WriteTo(&v.fi, out);
    EXPECT_EQ(ReadFile(out), text.substr((size_t)v.fi.marks.lMarkStart));
    EXPECT_EQ(Message(), "Marked text written (" + std::to_string(81920 - v.fi.marks.lMarkStart) + " bytes)");
}

TEST_F(MarksTest, SaveRedirectionOnlyForStandardInput) {
    OpenedView v(File("abc\n"));
    Loop(&v.fi, kAltS);
    EXPECT_EQ(Message(), "Save redirection buffer only works for redirected input");

    const std::string data = NumberedLines(5000);
    int saved = dup(0);
    int fd = open(File(data, "piped").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    VIEW_INFO fi;
    ASSERT_EQ(OpenView(&fi, nullptr, 0), 0);
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    DrawFrame(&fi);
    int read_rc = ReadStdin(&fi);
    dup2(saved, 0);
    close(saved);
    ASSERT_EQ(read_rc, 0);
    // The command itself, with exactly its keys (the loop would read standard input again).
    auto save = [&](const std::string& keys) {
        KeyScriptSet(keys);
        int rc = CmdSaveRedirection(&fi);
        EXPECT_EQ(KeyScriptRemaining(), 0u);
        KeyScriptClear();
        return rc;
    };
    const std::string out = dir + "/saved.txt";
    EXPECT_EQ(save(out + "\r"), 0);
    EXPECT_EQ(Message(), "Buffer written");
    EXPECT_EQ(ReadFile(out), data);
    save(out + "\r" + Esc());
    EXPECT_EQ(Message(), "Operation canceled");
    save(Esc());
    EXPECT_EQ(Trimmed(STATUS_ROW), VIEW_BANNER);
    RunUntilKeysRunOut("", [&] { (void)CmdSaveRedirection(&fi); });
    EXPECT_EQ(Row(STATUS_ROW, 0, 15), "Save buffer to:");
    FreeBlocks(&fi);
    YEW_FREE(fi.file.name);
}

TEST_F(MarksTest, Bookmarks) {
    const std::string text = NumberedLines(300);
    OpenedView v(File(text));
    Loop(&v.fi, "5");
    EXPECT_EQ(Message(), "Bookmark 5 not set!");
    Loop(&v.fi, Repeat(kDown, 40) + Ext(SC_ALT_0));
    EXPECT_EQ(Message(), "Bookmark 10 set");
    Loop(&v.fi, Ext(SC_ALT_1 + 4));
    EXPECT_EQ(Message(), "Bookmark 5 set");
    Loop(&v.fi, kEnd + "0");
    EXPECT_EQ(Message(), "Jumped to bookmark 10");
    EXPECT_EQ(Trimmed(1), "line 41");
    // Set in the text layout, used in the hex layout: the row holding the byte is at the top.
    Loop(&v.fi, Ext(SC_HOME) + "h" + "5");
    const std::int64_t at = (std::int64_t)text.find("line 41\n");
    EXPECT_EQ(v.fi.port.l_hex_pos, at / 16 * 16);
    EXPECT_EQ(Message(), "Jumped to bookmark 5");
}

TEST_F(MarksTest, EmptyDataIgnoresTheKeys) {
    OpenedView v(File(""));
    Loop(&v.fi, kAltM + kAltB + kAltW + kAltS + Ext(SC_ALT_1) + "1");
    EXPECT_EQ(v.fi.marks.lMarkStart, -1);
    EXPECT_EQ(Message(), "");
}

}   // namespace
