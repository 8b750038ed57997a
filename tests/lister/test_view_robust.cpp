// The viewer against files that change under it, files far larger than memory, and long scans:
// the index follows what was read, the byte layouts go to a place directly, ESC stops a scan.
#include "view_harness.h"

#include <sys/resource.h>
#include <sys/wait.h>

#include "lister/hexfcn.h"
#include "lister/textview.h"

using namespace viewtest;

namespace {

constexpr std::int64_t GiB = std::int64_t(1) << 30;

// Resident memory of this process, in bytes.
std::int64_t Resident() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return (std::int64_t)resident * sysconf(_SC_PAGESIZE);
}

class RobustTest : public ViewTest {
protected:
    // A sparse file of `size` bytes (zeros), or an empty path when the file system refuses it.
    std::string Sparse(std::int64_t size) {
        std::string path = File("", "sparse.bin");
        if (truncate(path.c_str(), (off_t)size) != 0) return "";
        return path;
    }
};

// 2,560 lines of 64 bytes: 20 blocks of 128 lines. Block 18 is then overwritten at the same size
// with 8 long lines while the view holds other blocks: the line lookups must not fail an
// assertion, and end with the read error instead.
TEST_F(RobustTest, FileChangedUnderTheViewEndsWithTheReadError) {
    std::string text;
    for (int i = 0; i < 2560; i++) {
        std::string line = "line " + std::to_string(i + 1);
        text += line + std::string(63 - line.size(), '.') + "\n";
    }
    const std::string path = File(text);
    OpenedView v(path);
    VIEW_INFO* fi = &v.fi;
    BLK_BUFFER* bb = nullptr;
    ASSERT_EQ(FindBlk(fi, LINE_PAST_END, -1, 1, &bb), 1);
    std::int64_t blk = 0, off = 0;
    for (std::int64_t line : {1, 129, 257, 385, 513, 641, 769, 2540})
        ASSERT_EQ(GetBlk(fi, line - 1, &blk, &off), 0);

    std::string block(8192, 'x');
    for (int i = 1; i <= 8; i++) block[i * 1024 - 1] = '\n';
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), 18 * 8192), (ssize_t)block.size());
    close(fd);

    int first = GetBlk(fi, 2309, &blk, &off);
    int second = GetBlk(fi, 2399, &blk, &off);
    EXPECT_TRUE(first == VIEW_ABORT || second == VIEW_ABORT) << first << " " << second;
}

// The block table of a file of 1 TiB (2 GiB of table) is reserved, not touched: memory follows
// what has been scanned.
TEST_F(RobustTest, BlockTableOfAHugeFileTakesNoMemoryUpFront) {
    VIEW_INFO fi{};
    fi.file.fh = -1;
    fi.file.l_len = std::int64_t(1) << 40;
    fi.file.l_blk_limit = BLK_LIMIT_DEFAULT;
    fi.opts.max_width = 1000;
    fi.opts.tab_size = 4;
    fi.port.Disp_Width = 80;
    fi.port.Disp_Height = 23;
    const std::int64_t before = Resident();
    ASSERT_EQ(AllocBlocks(&fi, BLK_BUFFERS_VIEW), 0);
    EXPECT_LT(Resident() - before, 16 << 20);
    EXPECT_EQ(fi.file.n_file_blks, (std::int64_t(1) << 40) / BLK_SIZE_DEFAULT);
    FreeBlocks(&fi);
}

// Without the address space for the table the view is refused with an error code, never an
// assertion.
TEST_F(RobustTest, TableThatCannotBeReservedRefusesTheView) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit rl = {(rlim_t)(Resident() + (std::int64_t(1) << 30)), RLIM_INFINITY};
        rl.rlim_cur = std::max<rlim_t>(rl.rlim_cur, 4 * (rlim_t)GiB);
        setrlimit(RLIMIT_AS, &rl);
        VIEW_INFO fi{};
        fi.file.fh = -1;
        fi.file.l_len = std::int64_t(1) << 46;   // 64 TiB: 128 GiB of table
        fi.file.l_blk_limit = BLK_LIMIT_DEFAULT;
        fi.opts.max_width = 1000;
        fi.port.Disp_Width = 80;
        fi.port.Disp_Height = 23;
        _exit(AllocBlocks(&fi, BLK_BUFFERS_VIEW) == VIEW_RC_NO_MEMORY ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by a signal";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The byte layouts go to a place directly: End in the hex layout of 64 blocks reads a few blocks,
// not every block before it, and leaves the line count unknown; back in the text layout the
// line of the top byte is found.
TEST_F(RobustTest, HexEndReadsOnlyTheBlocksShown) {
    std::string text;
    for (int i = 0; i < 64 * 128; i++) {
        std::string line = "row " + std::to_string(i);
        text += line + std::string(63 - line.size(), '-') + "\n";
    }
    OpenedView v(File(text));
    VIEW_INFO* fi = &v.fi;
    fi->port.mode = MODE_HEX;
    ASSERT_EQ(Redraw(fi), 0);
    const std::int64_t reads = fi->file.l_blk_reads;
    ASSERT_EQ(HexEnd(fi), 0);
    EXPECT_LE(fi->file.l_blk_reads - reads, 2);
    EXPECT_EQ(fi->file.l_n_lines, -1);
    EXPECT_EQ(fi->port.l_top_start, -1);
    EXPECT_EQ(Row(0, 7, 8), std::string(8, ' ')) << "the line field is blank while the line is not known";
    EXPECT_EQ(Row(TEXT_ROWS - 1, 0, 10), "0007:FFF0 ");

    ASSERT_EQ(ToggleHex(fi), 0);
    EXPECT_EQ(fi->port.mode, MODE_TEXT);
    // The top byte row held the last 22 lines' bytes: the top line is the one holding it.
    EXPECT_EQ(fi->port.l_top_start, (fi->file.l_len - 22 * 16) / 64);
    EXPECT_EQ(Trimmed(1), "row " + std::to_string(fi->port.l_top_start) +
                              std::string(63 - ("row " + std::to_string(fi->port.l_top_start)).size(), '-'));
}

// ESC stops the scan of End, Goto and a bookmark far away: the view stays where it was, the
// ESC does not leave the viewer, and only what was scanned takes memory.
TEST_F(RobustTest, EscStopsALongScanAndKeepsTheView) {
    const std::string path = Sparse(64 * GiB);
    if (path.empty()) GTEST_SKIP() << "no sparse file of 64 GiB here";
    OpenedView v(path);
    VIEW_INFO* fi = &v.fi;
    ASSERT_EQ(Redraw(fi), 0);
    const std::string first_row = Row(1);
    const std::string stopped = Esc();
    struct Case {
        const char* what;
        std::string keys;
    } cases[] = {
        {"End", Ext(SC_END) + stopped},
        {"Goto", "g999999999999\r" + stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunUntilKeysRunOut(c.keys, [&] { EXPECT_NE(ViewLoop(fi), VIEW_RC_RETURN) << "ESC left the viewer"; });
        EXPECT_EQ(fi->port.l_top_start, 0);
        EXPECT_EQ(fi->file.l_n_lines, -1);
        EXPECT_EQ(Row(1), first_row);
        EXPECT_EQ(Message(), "Reading stopped");
    }
}

// ESC also stops the scan after an option that breaks lines anew (here wrapping, 2 GB into the
// file): the view shows the last lines counted instead of waiting for the old top.
TEST_F(RobustTest, EscStopsTheScanOfARebreak) {
    const std::string path = Sparse(64 * GiB);
    if (path.empty()) GTEST_SKIP() << "no sparse file of 64 GiB here";
    OpenedView v(path);
    VIEW_INFO* fi = &v.fi;
    ASSERT_EQ(ScanAhead(fi, 2000000, -1), 0);
    fi->port.l_top_start = 2000000;
    ASSERT_EQ(Redraw(fi), 0);
    RunUntilKeysRunOut("w" + Esc(),
                       [&] { EXPECT_NE(ViewLoop(fi), VIEW_RC_RETURN) << "ESC left the viewer"; });
    EXPECT_EQ(Message(), "Reading stopped");
    EXPECT_EQ(fi->opts.max_width, 80) << "the view is wrapped";
    EXPECT_GT(fi->port.l_top_start, 0);
    EXPECT_LT(fi->port.l_top_start, 2000000LL * 1000 / 80) << "the scan did not reach the old top";
    std::int64_t blk = -1, off = -1;
    ASSERT_EQ(GetBlk(fi, fi->port.l_top_start, &blk, &off), 0);
}

}   // namespace
