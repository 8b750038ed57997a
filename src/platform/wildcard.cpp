// Wildcard matching of file names with the OS/2 rules.
#include "platform/wildcard.h"

#include <cstring>

static inline unsigned char Fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Plain "?" and "*" matching over [p, pe) and [n, ne), backtracking to the last "*".
static bool MatchRange(const char* p, const char* pe, const char* n, const char* ne) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (n < ne) {
        if (p < pe && *p == '*') {
            star = ++p;
            resume = n;
        } else if (p < pe && (*p == '?' || Fold(*p) == Fold(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pe && *p == '*') ++p;
    return p == pe;
}

int WildMatch(const char* pattern, const char* name) {
    const char* pe = pattern + std::strlen(pattern);
    const char* ne = name + std::strlen(name);
    if (MatchRange(pattern, pe, name, ne)) return 1;
    const bool nameHasDot = std::strchr(name, '.') != nullptr;
    if (nameHasDot) return 0;
    // The extension rules: "x.*" and "x." also take a name without any dot that x matches.
    if (pe - pattern >= 2 && pe[-2] == '.' && pe[-1] == '*')
        return MatchRange(pattern, pe - 2, name, ne) ? 1 : 0;
    if (pe - pattern >= 1 && pe[-1] == '.') return MatchRange(pattern, pe - 1, name, ne) ? 1 : 0;
    return 0;
}
