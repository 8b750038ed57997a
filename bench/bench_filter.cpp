// The viewer's filter over a whole file: the scan that counts the shown lines, its time (and the
// processor time of its threads, the machine being shared) and the peak memory of the process.
//
//   bench_filter FILE PATTERN [end]   prints "lines N", "total M", "seconds S", "cpu_seconds C" and
//                                     "peak_kib K"; with `end` the line index is made whole first
//                                     (as after End), outside the time
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "benchview.h"
#include "lister/filter.h"

namespace {

// User and system time of the process so far.
double CpuSeconds() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}   // namespace

int main(int argc, char** argv) {
    const bool end_first = argc == 4 && std::string(argv[3]) == "end";
    if (argc != 3 && !end_first) {
        std::fprintf(stderr, "usage: bench_filter FILE PATTERN [end]\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    VIEW_INFO fi;
    InitView(&fi, fd, st.st_size);
    fi.port.quick_mode = 1;   // no screen: no progress line, no keys
    if (AllocBlocks(&fi, BLK_BUFFERS_VIEW) != 0) return 1;
    BLK_BUFFER* bb = nullptr;
    if (end_first && FindBlk(&fi, LINE_PAST_END, -1, 1, &bb) < 0) return 1;
    const double c0 = CpuSeconds();
    const double t0 = Now();
    int rc = 0;
    if (const char* err = SetFilter(&fi, argv[2], &rc)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    const double t1 = Now();
    const double c1 = CpuSeconds();
    if (rc != 0) return 1;
    std::printf("lines %lld\ntotal %lld\nseconds %.3f\ncpu_seconds %.3f\npeak_kib %ld\n",
                (long long)fi.filter->shown, (long long)fi.file.l_n_lines, t1 - t0, c1 - c0, PeakRssKiB());
    ClearFilter(&fi);
    FreeBlocks(&fi);
    close(fd);
    return 0;
}
