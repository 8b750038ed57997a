// Number formatting: free-width thousands separators and fixed-width columns with "#" overflow.
#include "common/numfmt.h"
#include <cstring>
#include "cons32/yassert.h"

namespace {

// Separator positions in force, as a bit mask over the field's positions (0 at the left).
constexpr unsigned Sep(int pos) { return 1u << pos; }

char* Overflow(char* buf, int width) {
    std::memset(buf, '#', width);
    buf[width] = '\0';
    return buf;
}

// Right-justifies value in width positions, filling from the right: a separator position in force
// takes a comma while digits remain; once the digits run out everything to the left is blank.
// The caller has checked that the value fits.
char* FormatFixed(char* buf, int width, std::uint64_t value, unsigned seps) {
    int pos = width - 1;
    for (;;) {
        if (seps & Sep(pos)) {
            buf[pos--] = ',';
            continue;
        }
        buf[pos--] = char('0' + value % 10);
        value /= 10;
        if (value == 0) break;
    }
    while (pos >= 0) buf[pos--] = ' ';
    buf[width] = '\0';
    return buf;
}

}   // namespace

char* num_commas(char* buf, std::uint64_t n) {
    int len = 0;
    int digits = 0;
    do {
        if (digits > 0 && digits % 3 == 0) buf[len++] = ',';
        buf[len++] = char('0' + n % 10);
        n /= 10;
        digits++;
    } while (n != 0);
    buf[len] = '\0';
    for (int i = 0, j = len - 1; i < j; i++, j--) {
        char c = buf[i];
        buf[i] = buf[j];
        buf[j] = c;
    }
    return buf;
}

char* num_fmt6(char* buf, std::int64_t n) {
    YASSERT(n >= 0);
    if (n >= 1000000) return Overflow(buf, 6);
    return FormatFixed(buf, 6, std::uint64_t(n), n <= 99999 ? Sep(2) : 0);
}

char* num_fmt7(char* buf, std::int64_t n) {
    YASSERT(n >= 0);
    if (n >= 10000000) return Overflow(buf, 7);
    return FormatFixed(buf, 7, std::uint64_t(n), n <= 999999 ? Sep(3) : 0);
}

char* num_fmt8(char* buf, std::uint64_t n) {
    if (n >= 100000000) return Overflow(buf, 8);
    return FormatFixed(buf, 8, n, n <= 9999999 ? Sep(4) : 0);
}

// Sizes beyond 32 bits can exceed ten digits; those overflow like the narrower fields.
char* num_fmt10(char* buf, std::uint64_t n) {
    if (n >= 10000000000ULL) return Overflow(buf, 10);
    unsigned seps = 0;
    if (n < 100000000) seps = Sep(6) | Sep(2);
    else if (n < 1000000000) seps = Sep(6);
    return FormatFixed(buf, 10, n, seps);
}

// A negative value whose magnitude leaves no room for the minus sign overflows to "#".
char* num_fmt11(char* buf, std::int64_t n) {
    std::uint64_t mag = n < 0 ? 0 - std::uint64_t(n) : std::uint64_t(n);
    if (mag >= 100000000000ULL) return Overflow(buf, 11);
    FormatFixed(buf, 11, mag, mag <= 999999999 ? Sep(7) | Sep(3) : 0);
    if (n < 0) {
        if (buf[0] != ' ') return Overflow(buf, 11);
        buf[0] = '-';
    }
    return buf;
}
