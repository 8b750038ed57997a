// Benchmark of compressed files in the viewer: End (the first pass with its line count, then the
// last screen), a jump back to line 1, jumps to random lines, peak memory and the index's size.
//
//   bench_zview end FILE [JUMPS]    End, then line 1, then JUMPS random lines (default 20)
//
// Figures go to standard output as "key value" lines for bench/report.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "benchview.h"
#include "lister/manip.h"
#include "lister/zview.h"

namespace {

// Reads the rows of a screen from line `top` as the text drawing does.
int Screen(VIEW_INFO* fi, std::int64_t top) {
    unsigned char buf[LINE_BUF_SIZE];
    LineIter it(fi, true);
    if (int rc = it.Seek(top)) return rc == 1 ? 0 : rc;
    for (int row = 0; row < fi->port.Disp_Height; row++) {
        int rc = it.Next(buf, nullptr, nullptr);
        if (rc == 1) break;
        if (rc != 0) return rc;
    }
    return 0;
}

int End(const char* path, int jumps) {
    int fd = open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(path);
        return 1;
    }
    VIEW_INFO fi;
    InitView(&fi, fd, st.st_size);
    const double t0 = Now();
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    ZViewOpen(&fi.file);
    if (fi.file.zview == nullptr) {
        std::fprintf(stderr, "%s: not compressed\n", path);
        return 1;
    }
    int rc = ZViewFirstPass(&fi);
    if (rc == 0) rc = ScanAhead(&fi, LINE_PAST_END, -1);
    const std::int64_t lines = fi.file.l_n_lines;
    if (rc == 0) rc = Screen(&fi, std::max<std::int64_t>(0, lines - fi.port.Disp_Height));
    const double t1 = Now();
    if (rc == 0) rc = Screen(&fi, 0);
    const double t2 = Now();
    std::printf("text_bytes %lld\nlines %lld\nend_seconds %.4f\nfirst_line_ms %.2f\n",
                (long long)fi.file.l_len, (long long)lines, t1 - t0, (t2 - t1) * 1e3);
    std::mt19937_64 rng(7);
    std::vector<double> ms;
    for (int i = 0; rc == 0 && i < jumps && lines > 0; i++) {
        const double a = Now();
        rc = Screen(&fi, (std::int64_t)(rng() % (std::uint64_t)lines));
        ms.push_back((Now() - a) * 1e3);
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty())
        std::printf("random_line_ms_median %.2f\nrandom_line_ms_max %.2f\n", ms[ms.size() / 2], ms.back());
    std::printf("index_kib %lld\npeak_rss_kib %ld\n", (long long)(ZViewIndexBytes(&fi.file) >> 10),
                PeakRssKiB());
    ZViewClose(&fi.file);
    FreeBlocks(&fi);
    close(fd);
    return rc;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "end") == 0)
        return End(argv[2], argc > 3 ? std::atoi(argv[3]) : 20);
    std::fprintf(stderr, "usage: bench_zview end FILE [JUMPS]\n");
    return 2;
}
