// Regular-expression search of the viewer: syntax, escapes, line ends, start offsets, chunks,
// the engine's messages, and the filter that runs the engine only where a match can be.
#include "lister/test_manip_support.h"
#include "view_harness.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cons32/textcells.h"
#include "lister/reliteral.h"
#include "lister/search.h"

using namespace viewtest;

namespace {

class RegexpTest : public ViewTest {
protected:
    // Searches the data for the expression from offset p; the result, and the match's position
    // and length (-1 when none).
    struct Result {
        int rc;
        std::int64_t pos;
        int len;
        std::int64_t line;
    };
    Result Search(const std::string& data, const std::string& re, std::int64_t p = 0,
                  std::int64_t blk = 8192) {
        TestView::Options o;
        o.blk_size = blk;
        o.blk_limit = blk < 8192 ? 0 : BLK_LIMIT_DEFAULT;
        TestView t(data, o);
        VIEW_INFO* fi = &t.vi;
        fi->search.iRegBufLineMax = REGBUF_LINES;
        fi->search.iRegBufMax = REGBUF_SIZE;
        std::memcpy(fi->pat.search_str, re.data(), re.size());
        fi->pat.search_str[re.size()] = '\0';
        fi->pat.search_len = fi->pat.regexp_len = (int)re.size();
        fi->pat.search_type = SEARCH_REGEXP;
        int rc = search_forward(fi, p);
        Result r{rc, fi->search.l_search_pos, fi->pat.search_len, fi->search.l_search_line};
        if (rc != 0 || Message() != "Pattern Found!") r.pos = -1;
        return r;
    }
};

TEST_F(RegexpTest, SyntaxAndEscapes) {
    struct {
        const char* data;
        const char* re;
        std::int64_t pos;
        int len;
    } cases[] = {
        {"xx abbbc yy", "ab+c", 3, 5},
        {"xx ac yy", "ab?c", 3, 2},
        {"one two three", "(tw|th)o", 4, 3},   // groups and alternation without backslash
        {"say (x) now", "\\(x\\)", 4, 3},      // escaped parentheses are literal
        {"abab cdcd", "(cd)\\1", 5, 4},        // back references
        {"foo_bar baz", "\\<baz", 8, 3},       // word operators
        {"a.b axb", "a\\x2Eb", 0, 3},          // an escaped byte stands for itself
        {"axb a.b", "a\\x2eb", 4, 3},
        {"tab\there", "b\\th", 2, 3},
        {"TAB\tHERE", "B\\Th", -1, 0},   // \T is a tab too; matching keeps to case
        {"TAB\tHERE", "B\\TH", 2, 3},
        {"ab xxy", "x*y", 3, 3},
        {"*star", "*star", 0, 5},             // * where no operator can stand is literal
        {"a^b", "a^b", 0, 3},                 // ^ in the middle is literal
        {"first\nsecond\n", "t\\ns", 4, 3},   // a pattern may span lines
        {"[x]", "[]x[]+", 0, 3},              // ] first in a list is a member
        {"a\x07z", "a\\az", 0, 3},
        // Stacked operators mean one operator (the engine would need memory exponential in them).
        {"xx aaab", "a+++++++++++++++++++++++++++++++++++++b", 3, 4},
        {"yy xb", "xa?????????????????????????????????????b", 3, 2},
        {"b", "a+?+?+?+?+?+?+?+?+?+?+?+?+?+?+?+?+?+?+?b", 0, 1},
        {"**x", "(**)+x", 0, 3},   // after ( the first * is literal, the next repeats it
        {"x\\aab", "[\\]a+++++++++++++++++++++++++++++++++++b", 1, 4},   // \ in a list, then ] ends it
    };
    for (const auto& c : cases) {
        Result r = Search(c.data, c.re);
        EXPECT_EQ(r.pos, c.pos) << c.re;
        if (c.pos >= 0) { EXPECT_EQ(r.len, c.len) << c.re; }
    }
}

TEST_F(RegexpTest, DotTakesACharacterUnderUtf8) {
    // In UTF-8 mode . takes a whole character; with YEW_CHARSET=cp437 it takes one byte. An escaped
    // byte still finds that byte where it is not UTF-8.
    struct {
        bool utf8;
        const char* data;
        const char* re;
        std::int64_t pos;
        int len;
    } cases[] = {
        {true, "x caf\xC3\xA9.txt", "caf.\\.txt", 2, 9},   {true, "x caf\xC3\xA9.txt", "caf..\\.txt", -1, 0},
        {true, "x \xE4\xB8\xADz", "x .z", 0, 6},   // a wide character
        {true, "x caf\xE9.txt", "f\\xE9", 4, 2},           {true, "x caf\xC3\xA9s", "caf[^a]s", 2, 6},
        {false, "x caf\xC3\xA9.txt", "caf.\\.txt", -1, 0}, {false, "x caf\xC3\xA9.txt", "caf..\\.txt", 2, 9},
        {false, "x caf\xE9.txt", "caf.\\.txt", 2, 8},
    };
    const bool was = TextUtf8();
    for (const auto& c : cases) {
        TextSetUtf8(c.utf8);
        TextSetLocale();   // as a view's start does
        Result r = Search(c.data, c.re);
        EXPECT_EQ(r.pos, c.pos) << c.re << " utf8=" << c.utf8;
        if (c.pos >= 0) { EXPECT_EQ(r.len, c.len) << c.re << " utf8=" << c.utf8; }
    }
    TextSetUtf8(was);
    TextSetLocale();
}

TEST_F(RegexpTest, StartOffsetsAndLineEnds) {
    // Text before the start offset in the line is not matched, ^ only at a line's start.
    EXPECT_EQ(Search("abc abc\n", "abc", 1).pos, 4);
    EXPECT_EQ(Search("abc abc\nabc", "^abc", 1).pos, 8);
    // CR LF is one LF to the expression: x$ matches before it.
    Result r = Search("ax\r\nbx\r\n", "x$");
    EXPECT_EQ(r.pos, 1);
    EXPECT_EQ(r.len, 1);
    EXPECT_EQ(Search("ax\r\nb\r\n", "x\\nb").pos, 1);
    // A start on the LF of a CR LF line starts at the end of that (shorter) line.
    EXPECT_EQ(Search("ax\r\nx\r\n", "x", 3).pos, 4);
    // An empty match marks one character.
    r = Search("hello\n", "z*", 2);
    EXPECT_EQ(r.pos, 2);
    EXPECT_EQ(r.len, 1);
    // Start outside the data.
    EXPECT_EQ(Search("abc\n", "a", 4).rc, 1);
    EXPECT_EQ(Message(), "Pattern not found");
    EXPECT_EQ(Search("abc\n", "q").rc, 1);
    EXPECT_EQ(Message(), "Pattern not found");
}

TEST_F(RegexpTest, LaterChunksAndBlocks) {
    // Far more lines than one chunk holds, in small blocks; the match's line and position agree
    // with the data.
    std::string data = NumberedLines(2000, "row ");
    std::string target = "row 1777\n";
    std::int64_t at = (std::int64_t)data.find(target);
    Result r = Search(data, "1777$", 0, 64);
    EXPECT_EQ(r.pos, at + 4);
    EXPECT_EQ(r.line, 1776);
    // Long lines: fewer per chunk.
    std::string wide;
    for (int i = 0; i < 200; i++) wide += std::string(900, 'a' + i % 26) + "\n";
    wide += "needle\n";
    r = Search(wide, "ne+dle", 0, 1024);
    EXPECT_EQ(r.pos, 200 * 901);
    EXPECT_EQ(r.line, 200);
}

TEST_F(RegexpTest, CompileErrorsAndRefusals) {
    struct {
        const char* re;
        const char* text;
    } cases[] = {
        {"a(b", "Badly placed parenthesis"},
        {"ab)", "Badly placed parenthesis"},
        {"(a)\\2", "Bad match register number"},
        {"a\\xZ1", "Bad hexadecimal number"},
        {"a\\x4", "Bad hexadecimal number"},
        {"ab\\", "Regular expression ends prematurely"},
        {"[ab", "Regular expression ends prematurely"},
        {"[[.xx.]]", "Badly placed special character"},
    };
    for (const auto& c : cases) {
        Result r = Search("abc\n", c.re);
        EXPECT_EQ(r.rc, 0) << c.re;   // the caller redraws; nothing else changes
        EXPECT_EQ(Message(), std::string("Error compiling reg exp: ") + c.text) << c.re;
    }
}

TEST_F(RegexpTest, EscEndsARunawayExpression) {
    // A line on which the engine would take longer than anyone waits with this expression; the
    // key before ESC is dropped while the engine runs, then ESC ends the search.
    KeyScriptSet("x" + Esc());
    Result r = Search(std::string(150, 'a') + "rb\n", "(.*)(.*)(.*)\\3\\2\\1b");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(Message(), "Search Aborted");
    EXPECT_EQ(KeyScriptRemaining(), 0u);
    KeyScriptClear();
}

TEST_F(RegexpTest, ReverseFindsTheLastMatchOfAForwardScan) {
    // The model: a forward scan from the file's start, each search from the byte after the last
    // match (as search again goes); a reverse search from q finds the last of those starting at
    // or before q, with the same length. Small blocks, CR LF lines, and narrow lines (wrapped,
    // so the reverse search must follow the forward scan's chunks).
    const char* patterns[] = {"a",    "ab+",  "b$",    "^c", "\\bab",  "x\\nc", "(a|b)c",
                              "\\`a", "c\\'", "[^a]b", "a*", "(a)\\1", "c a",   "\\<b\\>"};
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 6; round++) {
        std::string data;
        for (int l = 0; l < 60; l++) {
            const int len = next() % 7 == 0 ? 30 : (int)(next() % 9);
            for (int i = 0; i < len; i++) data += "abc x"[next() % 5];
            data += next() % 4 == 0 ? "\r\n" : "\n";
        }
        for (const char* re : patterns) {
            TestView::Options o;
            o.blk_size = 64;
            o.blk_limit = 0;
            o.max_width = round % 2 ? 16 : 1000;
            TestView t(data, o);
            VIEW_INFO* fi = &t.vi;
            fi->search.iRegBufLineMax = REGBUF_LINES;
            fi->search.iRegBufMax = REGBUF_SIZE;
            std::memcpy(fi->pat.search_str, re, std::strlen(re) + 1);
            fi->pat.search_len = fi->pat.regexp_len = (int)std::strlen(re);
            fi->pat.search_type = SEARCH_REGEXP;
            std::vector<std::pair<std::int64_t, int>> model;   // position, length
            for (std::int64_t p = 0; search_forward(fi, p) == 0; p = fi->search.l_search_pos + 1) {
                model.emplace_back(fi->search.l_search_pos, fi->pat.search_len);
                fi->pat.search_len = fi->pat.regexp_len;
            }
            for (std::int64_t q = 0; q < (std::int64_t)data.size(); q += 1 + (std::int64_t)(next() % 40)) {
                fi->pat.search_len = fi->pat.regexp_len;
                const int rc = search_backward(fi, q);
                auto it = std::upper_bound(model.begin(), model.end(), std::make_pair(q, INT32_MAX));
                if (it == model.begin()) {
                    EXPECT_EQ(rc, 1) << re << " from " << q << " round " << round;
                    EXPECT_EQ(Message(), "Pattern not found");
                } else {
                    --it;
                    EXPECT_EQ(rc, 0) << re << " from " << q << " round " << round;
                    EXPECT_EQ(fi->search.l_search_pos, it->first)
                        << re << " from " << q << " round " << round;
                    EXPECT_EQ(fi->pat.search_len, it->second) << re << " from " << q << " round " << round;
                }
            }
        }
    }
}

TEST_F(RegexpTest, ADeadChildEndsTheSearch) {
    // glibc's engine exhausts its stack on this pattern: only the child dies, and the search
    // ends saying so (before, the viewer then ran the pattern itself and died too).
    Result r = Search("hello\n", "(|)(\\1\\1)+");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(Message().rfind("Search stopped: the search process died", 0), 0u) << Message();

    // A child killed from outside (as the out-of-memory killer would) while it runs a pattern
    // that would take far longer than the test: the search ends at once with the reason.
    std::atomic<bool> done{false};
    std::thread killer([&done] {
        const std::string children = "/proc/self/task/" + std::to_string(getpid()) + "/children";
        while (!done) {
            std::ifstream in(children);
            int pid = 0;
            if (in >> pid && pid > 0) {
                kill(pid, SIGKILL);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::string data;
    for (int i = 0; i < 20; i++) data += std::string(3000, 'a') + "\n";
    r = Search(data, "(a*)*\\1[bc]");
    done = true;
    killer.join();
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(Message(), std::string("Search stopped: the search process died (") + strsignal(SIGKILL) + ")");
}

TEST_F(RegexpTest, EscStopsTheReadAhead) {
    // No line holds the literal: the search reads ahead through the file's bytes, dropping other
    // keys and stopping on ESC; without keys it ends with the usual message.
    const std::string data = NumberedLines(2000, "row ");
    KeyScriptSet("ab" + Esc() + "z");
    EXPECT_EQ(Search(data, "needle[0-9]", 0, 64).rc, 1);
    EXPECT_EQ(Message(), "Search Aborted");
    EXPECT_EQ(KeyScriptRemaining(), 1u);
    KeyScriptClear();
    EXPECT_EQ(Search(data, "needle[0-9]", 0, 64).rc, 1);
    EXPECT_EQ(Message(), "Pattern not found");
}

TEST(RegexpLiteral, RunsEveryMatchHolds) {
    struct {
        std::string re;    // as given to the engine
        std::string run;   // "" when there is none for sure
    } cases[] = {
        {"app\\[99[0-9]\\].*ERROR", "app[99"},
        {"needle[0-9]+x", "needle"},
        {"ab*cd", "cd"},   // an operator takes the atom before it out of the run
        {"abc+de", "ab"},
        {"ab?c", "c"},   // of the runs every match holds, the rarest
        {"block +ZQX[0-9]+", "ZQX"},
        {"a+*bc", "bc"},
        {"(one|two)three", "three"},
        {"x(a(b)c)*yz", "yz"},
        {"(a)\\1bc", "bc"},
        {"\\bword\\b", "word"},
        {"x\\wyz", "yz"},
        {"a\\.b\\*", "a.b*"},
        {"^start", "start"},
        {"end$", "end"},
        {"a{2}bc", "a{2}bc"},   // no intervals: braces are characters
        {"[]x]yz", "yz"},
        {"[^]x]yz", "yz"},
        {"ab\ncde", "cde"},      // line ends never belong to a run
        {"\xC3\xA9+xy", "xy"},   // a character of several bytes is repeated whole
        {"one|two", ""},
        {"a^b", ""},
        {"a$b", ""},
        {"*abc", ""},
        {"^*abc", ""},
        {"\\<*abc", ""},
        {"[ab]cdef[[:alpha:]]", ""},
        {"\\yab", ""},
        {"ab)", ""},
        {"a[b", ""},
        {"ab\\", ""},
        {".*", ""},
    };
    for (const auto& c : cases) {
        unsigned char out[2 * SEARCH_STR_MAX];
        int n = RegexpLiteral(c.re.data(), (int)c.re.size(), out);
        EXPECT_EQ(std::string((const char*)out, (size_t)n), c.run) << c.re;
    }
    // Escaped bytes are read after RegexpPrepare: a special one is escaped and so literal.
    char prepared[2 * SEARCH_STR_MAX];
    int plen = RegexpPrepare("a\\x2Eb\\x41", 10, prepared);
    unsigned char out[2 * SEARCH_STR_MAX];
    int n = RegexpLiteral(prepared, plen, out);
    EXPECT_EQ(std::string((const char*)out, (size_t)n), "a.bA");

    struct {
        const char* re;
        bool backref;
    } refs[] = {
        {"(a)\\1", true}, {"[\\1]x", false}, {"a\\\\1", false}, {"[[:digit:]]x", true}, {"a.b", false},
    };
    for (const auto& r : refs) EXPECT_EQ(RegexpHasBackRef(r.re, (int)std::strlen(r.re)), r.backref) << r.re;
}

TEST_F(RegexpTest, FilterFindsWhatTheEngineFinds) {
    // Many chunks of short lines in small blocks, narrow lines broken at the width, CR LF ends;
    // every search from many starts agrees with and without the filter.
    std::string data;
    for (int i = 0; i < 900; i++) {
        data += "line " + std::to_string(i) + (i % 7 == 0 ? " app[993] ok ERROR" : " plain");
        data += i % 5 == 0 ? std::string(30, 'z') + "needle42x" : "";
        data += i % 3 == 0 ? "\r\n" : "\n";
    }
    const char* patterns[] = {"app\\[99[0-9]\\].*ERROR", "needle[0-9]+x", "x\\nline", "zne+dle",
                              "(ok|no) ERROR$",          "line 8[0-9]9 ", "(z)\\1nee"};
    for (const char* re : patterns) {
        for (std::int64_t p :
             {(std::int64_t)0, (std::int64_t)5000, (std::int64_t)20011, (std::int64_t)data.size() - 30}) {
            Result r[2];
            for (int filter = 0; filter < 2; filter++) {
                SetRegexpFilter(filter == 1);
                TestView::Options o;
                o.blk_size = 64;
                o.blk_limit = 0;
                o.max_width = 24;
                TestView t(data, o);
                VIEW_INFO* fi = &t.vi;
                fi->search.iRegBufLineMax = 7;
                fi->search.iRegBufMax = LINE_BUF_SIZE + 400;
                std::memcpy(fi->pat.search_str, re, std::strlen(re) + 1);
                fi->pat.search_len = fi->pat.regexp_len = (int)std::strlen(re);
                fi->pat.search_type = SEARCH_REGEXP;
                int rc = search_forward(fi, p);
                r[filter] = Result{rc, fi->search.l_search_pos, fi->pat.search_len, fi->search.l_search_line};
            }
            SetRegexpFilter(true);
            if (p == 0) {
                EXPECT_EQ(r[1].rc, 0) << re;   // each is found somewhere
            }
            EXPECT_EQ(r[0].rc, r[1].rc) << re << " from " << p;
            EXPECT_EQ(r[0].pos, r[1].pos) << re << " from " << p;
            EXPECT_EQ(r[0].len, r[1].len) << re << " from " << p;
            EXPECT_EQ(r[0].line, r[1].line) << re << " from " << p;
        }
    }
}

TEST(RegexpGlue, EnginesMessagesMapToOurs) {
    EXPECT_STREQ(RegexpMessage("Memory exhausted"), "Out of memory");
    EXPECT_STREQ(RegexpMessage("Regular expression too big"), "Regular expression too complex");
    EXPECT_STREQ(RegexpMessage("Premature end of regular expression"), "Regular expression ends prematurely");
    EXPECT_STREQ(RegexpMessage("Invalid preceding regular expression"), "Badly placed special character");
    EXPECT_STREQ(RegexpMessage(nullptr), "Badly placed special character");
}

}   // namespace
