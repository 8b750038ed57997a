// Fuzz target of the viewer's text search over the block buffer against a naive whole-file search,
// forwards and backwards, with and without letter case, from several starting points.
//
// Input: one option byte (block size, buffers, letter case), one byte of pattern length, the
// pattern, then the file's bytes.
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
#include "lister/search.h"

namespace {

unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; }

bool MatchesAt(const std::string& s, std::int64_t i, const std::string& pat, bool nocase) {
    if (i < 0 || i + (std::int64_t)pat.size() > (std::int64_t)s.size()) return false;
    for (size_t k = 0; k < pat.size(); k++) {
        unsigned char c = (unsigned char)s[i + k];
        if ((nocase ? Fold(c) : c) != (unsigned char)pat[k]) return false;
    }
    return true;
}

std::int64_t NaiveForward(const std::string& s, const std::string& pat, bool nocase, std::int64_t p) {
    for (std::int64_t i = p; i < (std::int64_t)s.size(); i++)
        if (MatchesAt(s, i, pat, nocase)) return i;
    return -1;
}

std::int64_t NaiveBackward(const std::string& s, const std::string& pat, bool nocase, std::int64_t p) {
    for (std::int64_t i = p; i >= 0; i--)
        if (MatchesAt(s, i, pat, nocase)) return i;
    return -1;
}

// Blocks hold at least a whole pattern, as the viewer's blocks (8 KiB) always do.
const std::int64_t kBlockSizes[] = {SEARCH_STR_MAX, 64, 100, 1024, 8192};

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Searches report on the viewer's bottom line: a headless screen takes the messages.
    FuzzStartScreen();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 100000) return 0;
    const bool nocase = data[0] & 1;
    const std::int64_t blk = kBlockSizes[(data[0] >> 1) % 5];
    const int buffers = 2 + (data[0] >> 4) % 4;
    const int plen = 1 + data[1] % (int)std::min<std::int64_t>(SEARCH_STR_MAX, blk);
    if (size < 2 + (size_t)plen + 1) return 0;
    std::string pat(reinterpret_cast<const char*>(data + 2), (size_t)plen);
    if (nocase)
        for (char& c : pat) c = (char)Fold((unsigned char)c);
    const std::string s(reinterpret_cast<const char*>(data + 2 + plen), size - 2 - (size_t)plen);
    const std::int64_t n = (std::int64_t)s.size();

    int fd = FuzzMemFile("fuzz_search", s);
    VIEW_INFO vi;
    FuzzTextView(&vi, fd, n);
    AllocBlocks(&vi, buffers, blk);
    std::memcpy(vi.pat.search_str, pat.data(), pat.size());
    vi.pat.search_str[pat.size()] = '\0';
    vi.pat.search_len = plen;
    vi.pat.search_type = nocase ? SEARCH_NOCASE : SEARCH_CASE;
    vi.pat.search_dir = SEARCH_FORWARDS;

    const std::int64_t starts[] = {0, n / 3, n / 2, n - 1, (std::int64_t)data[1] * 7 % n};
    for (std::int64_t p : starts) {
        std::int64_t want = NaiveForward(s, pat, nocase, p);
        int rc = search_forward(&vi, p);
        FUZZ_CHECK(rc == (want < 0 ? 1 : 0));
        if (want >= 0) FUZZ_CHECK(vi.search.l_search_pos == want);
        want = NaiveBackward(s, pat, nocase, p);
        rc = search_backward(&vi, p);
        FUZZ_CHECK(rc == (want < 0 ? 1 : 0));
        if (want >= 0) FUZZ_CHECK(vi.search.l_search_pos == want);
    }
    FreeBlocks(&vi);
    close(fd);
    return 0;
}
