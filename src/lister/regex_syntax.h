// The viewer's regular expressions (GNU syntax: parentheses and | without backslash, + and ?
// operators, back references, word and buffer operators, newline ordinary, anchors and
// repetition operators special only where an operator can stand) read into a tree and written
// out again for RE2, so that RE2 gives the matches glibc's engine gives.
#pragma once
#include <bitset>
#include <string>

// What glibc's engine says of single characters in the current locale: which bytes a list,
// `.`, \w or \s takes. Lists are asked of glibc itself, so ranges, collating elements and
// equivalence classes mean what they mean there.
class ByteSets {
public:
    explicit ByteSets(bool utf8) : utf8_(utf8) {}
    bool Utf8() const { return utf8_; }
    // The bytes (all 256 in a one-byte locale, the ASCII ones under UTF-8) that the pattern of
    // one character (a list such as "[a-z]", ".", "\w") matches on its own; false when glibc
    // refuses the pattern.
    bool Members(const std::string& one_char, std::bitset<256>* out) const;

private:
    bool utf8_;
};

// RE2 patterns for one regular expression (already through RegexpPrepare).
struct Re2Forms {
    bool parsed = false;    // false: the text is not one this reader follows exactly
    bool backref = false;   // holds a back reference
    bool newline = false;   // some match may hold a line end
    bool buffer = false;    // holds \` or \' (the start or end of the gathered chunk)
    // Matches exactly as glibc's engine in a one-byte locale, or under UTF-8 on text of ASCII
    // bytes only (RE2 reading bytes as Latin-1, leftmost-longest); empty when RE2 cannot say
    // the same (back references, a word-start or word-end operator it cannot place).
    std::string exact;
    // Finds, in the file's bytes read straight, a match wherever glibc's engine would find one
    // in the gathered lines (anchors dropped, every character of several bytes allowed for);
    // empty when there is no such form (back references, matches that may hold a line end).
    std::string filter;
};

Re2Forms TranslateRegexp(const char* re, int len, const ByteSets& sets);

// Bytes that may stand just before and just after a literal run of the pattern (a run of
// characters at its top level, such as RegexpLiteral names) in the file's bytes, wherever a
// match holds the run there: all 256 on a side the pattern does not fix. False when the run is
// not found as such.
bool LiteralGuards(const char* re, int len, const ByteSets& sets, const unsigned char* lit, int lit_len,
                   std::bitset<256>* before, std::bitset<256>* after);
