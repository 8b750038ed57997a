// Benchmark of the viewer's search: a text that is not there, forwards and backwards over a file.
//
//   bench_search gen FILE BYTES [SEED]         write a text file of lines of 20 to 200 bytes
//   bench_search fwd FILE TEXT [nocase]        forward search from the start
//   bench_search back FILE TEXT [nocase]       backward search from the last byte
//   bench_search re FILE EXPRESSION             regular-expression search from the start
//   bench_search count FILE EXPRESSION          the lines holding a match, found as the viewer
//                                              finds them: a search from the start, then from
//                                              the line after each match (as grep -c counts)
//   bench_search rcount FILE EXPRESSION         the same with reverse searches from the end, each
//                                              from the end of the line before the last match
//   bench_search words FILE BYTES [SEED]       write a text of words (benchtext.h)
//   bench_search scan FILE TEXT [nocase]       the byte scanner alone over the file read whole
//                                              in blocks (no line index), for comparison
//
// The search runs as the viewer runs it (block buffer, key polling, progress messages on a
// headless screen). Figures go to standard output as "key value" lines for bench/search.sh.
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
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/textcells.h"
#include "benchview.h"
#include "lister/manip.h"
#include "lister/search.h"
#include "benchtext.h"

namespace {

int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

std::string Pattern(const char* text, bool nocase) {
    std::string p(text);
    if (p.empty() || p.size() > (size_t)SEARCH_STR_MAX) {
        std::fprintf(stderr, "the text must have 1 to %d bytes\n", SEARCH_STR_MAX);
        std::exit(2);
    }
    if (nocase)
        for (char& c : p)
            if (c >= 'a' && c <= 'z') c = (char)(c - 32);
    return p;
}

enum class Mode { Once, CountLines, CountLinesBack };

int Search(const char* path, const char* text, bool nocase, bool backwards, bool regexp = false,
           Mode mode = Mode::Once) {
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    if (VIDSTART(0) != 0) return 1;
    VIDSETCOLORS(kColors, NUM_COLORS);

    int fd = open(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(path);
        return 1;
    }
    VIEW_INFO fi{};
    fi.port.mode = MODE_TEXT;
    fi.file.fh = fd;
    fi.file.l_len = st.st_size;
    fi.file.name = const_cast<char*>("bench");
    fi.file.l_blk_limit = BLK_LIMIT_DEFAULT;
    fi.file.l_n_lines = -1;
    fi.opts.tab_size = 4;
    fi.opts.max_width = 1000;
    fi.port.Disp_Start_Row = 1;
    fi.port.Disp_Width = 80;
    fi.port.Disp_Height = 23;
    fi.port.Status_Row = 24;
    fi.search.l_search_line = fi.search.l_search_pos = fi.marks.lMarkStart = fi.marks.lMarkEnd = -1;
    fi.search.iRegBufLineMax = REGBUF_LINES;
    fi.search.iRegBufMax = REGBUF_SIZE;
    AllocBlocks(&fi, BLK_BUFFERS_VIEW);

    std::string p = Pattern(text, nocase);
    std::memcpy(fi.pat.search_str, p.data(), p.size());
    fi.pat.search_len = (int)p.size();
    fi.pat.search_type = regexp ? SEARCH_REGEXP : nocase ? SEARCH_NOCASE : SEARCH_CASE;
    fi.pat.regexp_len = fi.pat.search_len;

    double t0 = Now();
    int rc = backwards ? search_backward(&fi, fi.file.l_len - 1) : search_forward(&fi, 0);
    if (mode != Mode::Once) {
        std::int64_t lines = 0;
        while (rc == 0) {
            lines++;
            std::int64_t blk = 0, off = 0;
            if (mode == Mode::CountLines) {
                if (GetBlk(&fi, fi.search.l_search_line + 1, &blk, &off) != 0) break;
                rc = search_forward(&fi, blk * fi.file.blk_size + off);
            } else {
                if (fi.search.l_search_line == 0 || GetBlk(&fi, fi.search.l_search_line, &blk, &off) != 0)
                    break;
                rc = search_backward(&fi, blk * fi.file.blk_size + off - 1);
            }
        }
        std::printf("lines %lld\n", (long long)lines);
    }
    double t1 = Now();
    std::printf("result %d\nfound_at %lld\nseconds %.4f\nmb_per_s %.1f\nblock_reads %lld\nblocks %lld\n"
                "peak_rss_kib %ld\n",
                rc, (long long)fi.search.l_search_pos, t1 - t0, (double)st.st_size / (1 << 20) / (t1 - t0),
                (long long)fi.file.l_blk_reads, (long long)fi.file.n_file_blks, PeakRssKiB());
    FreeBlocks(&fi);
    close(fd);
    VIDFINISH(0);
    return rc == VIEW_ABORT ? 1 : 0;
}

// The scanner alone: read the file in blocks and scan each (seams ignored), no line index.
int ScanOnly(const char* path, const char* text, bool nocase) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    std::string p = Pattern(text, nocase);
    SearchPattern sp{(const unsigned char*)p.data(), (int)p.size(), nocase};
    std::vector<unsigned char> buf(BLK_SIZE_DEFAULT);
    std::int64_t total = 0, hits = 0;
    double t0 = Now();
    for (;;) {
        ssize_t got = read(fd, buf.data(), buf.size());
        if (got <= 0) break;
        total += got;
        int partial;
        if (ScanForward(sp, buf.data(), got, &partial) >= 0) hits++;
    }
    double t1 = Now();
    std::printf("blocks_with_match %lld\nseconds %.4f\nmb_per_s %.1f\n", (long long)hits, t1 - t0,
                (double)total / (1 << 20) / (t1 - t0));
    close(fd);
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    TextSetLocale();   // regular expressions under the locale the program runs them in
    if (argc >= 4 && std::strcmp(argv[1], "gen") == 0)
        return Generate(argv[2], std::atoll(argv[3]), argc > 4 ? (unsigned)std::atoi(argv[4]) : 1);
    if (argc >= 4 && std::strcmp(argv[1], "words") == 0)
        return GenerateWords(argv[2], std::atoll(argv[3]), argc > 4 ? (unsigned)std::atoi(argv[4]) : 1);
    if (argc == 4 && std::strcmp(argv[1], "count") == 0)
        return Search(argv[2], argv[3], false, false, true, Mode::CountLines);
    if (argc == 4 && std::strcmp(argv[1], "rcount") == 0)
        return Search(argv[2], argv[3], false, true, true, Mode::CountLinesBack);
    if (argc >= 4 && argc <= 5) {
        bool nocase = argc == 5 && std::strcmp(argv[4], "nocase") == 0;
        if (std::strcmp(argv[1], "fwd") == 0) return Search(argv[2], argv[3], nocase, false);
        if (std::strcmp(argv[1], "back") == 0) return Search(argv[2], argv[3], nocase, true);
        if (std::strcmp(argv[1], "re") == 0) return Search(argv[2], argv[3], false, false, true);
        if (std::strcmp(argv[1], "scan") == 0) return ScanOnly(argv[2], argv[3], nocase);
    }
    std::fprintf(stderr,
                 "usage: bench_search gen|words FILE BYTES [SEED] | fwd|back|re|scan FILE TEXT [nocase] | "
                 "count|rcount FILE EXPRESSION\n");
    return 2;
}
