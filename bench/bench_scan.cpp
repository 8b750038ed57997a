// Benchmark of the viewer's block buffer: first screen, End on a large file, standard input.
//
//   bench_scan gen FILE BYTES [SEED]  write a text file of lines of 20 to 200 bytes
//   bench_scan gen8 FILE BYTES [SEED] the same with UTF-8 characters of several bytes among them
//   bench_scan open FILE              first screen only: blocks read, peak memory
//   bench_scan end FILE               first screen, then End: seconds, MB/s, lines, peak memory
//   bench_scan stdin                  read standard input whole: seconds, MB/s, peak memory
//
// Figures go to standard output as "key value" lines for bench/scan.sh.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "benchview.h"
#include "lister/manip.h"
#include "benchtext.h"

namespace {

// Reads the rows of the first screen as the text drawing does.
int FirstScreen(VIEW_INFO* fi) {
    unsigned char buf[LINE_BUF_SIZE];
    for (int row = 0; row < fi->port.Disp_Height; row++) {
        int len, col;
        std::int64_t abs;
        int rc = GetLine(fi, buf, row, &len, &col, &abs);
        if (rc == 1) break;
        if (rc != 0) return rc;
    }
    return 0;
}

int View(const char* path, bool to_end) {
    int fd = open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(path);
        return 1;
    }
    VIEW_INFO fi;
    InitView(&fi, fd, st.st_size, 0);
    double t0 = Now();
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    int rc = FirstScreen(&fi);
    double t1 = Now();
    std::printf("first_screen_blocks %lld\nfirst_screen_ms %.3f\n", (long long)fi.file.l_blk_reads,
                (t1 - t0) * 1e3);
    if (rc == 0 && to_end) {
        BLK_BUFFER* bb;
        rc = FindBlk(&fi, LINE_PAST_END, -1, 1, &bb);
        double t2 = Now();
        if (rc == 1) rc = 0;
        std::printf("end_seconds %.4f\nend_mb_per_s %.1f\nlines %lld\nblocks %lld\n", t2 - t1,
                    (double)st.st_size / (1 << 20) / (t2 - t1), (long long)fi.file.l_n_lines,
                    (long long)fi.file.n_file_blks);
    }
    std::printf("peak_rss_kib %ld\n", PeakRssKiB());
    FreeBlocks(&fi);
    close(fd);
    return rc;
}

int Stdin() {
    VIEW_INFO fi;
    InitView(&fi, 0, 1, 1);
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    double t0 = Now();
    int rc = ReadStdin(&fi);
    double t1 = Now();
    std::printf("stdin_bytes %lld\nstdin_seconds %.4f\nstdin_mb_per_s %.1f\npeak_rss_kib %ld\n",
                (long long)fi.file.l_len, t1 - t0, (double)fi.file.l_len / (1 << 20) / (t1 - t0),
                PeakRssKiB());
    FreeBlocks(&fi);
    return rc;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "gen") == 0)
        return Generate(argv[2], std::atoll(argv[3]), argc > 4 ? (unsigned)std::atoi(argv[4]) : 1);
    if (argc >= 4 && std::strcmp(argv[1], "gen8") == 0)
        return Generate(argv[2], std::atoll(argv[3]), argc > 4 ? (unsigned)std::atoi(argv[4]) : 1, true);
    if (argc == 3 && std::strcmp(argv[1], "open") == 0) return View(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "end") == 0) return View(argv[2], true);
    if (argc == 2 && std::strcmp(argv[1], "stdin") == 0) return Stdin();
    std::fprintf(stderr, "usage: bench_scan gen|gen8 FILE BYTES [SEED] | open FILE | end FILE | stdin\n");
    return 2;
}
