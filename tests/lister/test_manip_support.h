// Shared by the block buffer tests: a view over a temporary file (and the whole-file line model).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "lister/filter.h"
#include "lister/manip.h"
#include "line_model.h"

// A view instance over a temporary file holding `bytes`, blocks made with AllocBlocks.
struct TestView {
    VIEW_INFO vi{};
    std::string path;

    struct Options {
        std::int64_t blk_size = BLK_SIZE_DEFAULT;     // block size of a large file
        std::int64_t blk_limit = BLK_LIMIT_DEFAULT;   // files up to this are one block
        int buffers = BLK_BUFFERS_VIEW;
        int max_width = 1000;
        int tab_size = 4;
        int strip_bit8 = 0;
    };

    TestView(const std::string& bytes, const Options& o) { Open(bytes, o); }
    TestView(const std::string& bytes) { Open(bytes, Options{}); }
    ~TestView() {
        ClearFilter(&vi);
        if (vi.file.file_blks) FreeBlocks(&vi);
        if (vi.file.fh >= 0) close(vi.file.fh);
        if (!path.empty()) unlink(path.c_str());
    }
    TestView(const TestView&) = delete;
    TestView& operator=(const TestView&) = delete;

    void Open(const std::string& bytes, const Options& o) {
        char tmpl[] = "/tmp/test_manip_XXXXXX";
        int fd = mkstemp(tmpl);
        EXPECT_GE(fd, 0);
        path = tmpl;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        InitView(&vi, fd, (std::int64_t)bytes.size(), o);
        AllocBlocks(&vi, o.buffers, o.blk_size);
    }

    static void InitView(VIEW_INFO* v, int fd, std::int64_t len, const Options& o) {
        *v = VIEW_INFO{};
        v->port.mode = MODE_TEXT;
        v->file.fh = fd;
        v->file.l_len = len;
        v->file.l_blk_limit = o.blk_limit;
        v->file.name = const_cast<char*>("test");
        v->file.l_n_lines = len == 0 ? 0 : -1;
        v->opts.tab_size = o.tab_size;
        v->opts.strip_bit8 = o.strip_bit8;
        v->opts.max_width = o.max_width;
        v->port.Disp_Start_Row = 1;
        v->port.Disp_Width = 80;
        v->port.Disp_Height = 23;
        v->port.Status_Row = 24;
        v->search.l_search_line = v->search.l_search_pos = -1;
        v->marks.lMarkStart = v->marks.lMarkEnd = -1;
        for (auto& b : v->marks.bookmarks) b = -1;
    }
};

// Counting of long runs in segments for a scope: `chunks` > 0 counts on one thread, every
// segment after the first from a guess; 0 is the normal counting on two threads.
struct SegmentMode {
    explicit SegmentMode(int chunks) { CountInSegmentsForTest(chunks); }
    ~SegmentMode() { CountInSegmentsForTest(0); }
    SegmentMode(const SegmentMode&) = delete;
    SegmentMode& operator=(const SegmentMode&) = delete;
};

// Block and offset of the first byte shown.
inline int TopPos(VIEW_INFO* v, std::int64_t* blk, std::int64_t* off) {
    std::int64_t p = 0;
    int rc = FirstShownPos(v, &p);
    *blk = p / v->file.blk_size;
    *off = p % v->file.blk_size;
    return rc;
}
