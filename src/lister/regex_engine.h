// The viewer's regular-expression engine: glibc's GNU regex for the syntax, the messages and the
// patterns only it can match (back references), RE2 (linear time, leftmost-longest) for every
// pattern and text on which it gives glibc's matches, and an RE2 filter over the file's bytes
// that says where a match can start.
#pragma once
#include <cstdint>
#include <bitset>
#include <memory>
#include <regex.h>
#include <string>

namespace re2 {
class RE2;
}

class RegexEngine {
public:
    RegexEngine();
    ~RegexEngine();
    RegexEngine(const RegexEngine&) = delete;
    RegexEngine& operator=(const RegexEngine&) = delete;

    // Compiles the pattern (after RegexpPrepare) under the current locale; null, or glibc's
    // message for a pattern it refuses. `fast` off keeps to glibc alone (for comparisons).
    const char* Compile(const char* re, int len, bool fast = true);

    // Back references: only glibc matches them, in time that may grow exponentially.
    bool NeedsGlibc() const { return backref_; }
    // Some match may hold a line end.
    bool MayHoldNewline() const { return newline_; }
    // Every match lies within a line and depends on that line alone (no line end, no \` or \').
    bool LineLocal() const { return !newline_ && !buffer_ && !backref_; }

    // The leftmost-longest match in text[0, n) that starts at or after `start` (^ and \b look
    // at the text before it, \` is position 0 and \' position n). Its position, with its length
    // in *len; -1 when none; -2 when the engine failed.
    int Find(const unsigned char* text, int n, int start, int* len);

    // A filter over the file's bytes exists: FilterFirst gives the first position in data[0, n)
    // where a match of the gathered lines could start (-1 when none can), given that no match
    // holds a line end (the data is cut after a line feed).
    bool HasFilter() const { return filter_ != nullptr; }
    std::int64_t FilterFirst(const unsigned char* data, std::int64_t n) const;

    // Bytes that may stand just before and after the literal run `lit` of the pattern where a
    // match holds it (all bytes on a side the pattern leaves open).
    void LiteralGuards(const unsigned char* lit, int len, std::bitset<256>* before,
                       std::bitset<256>* after) const;

    // Which engine would take this text (for tests): true for RE2.
    bool FastFor(const unsigned char* text, int n) const;

private:
    // RE2 for matches starting in [start, end], glibc for starts in [start, last]; both see all
    // of text[0, n) as the context of anchors and word operators.
    int Re2Find(const unsigned char* text, int n, int start, int end, int* len) const;
    int GlibcFind(const unsigned char* text, int n, int start, int last, int* len);
    int FindByLines(const unsigned char* text, int n, int start, int* len);

    re_pattern_buffer pb_;
    bool compiled_ = false;
    std::string re_;   // the pattern compiled
    bool utf8_ = false;
    bool backref_ = false;
    bool newline_ = false;
    bool buffer_ = false;
    std::unique_ptr<re2::RE2> exact_, filter_;
};
