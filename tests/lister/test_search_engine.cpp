// The regular-expression engine on its own: GNU-syntax cases with the extents glibc gives, found
// by glibc's engine alone and by the engine with RE2 (which must then be the one that ran), and
// the filter over the file's bytes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "lister/regex_engine.h"
#include "lister/search.h"

namespace {

struct Case {
    const char* re;     // as typed at the prompt
    const char* text;   // a chunk of gathered lines
    int start;
    int pos, len;   // the match, -1 when none
};

// Runs one case on an engine; the match as "pos+len".
std::string Run(const Case& c, bool fast, bool* used_re2) {
    char prepared[2 * SEARCH_STR_MAX + 1];
    int plen = RegexpPrepare(c.re, (int)std::strlen(c.re), prepared);
    RegexEngine e;
    if (plen < 0 || e.Compile(prepared, plen, fast) != nullptr) return "refused";
    const auto* t = (const unsigned char*)c.text;
    const int n = (int)std::strlen(c.text);
    *used_re2 = e.FastFor(t, n) && !e.NeedsGlibc();
    int len = 0;
    int pos = e.Find(t, n, c.start, &len);
    return pos < 0 ? "none" : std::to_string(pos) + "+" + std::to_string(len);
}

void Check(const Case* cases, size_t count, const char* locale, bool expect_re2) {
    ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
    for (size_t i = 0; i < count; i++) {
        const Case& c = cases[i];
        const std::string want = c.pos < 0 ? "none" : std::to_string(c.pos) + "+" + std::to_string(c.len);
        bool re2 = false;
        EXPECT_EQ(Run(c, false, &re2), want) << "glibc: " << c.re << " in " << c.text;
        EXPECT_FALSE(re2);
        EXPECT_EQ(Run(c, true, &re2), want) << "engine: " << c.re << " in " << c.text;
        if (expect_re2) { EXPECT_TRUE(re2) << c.re << " in " << c.text; }
    }
}

TEST(SearchEngine, GnuSyntaxOnAsciiText) {
    const Case cases[] = {
        {"a|ab", "xab", 0, 1, 2},   // the longest of the leftmost matches
        {"(foo|foobar)x?", "foobarx", 0, 0, 7},
        {"ab+c", "xx abbbc", 0, 3, 5},
        {"ab?c", "ac", 0, 0, 2},
        {"\\w+", "--ab_9 x", 0, 2, 4},
        {"\\W+", "ab, cd", 0, 2, 2},
        {"\\s+", "a \t\nb", 0, 1, 3},
        {"\\S+", "  ab ", 0, 2, 2},
        {"\\<cd", "abcd cd", 0, 5, 2},
        {"ab\\>", "abc ab", 0, 4, 2},
        {"x\\>", "x_ x", 0, 3, 1},   // _ is a word character
        {"\\bx", "ax x", 0, 3, 1},
        {"\\Bx", "ax x", 0, 1, 1},
        {"\\bb", "ab b", 1, 3, 1},      // the text before the start counts
        {"\\`ab", "ab ab", 1, -1, 0},   // the start of the chunk only
        {"\\`ab", "ab ab", 0, 0, 2},
        {"ab\\'", "ab ab", 0, 3, 2},
        {"^b", "ab\nb", 0, 3, 1},   // at line starts
        {"^b", "bb", 1, -1, 0},
        {"a$", "a\nba", 0, 0, 1},
        {"a$|q", "ba", 0, 1, 1},   // $ before | is an anchor
        {"a$b", "a$b", 0, 0, 3},   // elsewhere a character
        {"a^b", "a^b", 0, 0, 3},
        {"(^a)", "ba\na", 0, 3, 1},   // ^ after ( is an anchor
        {"b|^a", "ca\na", 0, 3, 1},
        {"^*a", "*a", 0, 0, 2},    // an anchor is never repeated
        {"a|*b", "*b", 0, 0, 2},   // * where no operator stands is a character
        {"(*a)", "x*a", 0, 1, 2},
        {"\\<*a", "*a", 0, -1, 0},    // \< then a literal *: never a word start
        {"[]a]+", "x]a]", 0, 1, 3},   // ] first in a list is a member
        {"[a-]+", "x-a-", 0, 1, 3},
        {"[^a]+", "aa\nb", 0, 2, 2},       // a negated list takes a line end
        {".+", "ab\ncd", 0, 0, 2},         // . does not
        {"[[:alpha:]]", "a:]", 0, 1, 2},   // no classes: [[:alph] then ]
        {"[\\]x", "\\x", 0, 0, 2},         // a backslash in a list is a member
        {"a{2}", "aa a{2}", 0, 3, 4},      // no intervals
        {"\\d", "1d", 0, 1, 1},            // an unknown escape is the character
        {"a\\x41\\t", "aA\t", 0, 0, 3},
        {"a\\nb", "a\nb", 0, 0, 3},   // a match may span lines
        {"z*", "abc", 1, 1, 0},       // an empty match at the start
        {"(a|)+b", "aab", 0, 0, 3},
        {"()x", "x", 0, 0, 1},
        {"x(|y)+", "xyy", 0, 0, 3},
    };
    Check(cases, sizeof cases / sizeof *cases, "C.UTF-8", true);
}

TEST(SearchEngine, BackReferencesAndOtherTextStayWithGlibc) {
    // Back references, and under UTF-8 text with other bytes, are glibc's alone.
    const Case cases[] = {
        {"(a)(b)\\2\\1", "xabba", 0, 1, 4},
        {"(cd)\\1", "abab cdcd", 0, 5, 4},
        {"a.c",
         "xa\xC3\xA9"
         "c",
         0, 1, 4},   // . takes a character
        {"caf[^a]s", "caf\xC3\xA9s", 0, 0, 6},
        {"\\w+", "\xC3\xA9t\xC3\xA9 x", 0, 0, 5},   // é is a word character
    };
    Check(cases, sizeof cases / sizeof *cases, "C.UTF-8", false);
}

TEST(SearchEngine, Utf8ChunkOfAsciiAndOtherLines) {
    // Under UTF-8 a chunk of ASCII lines and lines with other characters: RE2 takes the ASCII
    // lines, glibc the others; both answer as glibc does over the whole chunk, anchors and word
    // operators looking past where each one starts and stops.
    const Case cases[] = {
        {"b+", "\xC3\xA9\nabbb\n", 0, 4, 3},
        {"a.c",
         "xyz\nxa\xC3\xA9"
         "c\nabc\n",
         0, 5, 4},
        {"a.c",
         "xa\xC3\xA9"
         "c\nabc\n",
         6, 6, 3},
        {"\\bt", "\xC3\xA9t xt\n", 2, -1, 0},
        {"t\\b", "xt\xC3\xA9\nt\n", 0, 5, 1},
        {"^$", "\xC3\xA9\n\nab\n", 0, 3, 0},
        {"b$", "ab\n\xC3\xA9 b\n", 0, 1, 1},
        {"b$", "ax\n\xC3\xA9 b\nb\n", 0, 6, 1},
        {"[^a]b",
         "ab\nab\n\xC3\xA9"
         "b\n",
         0, 6, 3},
    };
    Check(cases, sizeof cases / sizeof *cases, "C.UTF-8", false);
}

TEST(SearchEngine, OneByteLocale) {
    // Every byte is a character; RE2 takes any text.
    const Case cases[] = {
        {"a..c",
         "xa\xC3\xA9"
         "c",
         0, 1, 4},
        {"\\w+", "\xE9t\xE9 x", 0, 1, 1},
        {"[\\xE0-\\xFF]+", "ab\xE9\xFF", 0, 2, 2},
        {"\\xE9|\\xE9c",
         "x\xE9"
         "c",
         0, 1, 2},   // alternatives sharing a byte above 0x7F
        {"\\<\\xE9", "a\xE9", 0, -1, 0},
    };
    Check(cases, sizeof cases / sizeof *cases, "C", true);
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

TEST(SearchEngine, FilterFindsWhereAMatchCanStart) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    struct {
        const char* re;
        bool filter;   // a filter exists
        const char* bytes;
        int first;   // where it says a match can start, -1 nowhere
    } cases[] = {
        {"^ab$", true, "xab\r\nab", 1},   // anchors dropped: CR LF lines are not yet one LF
        {"\\<a.c\\>", true,
         "zz a\xC3\xA9"
         "c",
         3},                        // . as any character of several bytes
        {"[^x]y", false, "", -1},   // may hold a line end: no filter
        {"a\\nb", false, "", -1},
        {"(a)\\1", false, "", -1},
        {"blo+ck", true, "a bloock", 2},
        {"blo+ck", true, "a blck\nblack", -1},
    };
    for (const auto& c : cases) {
        char prepared[2 * SEARCH_STR_MAX + 1];
        int plen = RegexpPrepare(c.re, (int)std::strlen(c.re), prepared);
        RegexEngine e;
        ASSERT_EQ(e.Compile(prepared, plen), nullptr) << c.re;
        EXPECT_EQ(e.HasFilter(), c.filter) << c.re;
        if (c.filter) {
            EXPECT_EQ(e.FilterFirst((const unsigned char*)c.bytes, (std::int64_t)std::strlen(c.bytes)),
                      c.first)
                << c.re;
        }
    }
}

TEST(SearchEngine, BytesBesideTheLiteral) {
    // What may stand next to the literal where a match holds it: the neighbours' sets, every byte
    // where a neighbour may be empty or is missing.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    struct {
        const char* re;
        const char* lit;
        const char* before_in;   // bytes that must be allowed before, and one that must not
        char before_out;
        const char* after_in;
        char after_out;
    } cases[] = {
        {"[0-9][0-9]-[0-9]", "-", "09", 'a', "05", '-'},
        {"x+ab[cd]", "ab", "x", 'y', "cd", 'e'},
        {"\\bfoo.", "foo", "\x01a ", 0, "a \t", '\n'},   // an anchor or . leaves a side open
    };
    for (const auto& c : cases) {
        char prepared[2 * SEARCH_STR_MAX + 1];
        int plen = RegexpPrepare(c.re, (int)std::strlen(c.re), prepared);
        RegexEngine e;
        ASSERT_EQ(e.Compile(prepared, plen), nullptr) << c.re;
        std::bitset<256> before, after;
        e.LiteralGuards((const unsigned char*)c.lit, (int)std::strlen(c.lit), &before, &after);
        for (const char* b = c.before_in; *b; b++) EXPECT_TRUE(before[(unsigned char)*b]) << c.re;
        if (c.before_out) { EXPECT_FALSE(before[(unsigned char)c.before_out]) << c.re; }
        for (const char* a = c.after_in; *a; a++) EXPECT_TRUE(after[(unsigned char)*a]) << c.re;
        if (c.after_out) { EXPECT_FALSE(after[(unsigned char)c.after_out]) << c.re; }
    }
}

}   // namespace
