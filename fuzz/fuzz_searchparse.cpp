// Fuzz target of the search prompts' parsers: the value and hex texts, and the escapes of a
// regular expression (then compiled by the engine), with exact-size buffers.
//
// Input: one selector byte, then the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "lister/search.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void CheckValue(const std::string& text) {
    unsigned char out[4];
    std::memset(out, 0xEE, sizeof out);
    char bad = 0;
    int n = ParseValue(text.c_str(), out, &bad);
    FUZZ_CHECK(n == 0 || n == 2 || n == 4);
    if (n == 0) {
        FUZZ_CHECK(text.find(bad) != std::string::npos);
        return;
    }
    // Plain decimal digits: the value modulo 2^32, least significant byte first.
    if (!text.empty() && text.size() < 19 && text.find_first_not_of("0123456789") == std::string::npos) {
        FUZZ_CHECK(n == 4);
        std::uint32_t v = (std::uint32_t)std::strtoull(text.c_str(), nullptr, 10);
        for (int k = 0; k < 4; k++) FUZZ_CHECK(out[k] == (unsigned char)(v >> (8 * k)));
    }
}

void CheckHex(const std::string& text) {
    std::vector<unsigned char>* out = new std::vector<unsigned char>(SEARCH_STR_MAX);
    int n = ParseHex(text.c_str(), out->data());
    FUZZ_CHECK(n >= 0 && n <= SEARCH_STR_MAX);
    // The hex digits in pairs, the first 2 x 40 of them; anything else is skipped.
    std::vector<int> digits;
    for (char c : text)
        if (HexDigit(c) >= 0 && digits.size() < 2 * (size_t)HEX_BYTES_MAX) digits.push_back(HexDigit(c));
    FUZZ_CHECK(n == (int)(digits.size() + 1) / 2);
    for (int i = 0; i < n; i++) {
        int want = 2 * (size_t)i + 1 < digits.size() ? digits[2 * i] * 16 + digits[2 * i + 1] : digits[2 * i];
        FUZZ_CHECK((*out)[i] == want);
    }
    delete out;
}

void CheckRegexp(const std::string& text) {
    const int len = (int)text.size();
    std::vector<char>* out = new std::vector<char>(2 * (size_t)len + 1);
    int n = RegexpPrepare(text.data(), len, out->data());
    FUZZ_CHECK(n >= -1 && n <= 2 * len);
    if (n > 0) {
        re_set_syntax(SearchRegexpSyntax());
        re_pattern_buffer re{};
        const char* msg = re_compile_pattern(out->data(), (size_t)n, &re);
        if (msg) FUZZ_CHECK(RegexpMessage(msg) != nullptr && *RegexpMessage(msg) != '\0');
        else regfree(&re);
    }
    delete out;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 400) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: CheckValue(text.substr(0, text.find('\0'))); break;
        case 1: CheckHex(text.substr(0, text.find('\0'))); break;
        default:
            CheckRegexp(text.substr(0, SEARCH_STR_MAX));   // the prompt takes no more
            break;
    }
    return 0;
}
