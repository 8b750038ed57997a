// The viewer's filter over a whole file: the scan that counts the shown lines, its time and the
// peak memory of the process.
//
//   bench_filter FILE PATTERN     prints "lines N", "seconds S" and "peak_kib K"
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "benchview.h"
#include "lister/filter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_filter FILE PATTERN\n");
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
    const double t0 = Now();
    int rc = 0;
    if (const char* err = SetFilter(&fi, argv[2], &rc)) {
        std::fprintf(stderr, "%s\n", err);
        return 1;
    }
    const double t1 = Now();
    if (rc != 0) return 1;
    std::printf("lines %lld\nseconds %.3f\npeak_kib %ld\n", (long long)fi.filter->shown, t1 - t0,
                PeakRssKiB());
    ClearFilter(&fi);
    FreeBlocks(&fi);
    close(fd);
    return 0;
}
