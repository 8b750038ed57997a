// Shared by the viewer's benchmarks: a clock, the peak memory, and a text view of a file set up
// as the viewer sets one up for an 80 x 25 screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <sys/resource.h>

#include "lister/lister.h"
#include "lister/manip.h"

inline double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline long PeakRssKiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

inline void InitView(VIEW_INFO* fi, int fd, std::int64_t len, int in_stdin = 0) {
    *fi = VIEW_INFO{};
    fi->port.mode = MODE_TEXT;
    fi->file.fh = fd;
    fi->file.l_len = len;
    fi->file.in_stdin = in_stdin;
    fi->file.name = const_cast<char*>("bench");
    fi->file.l_blk_limit = BLK_LIMIT_DEFAULT;
    fi->file.l_n_lines = len == 0 ? 0 : -1;
    fi->opts.tab_size = 4;
    fi->opts.max_width = 1000;
    fi->port.Disp_Start_Row = 1;
    fi->port.Disp_Width = 80;
    fi->port.Disp_Height = 23;
    fi->port.Status_Row = 24;
    fi->search.l_search_line = fi->search.l_search_pos = fi->marks.lMarkStart = fi->marks.lMarkEnd = -1;
}
