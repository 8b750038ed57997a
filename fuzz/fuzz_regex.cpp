// Differential fuzz target of the regular-expression engine against glibc's GNU regex: a
// pattern and a text made together from the input (tokens of the syntax, texts with line ends,
// UTF-8 and stray bytes), under UTF-8 and under the one-byte locale. From several starts the
// engine finds glibc's leftmost-longest match (position and length), and its filter over the
// text's bytes never starts later than that match.
//
// Input: one byte of options (bit 0 UTF-8, bit 1 ASCII text), then token bytes; a 0xFF byte ends the pattern, the rest makes the
// text.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <regex.h>
#include <string>

#include "fuzz/fuzz_check.h"
#include "lister/regex_engine.h"
#include "lister/regex_syntax.h"
#include "lister/search.h"

namespace {

const char* const kPatternTokens[] = {
    "a",   "b",   "c",   "_",   "1",     " ",     "-",   "\xC3\xA9", "\xE9",  "\\xE9", "(",
    ")",   "|",   "*",   "+",   "?",     ".",     "[",   "]",        "[^",    "^",     "$",
    "\\",  "\\w", "\\W", "\\s", "\\S",   "\\b",   "\\B", "\\<",      "\\>",   "\\`",   "\\'",
    "\\n", "\\r", "\\t", "a-c", "[.a.]", "[=a=]", "\\1", "\\2",      "[a-z]", "[^a]",  "\\.",
    "\\*", "\\(", "\\|", "x",   "\\d",   "{",     "\n",  "[:alpha:]"};
// ASCII first: with option bit 2 the text takes only those (so that RE2 reads it under UTF-8).
const char* const kTextTokens[] = {"a",  "b",  "c",        " ",    "\n",           "_",   "1", "-", "x", "*",
                                   "\t", "\r", "\xC3\xA9", "\xE9", "\xE4\xB8\xAD", "\xC3"};
constexpr unsigned kAsciiTokens = 12;

struct Hit {
    int pos, len;
    bool operator==(const Hit&) const = default;
};

// Bytes outside printable ASCII as \xHH, for the report of a failure.
std::string Shown(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char b[8];
        std::snprintf(b, sizeof b, c < 0x20 || c >= 0x7F ? "\\x%02X" : "%c", c);
        out += b;
    }
    return out;
}

Hit Glibc(re_pattern_buffer* pb, const std::string& t, int start) {
    const int n = (int)t.size();
    regoff_t at = re_search_2(pb, t.data(), n, nullptr, 0, start, n - start, nullptr, n);
    if (at < 0) return Hit{(int)at, 0};
    return Hit{(int)at, (int)re_match_2(pb, t.data(), n, nullptr, 0, at, nullptr, n)};
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || size > 400) return 0;
    const bool utf8 = data[0] & 1;
    std::setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
    std::string text_re, text;
    size_t i = 1;
    for (; i < size && data[i] != 0xFF; i++)
        text_re += kPatternTokens[data[i] % (sizeof kPatternTokens / sizeof *kPatternTokens)];
    const unsigned text_tokens = (data[0] & 2) ? kAsciiTokens : sizeof kTextTokens / sizeof *kTextTokens;
    for (i++; i < size; i++) text += kTextTokens[data[i] % text_tokens];
    if (text_re.size() > (size_t)SEARCH_STR_MAX) text_re.resize(SEARCH_STR_MAX);

    char prepared[2 * SEARCH_STR_MAX + 1];
    const int plen = RegexpPrepare(text_re.data(), (int)text_re.size(), prepared);
    if (plen < 0) return 0;
    re_pattern_buffer pb;
    std::memset(&pb, 0, sizeof pb);
    re_set_syntax(SearchRegexpSyntax());
    const char* msg = re_compile_pattern(prepared, (size_t)plen, &pb);
    RegexEngine engine;
    const char* emsg = engine.Compile(prepared, plen);
    FUZZ_CHECK((msg == nullptr) == (emsg == nullptr));
    if (msg == nullptr) {
        // Every pattern glibc takes is read by the translation too.
        const Re2Forms forms = TranslateRegexp(prepared, plen, ByteSets(utf8));
        if (!forms.parsed)
            std::fprintf(stderr, "not read: '%s'\n", Shown(std::string(prepared, (size_t)plen)).c_str());
        FUZZ_CHECK(forms.parsed);
    }
    if (msg != nullptr || engine.NeedsGlibc()) {
        regfree(&pb);
        return 0;   // refused, or back references: glibc itself runs them
    }
    const int n = (int)text.size();
    for (int start : {0, 1, n / 2, n}) {
        if (start > n) continue;
        const Hit want = Glibc(&pb, text, start);
        // glibc under UTF-8, from a start past 0, can find a match with \B that its own
        // re_match_2 then denies (and that is not there): no answer to compare with.
        if (want.pos >= 0 && want.len < 0) continue;
        Hit got{0, 0};
        got.pos = engine.Find((const unsigned char*)text.data(), n, start, &got.len);
        if (got.pos < 0) got.len = 0;
        if (!(got == want))
            std::fprintf(stderr, "%s pattern '%s' text '%s' start %d: glibc %d+%d, engine %d+%d\n",
                         utf8 ? "UTF-8" : "C", Shown(std::string(prepared, (size_t)plen)).c_str(),
                         Shown(text).c_str(), start, want.pos, want.len, got.pos, got.len);
        FUZZ_CHECK(got == want);
        if (want.pos >= 0 && engine.HasFilter()) {
            std::int64_t f = engine.FilterFirst((const unsigned char*)text.data() + start, n - start);
            if (!(f >= 0 && start + f <= want.pos))
                std::fprintf(stderr, "%s pattern '%s' text '%s' start %d: glibc %d, filter %d\n",
                             utf8 ? "UTF-8" : "C", Shown(std::string(prepared, (size_t)plen)).c_str(),
                             Shown(text).c_str(), start, want.pos, (int)f);
            FUZZ_CHECK(f >= 0 && start + f <= want.pos);
        }
    }
    regfree(&pb);
    return 0;
}
