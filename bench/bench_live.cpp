// Benchmarks of the live viewer:
//   bench_live pipe            standard input read as it arrives and counted to its end, as the
//                              view does while following it: seconds, spilled bytes, bytes read
//                              back from the temporary file, peak memory
//   bench_live first           a line written into a pipe to that line on the (headless) screen
//   bench_live follow MBPS S   follow mode over a file a writer appends MBPS MB/s of lines to for
//                              S seconds: how far the screen's last line lags behind the writer
// Figures go to standard output as "key value" lines.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "benchview.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/eventwait.h"
#include "lister/liveview.h"
#include "lister/manip.h"
#include "lister/pipecount.h"
#include "lister/pipespill.h"
#include "lister/viewinst.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"

namespace {

constexpr std::int64_t STEP = 32 << 20;   // bytes the view takes in at a time

int Pipe() {
    PipeStore store;
    VIEW_INFO fi;
    InitView(&fi, STDIN_FILENO, 0, 1);
    fi.file.pipe = &store;
    fi.port.quick_mode = 1;
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    CountAsItArrives(&fi, &store);
    const double t0 = Now();
    for (bool end = false; !end;) {
        const std::int64_t r = store.ReadFrom(STDIN_FILENO, 1 << 20);
        end = r <= 0;
        if (store.Size() - fi.file.l_len >= STEP || (end && store.Size() > fi.file.l_len)) {
            if (GrowData(&fi, store.Size(), BLK_BUFFERS_VIEW) != 0) return 1;
            BLK_BUFFER* bb = nullptr;
            if (FindBlk(&fi, LINE_PAST_END, -1, 1, &bb) == VIEW_ABORT) return 1;
        }
    }
    const double t1 = Now();
    std::printf(
        "pipe_bytes %lld\npipe_lines %lld\npipe_seconds %.4f\npipe_spilled %lld\npipe_read_back %lld\n"
        "peak_rss_kib %ld\n",
        (long long)store.Size(), (long long)fi.file.l_n_lines, t1 - t0, (long long)store.Spilled(),
        (long long)store.ReadBack(), PeakRssKiB());
    fi.file.pipe = nullptr;
    FreeBlocks(&fi);
    return 0;
}

int colors[7] = {7, 0x47, 12, 7, 0x1F, 15, 30};

void StartScreen() {
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    VIDSTART(0);
    VIDSETCOLORS(colors, 7);
    VIDCLEARSCREEN(COLOR_DEFAULT);
    ViewInitialize(colors);
}

int First() {
    StartScreen();
    int p[2];
    if (pipe(p) != 0) return 1;
    dup2(p[0], STDIN_FILENO);
    close(p[0]);
    std::atomic<double> written{0};
    std::thread writer([&] {
        usleep(200000);
        written = Now();
        (void)!write(p[1], "the first line\n", 15);
        usleep(500000);
        close(p[1]);
    });
    VIEW_INFO fi;
    OpenView(&fi, nullptr, 0);
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    DrawFrame(&fi);
    const int rc = LiveStartPipe(&fi);
    if (rc == 0) (void)Redraw(&fi);
    const double shown = Now();
    const bool ok = HeadlessRowText(1).rfind("the first line", 0) == 0;
    writer.join();
    std::printf("first_line_shown %s\nfirst_byte_to_screen_ms %.1f\n", ok ? "yes" : "no",
                (shown - written.load()) * 1000);
    LiveClose(&fi.file);
    FreeBlocks(&fi);
    return ok ? 0 : 1;
}

// Seconds of the real-time clock (the writer's stamps and the screen's look use the same).
double Wall() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int Follow(const char* path, double mbps, double seconds) {
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0) return 1;
    (void)!write(out, "start\n", 6);
    StartScreen();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Lines of 100 bytes in bursts every 10 ms; the last line of each burst (the one the
        // view's bottom row shows once it has taken the burst in) carries the time of its write.
        const double start = Wall();
        std::string line(100, 'x');
        line[99] = '\n';
        std::int64_t sent = 0;
        std::string burst;
        while (Wall() - start < seconds) {
            const std::int64_t due = (std::int64_t)((Wall() - start) * mbps * 1e6);
            const std::int64_t lines = std::max<std::int64_t>((due - sent) / 100, 1);
            burst.resize((size_t)lines * 100);
            for (std::int64_t i = 0; i < lines; i++) std::memcpy(&burst[(size_t)i * 100], line.data(), 100);
            char stamp[40];
            const int n = std::snprintf(stamp, sizeof stamp, "T %.6f ", Wall());
            std::memcpy(&burst[burst.size() - 100], stamp, (size_t)n);
            if (write(out, burst.data(), burst.size()) != (ssize_t)burst.size()) break;
            sent += (std::int64_t)burst.size();
            usleep(10000);
        }
        done = true;
    });
    VIEW_INFO fi;
    OpenView(&fi, path, 0);
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);
    DrawFrame(&fi);
    (void)Redraw(&fi);
    (void)LiveFollow(&fi, true);
    (void)LiveUpdate(&fi);
    // The screen is looked at every 20 ms and whenever the view was woken: the lag is how old
    // the last line shown is at that moment.
    std::vector<double> lags;
    double busy = 0;
    int updates = 0;
    while (!done) {
        if (EvWait(-1, 20) == EV_WAKE) {
            const double a = Now();
            if (LiveUpdate(&fi) != 0) break;
            busy += Now() - a;
            updates++;
        }
        const std::string last = HeadlessRowText(23);
        if (last.rfind("T ", 0) == 0 && last.size() > 20)
            lags.push_back(Wall() - std::atof(last.c_str() + 2));
    }
    std::printf("follow_updates %d\nfollow_update_ms %.2f\n", updates, updates ? busy * 1000 / updates : 0.0);
    writer.join();
    close(out);
    std::sort(lags.begin(), lags.end());
    const double median = lags.empty() ? -1 : lags[lags.size() / 2];
    const double worst = lags.empty() ? -1 : lags.back();
    std::printf("follow_mb_per_s %.0f\nfollow_looks %zu\nfollow_lag_median_ms %.1f\nfollow_lag_max_ms %.1f\n",
                mbps, lags.size(), median * 1000, worst * 1000);
    LiveClose(&fi.file);
    FreeBlocks(&fi);
    unlink(path);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "pipe") == 0) return Pipe();
    if (argc == 2 && std::strcmp(argv[1], "first") == 0) return First();
    if (argc == 5 && std::strcmp(argv[1], "follow") == 0)
        return Follow(argv[2], std::atof(argv[3]), std::atof(argv[4]));
    std::fprintf(stderr, "usage: bench_live pipe | first | follow FILE MBPS SECONDS\n");
    return 2;
}
