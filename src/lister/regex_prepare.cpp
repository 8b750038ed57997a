// The viewer's regular-expression syntax: glibc's syntax bits, the escapes turned into bytes, the
// viewer's texts for the engine's messages.
#include "lister/regex_prepare.h"

#include <cctype>
#include <cstring>
#include <libintl.h>
#include <regex.h>

#include "lister/search_internal.h"

using searchimpl::HexValue;
using searchimpl::IsHex;

namespace {

// Byte denoted by the escape letter, or -1 when it is not one of ours.
int EscapeByte(char c) {
    switch (std::tolower((unsigned char)c)) {
        case 'a': return 0x07;
        case 'f': return 0x0C;
        case 'n': return 0x0A;
        case 'r': return 0x0D;
        case 't': return 0x09;
        default: return -1;
    }
}

bool IsSpecial(unsigned char c) { return std::strchr(".[]*+?^$|()\\", c) != nullptr && c != 0; }

// What the last token written was, for telling a repetition operator from a literal.
enum class Prev { Start, Atom, Repeat };

}   // namespace

unsigned long SearchRegexpSyntax() {
    // Parentheses and | without backslash; + and ? operators; back references and the GNU word
    // and buffer operators (both on by default); newline ordinary; anchors and repetition
    // operators special only where an operator can stand (the context bits stay off).
    return RE_NO_BK_PARENS | RE_NO_BK_VBAR;
}

int RegexpPrepare(const char* text, int len, char* out) {
    int o = 0;
    bool in_list = false;
    Prev prev = Prev::Start;
    for (int i = 0; i < len; i++) {
        char c = text[i];
        if (!in_list && (c == '*' || c == '+' || c == '?')) {
            if (prev == Prev::Repeat) {
                // The engine copies an operand once per stacked operator, so "a+++..." would
                // take memory exponential in their number; one operator means the same:
                // a run of + stays +, of ? stays ?, any mix is *.
                if (out[o - 1] != c) out[o - 1] = '*';
                continue;
            }
            // At the start of the pattern or of a group or alternative it is a literal.
            prev = prev == Prev::Start ? Prev::Atom : Prev::Repeat;
            out[o++] = c;
            continue;
        }
        if (!in_list)
            prev = (c == '(' || c == '|' || (c == '^' && prev == Prev::Start)) ? Prev::Start : Prev::Atom;
        if (c == '\\' && i + 1 < len) {
            char e = text[i + 1];
            int byte = EscapeByte(e);
            if (byte < 0 && (e == 'x' || e == 'X')) {
                if (i + 3 >= len || !IsHex(text[i + 2]) || !IsHex(text[i + 3])) return -1;
                byte = HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]);
                i += 2;
            }
            if (byte < 0 && in_list) {
                // In a list a backslash is an ordinary member; what follows it (a ] too) is
                // read as usual.
                out[o++] = c;
                continue;
            }
            if (byte < 0) {
                // Not ours: the engine's escape.
                out[o++] = c;
                out[o++] = e;
                i++;
                continue;
            }
            i++;
            // A byte from an escape always stands for itself.
            if (!in_list && IsSpecial((unsigned char)byte)) out[o++] = '\\';
            out[o++] = (char)byte;
            continue;
        }
        out[o++] = c;
        if (in_list) {
            if (c == ']') in_list = false;
        } else if (c == '[') {
            in_list = true;
            // A leading ^ and a ] right after the bracket belong to the list.
            if (i + 1 < len && text[i + 1] == '^') out[o++] = text[++i];
            if (i + 1 < len && text[i + 1] == ']') out[o++] = text[++i];
        }
    }
    return o;
}

const char* RegexpMessage(const char* engine_msg) {
    static const struct {
        const char* engine;
        const char* ours;
    } table[] = {
        {"Invalid back reference", "Bad match register number"},
        {"Unmatched ( or \\(", "Badly placed parenthesis"},
        {"Unmatched ) or \\)", "Badly placed parenthesis"},
        {"Memory exhausted", "Out of memory"},
        {"Trailing backslash", "Regular expression ends prematurely"},
        {"Premature end of regular expression", "Regular expression ends prematurely"},
        {"Unmatched [, [^, [:, [., or [=", "Regular expression ends prematurely"},
        {"Unmatched [ or [^", "Regular expression ends prematurely"},
        {"Unmatched \\{", "Regular expression ends prematurely"},
        {"Regular expression too big", "Regular expression too complex"},
    };
    if (engine_msg != nullptr) {
        for (const auto& row : table) {
            // The engine may hand out its messages translated.
            if (std::strcmp(engine_msg, row.engine) == 0 ||
                std::strcmp(engine_msg, dgettext("libc", row.engine)) == 0)
                return row.ours;
        }
    }
    return "Badly placed special character";
}
