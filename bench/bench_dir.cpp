// Benchmark: reading, sorting and drawing a directory of many files through the file manager's own
// reader, beside `ls -U -l` and `ls -l` on the same directory.
// Usage: bench_dir [count] [rounds] [directory]: the directory (default a new one under /tmp) is
// made with count files and removed at the end; one that exists already is used as it is and kept.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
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

// Processor seconds (user and system) of this process, all its threads, or of its ended children.
static double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

static double TimeCommand(const std::string& cmd, double* cpu) {
    auto t0 = Clock::now();
    const double c0 = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    *cpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
    return Seconds(t0, Clock::now());
}

// One read of the directory as the panel does it: entries, file-system information, sort, and
// the panel drawn.
static double TimeReader(const char* path, int* count, double* cpu) {
    const double c0 = CpuSeconds(RUSAGE_SELF);
    DIR_INFO dir;
    InitDir(&dir, path, nullptr);
    SetWindow(&dir);
    auto t0 = Clock::now();
    ReadDir(&dir);
    SetLayout(&dir, dir.cfg.flDisplay, dir.cfg.iNumCols);
    DrawAll(&dir);
    double s = Seconds(t0, Clock::now());
    *cpu = CpuSeconds(RUSAGE_SELF) - c0;
    *count = dir.list.iNumFile;
    FreeDir(&dir);
    return s;
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    struct stat st;
    const bool given = argc > 3 && stat(argv[3], &st) == 0;
    char tmpl[] = "/tmp/yew-bench-dir-XXXXXX";
    if (argc > 3 && !given && mkdir(argv[3], 0700) != 0) return 1;
    if (argc <= 3 && !mkdtemp(tmpl)) return 1;
    const std::string dir = argc > 3 ? argv[3] : tmpl;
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
    double best[3] = {1e9, 1e9, 1e9}, cpu[3] = {1e9, 1e9, 1e9}, c[3];
    int count = 0;
    TimeReader(dir.c_str(), &count, c);   // warm the caches alike for all three
    for (int r = 0; r < rounds; ++r) {
        const double t[3] = {TimeReader(dir.c_str(), &count, &c[0]),
                             TimeCommand("ls -U -l " + q + " >/dev/null", &c[1]),
                             TimeCommand("ls -l " + q + " >/dev/null", &c[2])};
        for (int k = 0; k < 3; ++k) {
            if (t[k] < best[k]) best[k] = t[k];
            if (c[k] < cpu[k]) cpu[k] = c[k];
        }
    }
    VIDFINISH(0);
    std::printf("entries read: %d (directory of %d files)\n", count, n);
    std::printf("yew reader + sort : %.3f s\n", best[0]);
    std::printf("ls -U -l          : %.3f s\n", best[1]);
    std::printf("ls -l             : %.3f s\n", best[2]);
    std::printf("ratio yew / ls -l : %.2f\n", best[0] / best[2]);
    std::printf("processor seconds (user + system, all threads): yew %.3f, ls -U -l %.3f, ls -l %.3f\n",
                cpu[0], cpu[1], cpu[2]);
    if (!given) std::system(("rm -rf " + q).c_str());
    return 0;
}
