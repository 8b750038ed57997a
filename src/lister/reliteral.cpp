// Literal runs and back references of a regular expression in the viewer's syntax: parentheses
// and | without backslash, + and ? operators, no intervals, anchors and repetition operators
// special only where an operator can stand, a backslash in a list an ordinary member.
#include "lister/reliteral.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Escapes of the engine that are not a character: back references, word and buffer operators.
bool IsOperatorEscape(unsigned char c) {
    return (c >= '1' && c <= '9') || std::strchr("wWsSbB<>`'", c) != nullptr;
}

bool IsRepeat(unsigned char c) { return c == '*' || c == '+' || c == '?'; }

// Index just past the list that starts with the [ at re[i], or -1 when the list holds a
// bracket (a class, collating element or equivalence class may start there) or is not closed.
int SkipList(const char* re, int len, int i) {
    i++;
    if (i < len && re[i] == '^') i++;
    if (i < len && re[i] == ']') i++;   // a ] right after the bracket is a member
    for (; i < len; i++) {
        if (re[i] == ']') return i + 1;
        if (re[i] == '[') return -1;
    }
    return -1;
}

// Index just past the group that starts with the ( at re[i], or -1 when it is not closed or
// holds a list that SkipList refuses.
// How often a byte is met in common text, roughly (1 to 255 in about 2,600).
int Frequency(unsigned char c) {
    static const unsigned char lower[26] = {130, 25,  50, 70, 200, 38,  33,  95, 120, 3,  12, 70, 42,
                                            120, 125, 35, 2,  105, 110, 150, 45, 17,  32, 4,  32, 2};
    if (c >= 'a' && c <= 'z') return lower[c - 'a'];
    if (c >= 'A' && c <= 'Z') return 1 + lower[c - 'A'] / 10;
    if (c >= '0' && c <= '9') return 25;
    switch (c) {
        case ' ': return 255;
        case '\t': return 20;
        case '.': return 25;
        case ',': return 20;
        case '-':
        case '_':
        case '/':
        case '(':
        case ')':
        case '"':
        case '\'': return 8;
        case ';':
        case ':':
        case '=': return 6;
        default: return c >= 0x80 ? 4 : 3;
    }
}

// How rare the run is in common text, taking its bytes as independent: the logarithm of the
// chance of meeting it at a given place (lower is rarer).
double Rarity(const unsigned char* run, int n) {
    double r = 0;
    for (int i = 0; i < n; i++) r += std::log((double)Frequency(run[i]) / 2600.0);
    return r;
}

int SkipGroup(const char* re, int len, int i) {
    int depth = 0;
    while (i < len) {
        char c = re[i];
        if (c == '\\') {
            i += 2;
        } else if (c == '[') {
            i = SkipList(re, len, i);
            if (i < 0) return -1;
        } else {
            if (c == '(') depth++;
            if (c == ')' && --depth == 0) return i + 1;
            i++;
        }
    }
    return -1;
}

}   // namespace

namespace {

// The runs of a pattern as they are read, keeping the rarest (chunks are searched only where the
// run is: the rarest run leaves the fewest).
struct Runs {
    unsigned char* out;
    unsigned char run[256] = {};
    int run_len = 0, best = 0;
    double best_rarity = 0;

    void End() {
        const double r = Rarity(run, run_len);
        if (run_len > 0 && (best == 0 || r < best_rarity)) {
            std::memcpy(out, run, (size_t)run_len);
            best = run_len;
            best_rarity = r;
        }
        run_len = 0;
    }
    void Add(unsigned char c) {
        if (c == '\r' || c == '\n' || run_len == (int)sizeof run) {
            End();
            if (c == '\r' || c == '\n') return;
        }
        run[run_len++] = c;
    }
};

}   // namespace

int RegexpLiteral(const char* re, int len, unsigned char* out) {
    Runs runs{out};
    int& run_len = runs.run_len;
    const unsigned char* run = runs.run;
    auto end_run = [&runs] { runs.End(); };
    auto add = [&runs](unsigned char c) { runs.Add(c); };
    bool atom = false;   // something a repetition operator would apply to precedes

    int i = 0;
    while (i < len) {
        const unsigned char c = (unsigned char)re[i];
        if (c == '|' || c == ')') return 0;
        if (IsRepeat(c)) {
            if (!atom) return 0;   // an ordinary character here
            // The atom before may be absent or repeated: it ends the run without belonging to
            // it. A character of several bytes is repeated whole, so its bytes all go.
            if (run_len > 0) {
                if (run[run_len - 1] >= 0x80) run_len = 0;
                else run_len--;
            }
            end_run();
            i++;
            continue;   // a stacked operator applies to the repetition
        }
        if (c == '^') {
            if (i != 0) return 0;   // an ordinary character here
            i++;
            atom = false;
            continue;
        }
        if (c == '$') {
            if (i != len - 1) return 0;   // an ordinary character here
            end_run();
            i++;
            atom = false;
            continue;
        }
        if (c == '.') {
            end_run();
            i++;
            atom = true;
            continue;
        }
        if (c == '[') {
            end_run();
            i = SkipList(re, len, i);
            if (i < 0) return 0;
            atom = true;
            continue;
        }
        if (c == '(') {
            end_run();
            i = SkipGroup(re, len, i);
            if (i < 0) return 0;
            atom = true;
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= len) return 0;
            const unsigned char e = (unsigned char)re[i + 1];
            i += 2;
            if (IsOperatorEscape(e)) {
                end_run();
                atom = e >= '1' && e <= '9';   // a back reference can be repeated
                if (!atom && i < len && IsRepeat((unsigned char)re[i])) return 0;
                continue;
            }
            if (e >= 0x80 || std::isalnum(e)) return 0;   // not sure what it means
            add(e);
            atom = true;
            continue;
        }
        add(c);
        atom = true;
        i++;
    }
    end_run();
    // A run met every few bytes (a lone blank) passes over nothing: the filter does better alone.
    return runs.best > 0 && runs.best_rarity > -3.0 ? 0 : runs.best;
}

bool RegexpHasBackRef(const char* re, int len) {
    for (int i = 0; i < len;) {
        if (re[i] == '\\') {
            if (i + 1 < len && re[i + 1] >= '1' && re[i + 1] <= '9') return true;
            i += 2;
        } else if (re[i] == '[') {
            int next = SkipList(re, len, i);
            if (next < 0) return true;   // unsure: as if it had one
            i = next;
        } else {
            i++;
        }
    }
    return false;
}
