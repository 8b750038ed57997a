// Benchmark of the viewer on the headless screen: End over a large text file, line and page scrolls.
// Usage: bench_view [megabytes]   (default 128)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "lister/viewinst.h"
#include "cons32/console_keys.h"

namespace {

int colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

// Seconds of one view driven by the keys, then ESC. A long scan looks at waiting keys and would
// take that ESC as "stop", so with until_idle the view runs until it waits for a key after the
// last one instead (the script then runs out, which ends the view).
double Seconds(const std::string& keys, const char* path, bool until_idle = false) {
    KeyScriptSet(until_idle ? keys : keys + "\x1b");
    auto t0 = std::chrono::steady_clock::now();
    int rc = 0;
    try {
        rc = ViewFile(path, 0);
    } catch (const KeyScriptExhausted&) {}
    auto t1 = std::chrono::steady_clock::now();
    KeyScriptClear();
    if (rc != 0) std::fprintf(stderr, "view ended with %d\n", rc);
    return std::chrono::duration<double>(t1 - t0).count();
}

std::string Repeat(const std::string& s, int n) {
    std::string all;
    for (int i = 0; i < n; i++) all += s;
    return all;
}

}   // namespace

int main(int argc, char** argv) {
    long mb = argc > 1 ? std::atol(argv[1]) : 128;
    char path[] = "/tmp/bench_view_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    std::string chunk;
    for (int i = 0; chunk.size() < (1 << 20); i++)
        chunk += "line " + std::to_string(i) + "\tsome text of an ordinary log line, more or less\n";
    chunk.resize(1 << 20);
    for (long i = 0; i < mb; i++)
        if (write(fd, chunk.data(), chunk.size()) != (ssize_t)chunk.size()) return 1;
    close(fd);

    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    VIDSTART(0);
    VIDSETCOLORS(colors, NUM_COLORS);
    ViewInitialize(colors);

    double end = Seconds(Ext(SC_END), path, true);
    std::printf("End over %ld MB: %.3f s (%.0f MB/s)\n", mb, end, mb / end);
    const int n = 2000;
    double down = Seconds(Repeat(Ext(SC_DOWN), n), path);
    std::printf("%d line scrolls (Down): %.1f us each\n", n, down * 1e6 / n);
    double pgdn = Seconds(Repeat(Ext(SC_PGDN), n), path);
    std::printf("%d page redraws (PgDn): %.1f us each\n", n, pgdn * 1e6 / n);
    double up = Seconds("g50000\r" + Repeat(Ext(SC_UP), n), path);
    std::printf("goto line 50,000 and %d line scrolls up: %.3f s\n", n, up);

    ViewTerminate();
    VIDFINISH(0);
    unlink(path);
    return 0;
}
