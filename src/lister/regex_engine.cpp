// The viewer's regular-expression engine: glibc's GNU regex and RE2 side by side.
#include "lister/regex_engine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <re2/re2.h>

#include "lister/regex_syntax.h"
#include "lister/search.h"

namespace {

std::unique_ptr<re2::RE2> Re2Of(const std::string& pattern, bool longest) {
    if (pattern.empty()) return nullptr;
    re2::RE2::Options o;
    o.set_encoding(re2::RE2::Options::EncodingLatin1);
    o.set_longest_match(longest);
    o.set_log_errors(false);
    o.set_max_mem(64 << 20);
    auto re = std::make_unique<re2::RE2>(pattern, o);
    if (!re->ok()) return nullptr;
    return re;
}

// No byte of text[0, n) has its top bit set.
bool Ascii(const unsigned char* text, int n) {
    std::uint64_t acc = 0;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + i, 8);
        acc |= w;
    }
    for (; i < n; i++) acc |= text[i];
    return (acc & 0x8080808080808080ull) == 0;
}

// The first byte at or after `from` in text[0, n) with its top bit set; n when none.
int FirstHigh(const unsigned char* text, int from, int n) {
    int i = from;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    for (; i < n; i++)
        if (text[i] & 0x80) return i;
    return n;
}

// Where the line holding text[at] ends: its line feed, or n.
int LineEnd(const unsigned char* text, int at, int n) {
    const void* lf = std::memchr(text + at, '\n', (size_t)(n - at));
    return lf != nullptr ? (int)((const unsigned char*)lf - text) : n;
}

}   // namespace

RegexEngine::RegexEngine() { std::memset(&pb_, 0, sizeof pb_); }

RegexEngine::~RegexEngine() {
    if (compiled_) regfree(&pb_);   // also frees the fastmap
}

const char* RegexEngine::Compile(const char* re, int len, bool fast) {
    re_set_syntax(SearchRegexpSyntax());
    // The fastmap only speeds glibc's search up; regfree releases it with the pattern.
    pb_.fastmap = (char*)std::malloc(256);
    const char* msg = re_compile_pattern(re, (size_t)len, &pb_);
    compiled_ = true;
    if (msg != nullptr) return msg;
    utf8_ = MB_CUR_MAX > 1;
    re_.assign(re, (size_t)len);
    const ByteSets sets(utf8_);
    const Re2Forms forms = TranslateRegexp(re, len, sets);
    // A pattern this reader does not follow, or one with a back reference, stays with glibc.
    backref_ = !forms.parsed || forms.backref;
    newline_ = !forms.parsed || forms.newline;
    buffer_ = !forms.parsed || forms.buffer;
    if (fast && forms.parsed) {
        exact_ = Re2Of(forms.exact, true);
        filter_ = Re2Of(forms.filter, false);
    }
    return nullptr;
}

bool RegexEngine::FastFor(const unsigned char* text, int n) const {
    return exact_ != nullptr && (!utf8_ || Ascii(text, n));
}

int RegexEngine::Find(const unsigned char* text, int n, int start, int* len) {
    if (FastFor(text, n)) return Re2Find(text, n, start, n, len);
    // Under UTF-8 on text with other bytes: a pattern whose matches stay within their line takes
    // RE2 on the runs of ASCII lines and glibc only on the lines that need it.
    if (exact_ != nullptr && LineLocal()) return FindByLines(text, n, start, len);
    return GlibcFind(text, n, start, n, len);
}

int RegexEngine::Re2Find(const unsigned char* text, int n, int start, int end, int* len) const {
    re2::StringPiece all((const char*)text, (size_t)n), m;
    if (!exact_->Match(all, (size_t)start, (size_t)end, re2::RE2::UNANCHORED, &m, 1)) return -1;
    *len = (int)m.size();
    return (int)(m.data() - (const char*)text);
}

int RegexEngine::GlibcFind(const unsigned char* text, int n, int start, int last, int* len) {
    const char* s = (const char*)text;
    regoff_t at = re_search_2(&pb_, s, n, nullptr, 0, start, last - start, nullptr, n);
    if (at < 0) return at == -2 ? -2 : -1;
    regoff_t mlen = re_match_2(&pb_, s, n, nullptr, 0, at, nullptr, n);
    *len = mlen < 0 ? 0 : (int)mlen;
    return (int)at;
}

int RegexEngine::FindByLines(const unsigned char* text, int n, int start, int* len) {
    // From the start of start's line: a character before `start` decides \b and \< there.
    int from = start;
    while (from > 0 && text[from - 1] != '\n') from--;
    int high = FirstHigh(text, from, n);
    for (;;) {
        if (high == n) return Re2Find(text, n, std::max(from, start), n, len);
        // The lines before the one holding that byte are ASCII: RE2, up to their last line end.
        int line = high;
        while (line > from && text[line - 1] != '\n') line--;
        if (line > from) {
            if (int at = Re2Find(text, n, std::max(from, start), line - 1, len); at != -1) return at;
        }
        // That line and the ones after it that also hold such bytes: glibc, for starts in them.
        int end = LineEnd(text, high, n);
        while (end < n) {
            high = FirstHigh(text, end + 1, n);
            const int next = LineEnd(text, end + 1, n);
            if (high >= next) break;   // the next line is ASCII
            end = next;
        }
        if (int at = GlibcFind(text, n, std::max(line, start), end, len); at != -1) return at;
        if (end >= n) return -1;
        from = end + 1;
    }
}

std::int64_t RegexEngine::FilterFirst(const unsigned char* data, std::int64_t n) const {
    re2::StringPiece all((const char*)data, (size_t)n), m;
    if (!filter_->Match(all, 0, (size_t)n, re2::RE2::UNANCHORED, &m, 1)) return -1;
    return m.data() - (const char*)data;
}

void RegexEngine::LiteralGuards(const unsigned char* lit, int len, std::bitset<256>* before,
                                std::bitset<256>* after) const {
    if (!::LiteralGuards(re_.data(), (int)re_.size(), ByteSets(utf8_), lit, len, before, after)) {
        before->set();
        after->set();
    }
}
