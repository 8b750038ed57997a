// Fuzz target of the regular-expression search's literal filter: the search with the filter (the
// engine only on chunks of lines that hold a run of bytes every match must contain) against the
// search without it, from several starting points, over small blocks, short chunks and narrow
// lines so that chunk and block seams fall everywhere. Match, line, length and message agree.
//
// Input: four option bytes (block size and buffers; lines per chunk; chunk bytes; line width,
// tabs and top bit), one byte of pattern length, the pattern, then the file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_view.h"
#include "lister/manip.h"
#include "lister/reliteral.h"
#include "lister/search.h"

namespace {

const std::int64_t kBlockSizes[] = {SEARCH_STR_MAX, 64, 100, 1024, 8192};

struct Outcome {
    int rc;
    std::int64_t pos, line;
    int in_line, len;
    std::string message;
    bool operator==(const Outcome&) const = default;
};

Outcome Run(VIEW_INFO* vi, std::int64_t p, bool filter) {
    SetRegexpFilter(filter);
    vi->search.l_search_line = vi->search.l_search_pos = -1;
    vi->search.search_pos = vi->pat.search_len = 0;
    vi->port.l_top_start = 0;
    vi->port.left_start = 0;
    int rc = search_regexp(vi, p);
    return Outcome{rc,
                   vi->search.l_search_pos,
                   vi->search.l_search_line,
                   vi->search.search_pos,
                   vi->pat.search_len,
                   HeadlessRowText((unsigned)vi->port.Status_Row)};
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || size > 20000) return 0;
    const std::int64_t blk = kBlockSizes[data[0] % 5];
    const int buffers = 2 + (data[0] >> 4) % 4;
    const int chunk_lines = 1 + data[1] % REGBUF_LINES;
    const int chunk_bytes = LINE_BUF_SIZE + 1 + (int)(data[2] * 61 % (REGBUF_SIZE - LINE_BUF_SIZE));
    const int width = data[3] & 0x40 ? 1000 : 8 + (data[3] & 0x3F);
    const int plen = 1 + data[4] % (int)std::min<std::int64_t>(SEARCH_STR_MAX, blk);   // a block holds it
    if (size < 5 + (size_t)plen + 1) return 0;
    std::string pat(reinterpret_cast<const char*>(data + 5), (size_t)plen);
    if (pat.find('\0') != std::string::npos) return 0;   // the prompt cannot give one
    const std::string s(reinterpret_cast<const char*>(data + 5 + plen), size - 5 - (size_t)plen);
    const std::int64_t n = (std::int64_t)s.size();
    // Back references may take time exponential in a line's length, and each of those searches
    // runs in a child process: fewer of them.
    const bool backref = RegexpHasBackRef(pat.data(), plen);
    if (backref && n > 400) return 0;

    int fd = FuzzMemFile("fuzz_refilter", s);
    VIEW_INFO vi;
    FuzzTextView(&vi, fd, n);
    vi.opts.tab_size = (data[3] & 0x80) ? 8 : 0;
    vi.opts.strip_bit8 = (data[0] & 0x0C) == 0x0C;   // turns the filter off
    vi.opts.max_width = width;
    vi.search.iRegBufLineMax = chunk_lines;
    vi.search.iRegBufMax = chunk_bytes;
    AllocBlocks(&vi, buffers, blk);
    std::memcpy(vi.pat.search_str, pat.data(), pat.size());
    vi.pat.search_str[pat.size()] = '\0';
    vi.pat.regexp_len = plen;
    vi.pat.search_type = SEARCH_REGEXP;
    vi.pat.search_dir = SEARCH_FORWARDS;

    const std::int64_t starts[] = {0, n / 3, n / 2, n - 1, (std::int64_t)data[4] * 7 % n};
    for (std::int64_t p : starts) {
        if (backref && p != starts[0] && p != starts[4]) continue;
        Outcome plain = Run(&vi, p, false);
        Outcome filtered = Run(&vi, p, true);
        FUZZ_CHECK(plain == filtered);
    }
    SetRegexpFilter(true);
    FreeBlocks(&vi);
    close(fd);
    return 0;
}
