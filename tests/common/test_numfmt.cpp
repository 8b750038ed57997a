// Number formatters: widths, separators, blanks and "#" overflow.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "common/numfmt.h"

namespace {

// One table row: the formatter's name, the value given to it and the exact text expected, padding
// included.
struct Case {
    const char* name;
    std::int64_t value;
    const char* expected;
};

// Fills the buffer with 'X' first, so an unwritten pad position or a missing terminator shows up
// in the string built from the returned pointer. The unsigned formatters get the value cast to
// std::uint64_t. An unknown name gives "?", which matches no expected text.
std::string Fmt(const char* name, std::int64_t v) {
    char buf[32];
    std::memset(buf, 'X', sizeof buf);
    std::string f = name;
    if (f == "commas") return num_commas(buf, std::uint64_t(v));
    if (f == "fmt6") return num_fmt6(buf, v);
    if (f == "fmt7") return num_fmt7(buf, v);
    if (f == "fmt8") return num_fmt8(buf, std::uint64_t(v));
    if (f == "fmt10") return num_fmt10(buf, std::uint64_t(v));
    if (f == "fmt11") return num_fmt11(buf, v);
    return "?";
}

// Each formatter is checked at its edges: the widest value that fits with commas, the first that
// fits only without them, and the first that fills the field with '#'. For fmt6, 99999 gives
// "99,999" in six places, 100000 would need seven with a comma and is shown bare, and 1000000
// needs seven digits, so it overflows.
const Case kCases[] = {
    {"commas", 0, "0"},
    {"commas", 999, "999"},
    {"commas", 1000, "1,000"},
    {"commas", 99999, "99,999"},
    {"commas", 1234567890, "1,234,567,890"},
    {"commas", 5000000000LL, "5,000,000,000"},   // beyond 32 bits

    {"fmt6", 0, "     0"},
    {"fmt6", 999, "   999"},
    {"fmt6", 1000, " 1,000"},
    {"fmt6", 99999, "99,999"},
    {"fmt6", 100000, "100000"},
    {"fmt6", 999999, "999999"},
    {"fmt6", 1000000, "######"},

    {"fmt7", 0, "      0"},
    {"fmt7", 999, "    999"},
    {"fmt7", 1000, "  1,000"},
    {"fmt7", 999999, "999,999"},
    {"fmt7", 1000000, "1000000"},
    {"fmt7", 9999999, "9999999"},
    {"fmt7", 10000000, "#######"},

    {"fmt8", 5, "       5"},
    {"fmt8", 1234, "   1,234"},
    {"fmt8", 9999999, "9999,999"},
    {"fmt8", 10000000, "10000000"},
    {"fmt8", 99999999, "99999999"},
    {"fmt8", 100000000, "########"},
    {"fmt8", 6000000000LL, "########"},

    {"fmt10", 0, "         0"},
    {"fmt10", 999, "       999"},
    {"fmt10", 1000, "     1,000"},
    {"fmt10", 9999999, " 9,999,999"},
    {"fmt10", 99999999, "99,999,999"},
    {"fmt10", 100000000, "100000,000"},
    {"fmt10", 999999999, "999999,999"},
    {"fmt10", 1000000000, "1000000000"},
    {"fmt10", 4294967295LL, "4294967295"},
    {"fmt10", 9999999999LL, "9999999999"},
    {"fmt10", 10000000000LL, "##########"},   // a 64-bit size too wide for the field

    {"fmt11", 0, "          0"},
    {"fmt11", 1234567, "  1,234,567"},
    {"fmt11", 999999999, "999,999,999"},
    {"fmt11", 1000000000, " 1000000000"},
    {"fmt11", 99999999999LL, "99999999999"},
    {"fmt11", 100000000000LL, "###########"},
    {"fmt11", -999, "-       999"},
    {"fmt11", -1000, "-     1,000"},
    {"fmt11", -99999999, "-99,999,999"},
    // No position left for the minus sign: overflow rather than a wrong positive number.
    {"fmt11", -100000000, "###########"},
    {"fmt11", -2147483648LL, "-2147483648"},
    {"fmt11", INT64_MIN, "###########"},
};

TEST(NumFmt, TableOfForms) {
    // The name and value streamed after a failure tell which row broke.
    for (const Case& c : kCases)
        EXPECT_EQ(Fmt(c.name, c.value), c.expected) << c.name << "(" << c.value << ")";
}

// The returned pointer must be the caller's buffer itself, with the terminator at index 8, right
// after the eight-place field.
TEST(NumFmt, ReturnsTheBufferTerminatedAtItsWidth) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(num_fmt8(buf, 1), buf);
    EXPECT_EQ(buf[8], '\0');
    EXPECT_EQ(buf[9], 'X');   // nothing written beyond width + 1
}

// fmt6 and fmt7 take signed values but stop the process on a negative one; the death message must
// contain the asserted condition.
TEST(NumFmtDeath, NegativeValuesAreRefused) {
    char buf[16];
    EXPECT_DEATH(num_fmt6(buf, -1), "n >= 0");
    EXPECT_DEATH(num_fmt7(buf, -5), "n >= 0");
}

}   // namespace
