// Benchmark of the console library: redraws and scrolls on the headless screen, key decoding, and
// full-screen paints through the terminal back-end.
//
//   bench_cons32 draw [N]    N full redraws (25 end-column rows) on the headless screen
//   bench_cons32 scroll [N]  N one-line scrolls of a 23-row window plus the uncovered row
//   bench_cons32 keys [N]    decodes N terminal keys (arrows, function keys, ALT, text)
//   bench_cons32 paint [N]   N full-screen changes painted to the terminal (run in a terminal)
//
// Figures go to standard output as "key value" lines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keymap.h"

namespace {

const int COLORS[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Start(const VidBackend* be) {
    VidUseBackend(be);
    if (int rc = VIDSTART(0)) {
        std::fprintf(stderr, "bench_cons32: VIDSTART failed (%d)\n", rc);
        std::exit(1);
    }
    VIDSETCOLORS(COLORS, NUM_COLORS);
}

void Redraw(long i) {
    char line[100];
    for (int r = 0; r < VIDGETHEIGHT(); ++r) {
        std::snprintf(line, sizeof line, "%6ld row %2d: the quick brown fox jumps over the lazy dog", i, r);
        VIDWRITESTRINGEOL(line, r, 0, int((r + i) % NUM_COLORS), VIDGETWIDTH() - 1);
    }
}

void Report(const char* what, long n, double secs) {
    std::printf("%s %ld\nseconds %.3f\nper_second %.0f\n", what, n, secs, n / secs);
}

}   // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "draw";
    long n = argc > 2 ? std::atol(argv[2]) : 0;
    if (mode == "draw") {
        if (!n) n = 20000;
        Start(VidHeadlessBackend());
        double t = Now();
        for (long i = 0; i < n; ++i) Redraw(i);
        Report("redraws", n, Now() - t);
    } else if (mode == "scroll") {
        if (!n) n = 200000;
        Start(VidHeadlessBackend());
        Redraw(0);
        double t = Now();
        for (long i = 0; i < n; ++i) {
            VIDSCROLLUP(1, 0, 23, 79, 1, COLORS[0]);
            VIDWRITESTRINGEOL("a new line at the bottom of the window", 23, 0, 0, 79);
        }
        Report("scrolls", n, Now() - t);
    } else if (mode == "keys") {
        if (!n) n = 2000000;
        const std::string input = "\033[A\033OP\033[1;2R\033x\033[1;5Dabc\xC3\xA9\033[21~\r\x7f";
        const long keysPerRound = 12;
        double t = Now();
        long keys = 0;
        std::string out;
        while (keys < n) {
            std::size_t pos = 0;
            while (pos < input.size()) {
                pos += KeyDecode((const unsigned char*)input.data() + pos, input.size() - pos, true, out);
            }
            out.clear();
            keys += keysPerRound;
        }
        Report("keys", keys, Now() - t);
    } else if (mode == "paint") {
        if (!n) n = 500;
        Start(VidTerminalBackend());
        double t = Now();
        for (long i = 0; i < n; ++i) {
            Redraw(i);
            VIDFLUSH();
        }
        double secs = Now() - t;
        VIDFINISH(0);
        Report("paints", n, secs);
    } else {
        std::fprintf(stderr, "usage: bench_cons32 draw|scroll|keys|paint [N]\n");
        return 2;
    }
    return 0;
}
