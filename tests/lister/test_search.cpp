// Viewer search: scanners and block searches against a naive whole-file search, the value and hex
// parsers, and searches at block seams and file ends.
#include "lister/test_manip_support.h"
#include "view_harness.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "lister/search.h"

using namespace viewtest;

namespace {

unsigned char FoldByte(unsigned char c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c; }

std::string Upper(std::string s) {
    for (char& c : s) c = (char)FoldByte((unsigned char)c);
    return s;
}

bool MatchesAt(const std::string& s, std::int64_t i, const std::string& pat, bool nocase) {
    if (i < 0 || i + (std::int64_t)pat.size() > (std::int64_t)s.size()) return false;
    for (size_t k = 0; k < pat.size(); k++) {
        unsigned char c = (unsigned char)s[i + k];
        if ((nocase ? FoldByte(c) : c) != (unsigned char)pat[k]) return false;
    }
    return true;
}

// First match at or after p, or -1.
std::int64_t NaiveForward(const std::string& s, const std::string& pat, bool nocase, std::int64_t p) {
    for (std::int64_t i = std::max<std::int64_t>(p, 0); i < (std::int64_t)s.size(); i++)
        if (MatchesAt(s, i, pat, nocase)) return i;
    return -1;
}

// Nearest match starting at or before p, or -1.
std::int64_t NaiveBackward(const std::string& s, const std::string& pat, bool nocase, std::int64_t p) {
    for (std::int64_t i = std::min<std::int64_t>(p, (std::int64_t)s.size() - 1); i >= 0; i--)
        if (MatchesAt(s, i, pat, nocase)) return i;
    return -1;
}

void SetPattern(VIEW_INFO* fi, const std::string& pat, int type, int dir = SEARCH_FORWARDS) {
    ASSERT_LE(pat.size(), (size_t)SEARCH_STR_MAX);
    std::memcpy(fi->pat.search_str, pat.data(), pat.size());
    fi->pat.search_str[pat.size()] = '\0';
    fi->pat.search_len = (int)pat.size();
    fi->pat.search_type = type;
    fi->pat.search_dir = dir;
    if (type == SEARCH_REGEXP) fi->pat.regexp_len = (int)pat.size();
}

// Letters in both cases, line ends, and bytes above 127 that differ from letters by 0x20 or by
// bit 7 only (which must never fold).
std::string Generate(std::mt19937& rng, size_t len) {
    static const char kBytes[] = {'a',  'b', 'A',        'B',        'a',        'b', '\n',
                                  '\r', 'x', (char)0xE1, (char)0xC1, (char)0xC2, '\t'};
    std::uniform_int_distribution<int> pick(0, sizeof kBytes - 1);
    std::string s(len, ' ');
    for (char& c : s) c = kBytes[pick(rng)];
    return s;
}

class SearchEngineTest : public ViewTest {};

// ---- Scanners of one buffer

TEST(SearchScan, ScannersAgreeWithNaiveSearch) {
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; round++) {
        std::string data = Generate(rng, rng() % 90);
        int len = 1 + (int)(rng() % 12);
        std::string pat;
        if (!data.empty() && rng() % 2) {
            size_t at = rng() % data.size();
            pat = data.substr(at, len);
        } else {
            pat = Generate(rng, (size_t)len);
        }
        bool nocase = rng() % 2;
        if (nocase) pat = Upper(pat);
        SearchPattern p{(const unsigned char*)pat.data(), (int)pat.size(), nocase};
        const auto* d = (const unsigned char*)data.data();
        std::int64_t n = (std::int64_t)data.size();

        // Forward: the first whole match; else the longest tail that begins the pattern.
        std::int64_t want = NaiveForward(data, pat, nocase, 0);
        int want_partial = 0;
        if (want < 0) {
            for (std::int64_t i = std::max<std::int64_t>(n - (std::int64_t)pat.size() + 1, 0); i < n; i++) {
                if (MatchesAt(data, i, pat.substr(0, (size_t)(n - i)), nocase)) {
                    want_partial = (int)(n - i);
                    break;
                }
            }
        }
        int partial = -1;
        ASSERT_EQ(ScanForward(p, d, n, &partial), want) << round;
        ASSERT_EQ(partial, want_partial) << round;
        partial = -1;   // the filter's 32-byte form gives the same
        ASSERT_EQ(ScanForwardWide(p, d, n, &partial), want) << round;
        ASSERT_EQ(partial, want_partial) << round;
        ASSERT_EQ(ScanBackward(p, d, n), NaiveBackward(data, pat, nocase, n - 1)) << round;
    }
}

TEST(SearchScan, CaseFoldingTouchesAsciiLettersOnly) {
    const std::string pat = "ABC";
    SearchPattern p{(const unsigned char*)pat.data(), 3, true};
    struct {
        std::string data;
        std::int64_t at;
    } cases[] = {
        {"xxABC", 2},         {"xxabc", 2},
        {"aBc", 0},           {"\xE1\x42\x43 abc", 4},   // 0xE1 is not a letter to fold
        {"\xC1\xC2\xC3", -1},                            // nor are bytes that differ from letters in bit 7
        {"[bc{BC", -1},
    };
    for (const auto& c : cases) {
        int partial;
        EXPECT_EQ(ScanForward(p, (const unsigned char*)c.data.data(), (std::int64_t)c.data.size(), &partial),
                  c.at)
            << c.data;
    }
}

// ---- Parsers

TEST(SearchParse, Values) {
    struct {
        const char* text;
        std::vector<unsigned char> bytes;
        char bad;
    } cases[] = {
        {"0x241", {0x41, 0x02, 0x00, 0x00}, 0},
        {"0x241S", {0x41, 0x02}, 0},
        {"x1f", {0x1F, 0, 0, 0}, 0},
        {"0X1fs", {0x1F, 0}, 0},
        {"65", {0x41, 0, 0, 0}, 0},
        {"0x102", {0x02, 0x01, 0, 0}, 0},
        {"4294967297", {0x01, 0, 0, 0}, 0},   // wraps at 32 bits
        {"0x", {0, 0, 0, 0}, 0},
        {"0xS", {0, 0}, 0},
        {"12x", {}, 'x'},
        {"S5", {}, 'S'},
        {"5ss", {}, 's'},
        {"1A", {}, 'A'},   // letters are digits only once hexadecimal
        {"0x0x1", {}, 'x'},
    };
    for (const auto& c : cases) {
        unsigned char out[8] = {};
        char bad = 0;
        int n = ParseValue(c.text, out, &bad);
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << c.text;
        EXPECT_EQ(bad, c.bad) << c.text;
    }
}

TEST(SearchParse, HexStrings) {
    struct {
        std::string text;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"41 4 2", {0x41, 0x42}},
        {"414", {0x41, 0x04}},
        {"ABC", {0xAB, 0x0C}},
        {"A BC", {0xAB, 0x0C}},
        {"ff 00", {0xFF, 0x00}},
        {"   ", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        unsigned char out[SEARCH_STR_MAX] = {};
        int n = ParseHex(c.text.c_str(), out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.bytes) << c.text;
    }
    // Digits beyond the eightieth are ignored.
    unsigned char out[HEX_BYTES_MAX];
    EXPECT_EQ(ParseHex(std::string(85, '7').c_str(), out), HEX_BYTES_MAX);
    EXPECT_EQ(out[HEX_BYTES_MAX - 1], 0x77);
}

// ---- Block searches against the whole-file model

TEST_F(SearchEngineTest, RandomFilesAcrossBlockSeams) {
    std::mt19937 rng(11);
    for (int file = 0; file < 300; file++) {
        const std::int64_t blk = 64 * (1 + (int)(rng() % 3));
        // Up to 20 blocks: the backward search reads 8 blocks at a time, so its seams are met too.
        std::string s = Generate(rng, 1 + rng() % (size_t)(blk * 20));
        TestView::Options o;
        o.blk_size = blk;
        o.blk_limit = 0;
        o.buffers = 2 + (int)(rng() % 3);
        TestView t(s, o);
        VIEW_INFO* fi = &t.vi;
        LineModel m(s, o.max_width, o.tab_size, o.strip_bit8);

        for (int round = 0; round < 12; round++) {
            // A block holds a whole pattern, as the viewer's blocks (8 KiB) always do.
            int len = 1 + (int)(rng() % (unsigned)std::min<std::int64_t>(SEARCH_STR_MAX, blk));
            std::string pat;
            if (rng() % 4 != 0) {
                // A piece of the file, often one that straddles a block seam.
                std::int64_t seam = blk * (std::int64_t)(1 + rng() % (s.size() / blk + 1));
                std::int64_t at = std::max<std::int64_t>(seam - (std::int64_t)(rng() % len), 0);
                at = std::min<std::int64_t>(at, (std::int64_t)s.size() - 1);
                pat = s.substr((size_t)at, (size_t)len);
            } else {
                pat = Generate(rng, (size_t)len);
            }
            const bool nocase = rng() % 2;
            if (nocase) pat = Upper(pat);
            SetPattern(fi, pat, nocase ? SEARCH_NOCASE : SEARCH_CASE);

            for (int start = 0; start < 4; start++) {
                std::int64_t p = (std::int64_t)(rng() % s.size());
                std::int64_t want = NaiveForward(s, pat, nocase, p);
                int rc = search_forward(fi, p);
                ASSERT_EQ(rc, want < 0 ? 1 : 0) << file << "/" << round << " from " << p;
                if (want >= 0) {
                    ASSERT_EQ(fi->search.l_search_pos, want);
                    ASSERT_EQ(fi->search.l_search_line, m.line_of[want]);
                    ASSERT_EQ(fi->search.search_pos, m.off_of[want]);
                }
                want = NaiveBackward(s, pat, nocase, p);
                rc = search_backward(fi, p);
                ASSERT_EQ(rc, want < 0 ? 1 : 0)
                    << file << "/" << round << " back from " << p << " want " << want << " blk " << blk
                    << " len " << pat.size() << " size " << s.size() << " nocase " << nocase;
                if (want >= 0) {
                    ASSERT_EQ(fi->search.l_search_pos, want);
                    ASSERT_EQ(fi->search.l_search_line, m.line_of[want]);
                }
            }
        }
    }
}

TEST_F(SearchEngineTest, SeamsAndEnds) {
    // 64-byte blocks; "needle" straddles the seam at 128.
    std::string s(300, '.');
    s.replace(125, 6, "needle");
    s[192] = 'Q';   // the first byte of block 3
    s.replace(294, 6, "theEND");
    TestView::Options o;
    o.blk_size = 64;
    o.blk_limit = 0;
    TestView t(s, o);
    VIEW_INFO* fi = &t.vi;

    SetPattern(fi, "needle", SEARCH_CASE);
    ASSERT_EQ(search_forward(fi, 0), 0);
    EXPECT_EQ(fi->search.l_search_pos, 125);
    EXPECT_EQ(Message(), "Pattern Found!");
    ASSERT_EQ(search_backward(fi, 299), 0);
    EXPECT_EQ(fi->search.l_search_pos, 125);
    ASSERT_EQ(search_backward(fi, 125), 0);   // a match starting at the start counts
    EXPECT_EQ(search_backward(fi, 124), 1);
    EXPECT_EQ(Message(), "Pattern not found");

    // One byte at the first byte of a block, backwards from the next block.
    SetPattern(fi, "Q", SEARCH_CASE);
    ASSERT_EQ(search_backward(fi, 260), 0);
    EXPECT_EQ(fi->search.l_search_pos, 192);

    // A match in the last bytes, then forwards again from the byte after it.
    SetPattern(fi, "theEND", SEARCH_CASE);
    ASSERT_EQ(search_forward(fi, 3), 0);
    EXPECT_EQ(fi->search.l_search_pos, 294);
    EXPECT_EQ(search_forward(fi, 295), 1);
    EXPECT_EQ(search_forward(fi, 300), 1);   // a start outside the data
    EXPECT_EQ(search_backward(fi, -1), 1);
    EXPECT_EQ(Message(), "Pattern not found");
}

TEST_F(SearchEngineTest, ProgressAndAbort) {
    std::string s(64 * 200, 'x');
    TestView::Options o;
    o.blk_size = 64;
    o.blk_limit = 0;
    TestView t(s, o);
    VIEW_INFO* fi = &t.vi;
    SetPattern(fi, "nothere", SEARCH_CASE);

    // Keys typed meanwhile are dropped; ESC stops the search at the next block.
    KeyScriptSet("ab" + Ext(SC_DOWN) + Esc() + "z");
    EXPECT_EQ(search_forward(fi, 0), 1);
    EXPECT_EQ(Message(), "Search Aborted");
    EXPECT_EQ(KeyScriptRemaining(), 1u);
    EXPECT_EQ(fi->search.l_search_pos, -1);
    KeyScriptClear();

    EXPECT_EQ(search_backward(fi, (std::int64_t)s.size() - 1), 1);
    EXPECT_EQ(Message(), "Pattern not found");
}

TEST_F(SearchEngineTest, FailedReadIsPassedUp) {
    std::string s(64 * 20, 'x');
    TestView::Options o;
    o.blk_size = 64;
    o.blk_limit = 0;
    TestView t(s, o);
    VIEW_INFO* fi = &t.vi;
    SetPattern(fi, "nothere", SEARCH_CASE);
    ASSERT_EQ(truncate(t.path.c_str(), 64 * 10), 0);   // the file shrinks while viewed
    EXPECT_EQ(search_forward(fi, 0), VIEW_ABORT);
}

}   // namespace
