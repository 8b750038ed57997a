// Benchmark: reading, sorting and drawing a directory of many files through the file manager's own
// reader, beside `ls -U -l` and `ls -l` on the same directory.
// Usage: bench_dir [count] [rounds] [directory]: with a directory, that one (already made, for
// example by an earlier run with the same count) is used and kept; else one is made and removed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "filer/filer.h"
#include "filer/scr.h"

using Clock = std::chrono::steady_clock;

static double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

static double TimeCommand(const std::string& cmd) {
    auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    return Seconds(t0, Clock::now());
}

// One read of the directory as the panel does it: entries, file-system information, sort, and
// the panel drawn.
static double TimeReader(const char* path, int* count) {
    DIR_INFO dir;
    InitDir(&dir, path, nullptr);
    SetWindow(&dir);
    auto t0 = Clock::now();
    ReadDir(&dir);
    SetLayout(&dir, dir.flDisplay, dir.iNumCols);
    DrawAll(&dir);
    double s = Seconds(t0, Clock::now());
    *count = dir.iNumFile;
    FreeDir(&dir);
    return s;
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool given = argc > 3;
    char tmpl[] = "/tmp/yew-bench-dir-XXXXXX";
    if (!given && !mkdtemp(tmpl)) return 1;
    const std::string dir = given ? argv[3] : tmpl;
    for (int i = 0; i < n && !given; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s/file-%06d.%s", dir.c_str(),
                      int(static_cast<long long>(i) * 7919 % n), i % 3 ? "txt" : "c");
        int fd = open(name, O_CREAT | O_WRONLY, 0644);
        if (fd < 0) return 1;
        if (i % 10 == 0 && write(fd, name, std::strlen(name)) < 0) return 1;
        close(fd);
    }
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    if (VIDSTART(0) != 0) return 1;
    static int colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
    colors_attr = colors;
    VIDSETCOLORS(colors, NUM_COLORS);
    InitDefaults();

    const std::string q = "'" + dir + "'";
    double best[3] = {1e9, 1e9, 1e9};
    int count = 0;
    TimeReader(dir.c_str(), &count);   // warm the caches alike for all three
    for (int r = 0; r < rounds; ++r) {
        double a = TimeReader(dir.c_str(), &count);
        double b = TimeCommand("ls -U -l " + q + " >/dev/null");
        double c = TimeCommand("ls -l " + q + " >/dev/null");
        if (a < best[0]) best[0] = a;
        if (b < best[1]) best[1] = b;
        if (c < best[2]) best[2] = c;
    }
    VIDFINISH(0);
    std::printf("entries read: %d (directory of %d files)\n", count, n);
    std::printf("yew reader + sort : %.3f s\n", best[0]);
    std::printf("ls -U -l          : %.3f s\n", best[1]);
    std::printf("ls -l             : %.3f s\n", best[2]);
    std::printf("ratio yew / ls -l : %.2f\n", best[0] / best[2]);
    if (!given) std::system(("rm -rf " + q).c_str());
    return 0;
}
