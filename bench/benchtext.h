// Test text for the benchmarks: lines of 20 to 200 bytes with tabs and blanks, the same for a seed.
// With utf8 about a third of the letters are characters of 2 to 4 bytes, some of them wide.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

inline int Generate(const char* path, std::int64_t bytes, unsigned seed, bool utf8 = false) {
    // é, ж, €, a wide CJK character, a wide emoji
    static const char* const kMulti[] = {"\xC3\xA9", "\xD0\xB6", "\xE2\x82\xAC", "\xE4\xB8\xAD",
                                         "\xF0\x9F\x98\x80"};
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return 1;
    }
    static char buf[1 << 20];
    std::int64_t done = 0;
    size_t fill = 0;
    unsigned x = seed ? seed : 1;
    while (done < bytes) {
        x = x * 1103515245u + 12345u;
        int n = 20 + (int)((x >> 8) % 181);   // 20..200 bytes with the line end
        for (int i = 0; i < n - 1;) {
            x = x * 1103515245u + 12345u;
            unsigned r = (x >> 16) % 64;
            if (utf8 && r >= 10 && (x >> 26) % 3 == 0) {
                const char* m = kMulti[(x >> 8) % 5];
                int len = (int)std::strlen(m);
                if (i + len <= n - 1) {
                    std::memcpy(buf + fill + i, m, (size_t)len);
                    i += len;
                    continue;
                }
            }
            buf[fill + i++] = r == 0 ? '\t' : r < 10 ? ' ' : (char)('a' + r % 26);
        }
        buf[fill + n - 1] = '\n';
        fill += (size_t)n;
        done += n;
        if (fill > sizeof buf - 256) {
            std::fwrite(buf, 1, fill, f);
            fill = 0;
        }
    }
    std::fwrite(buf, 1, fill, f);
    return std::fclose(f) == 0 ? 0 : 1;
}

// Test text of words for the regular-expression benchmarks: lines of 3 to 14 words (some with
// hyphens), "block" on nine lines in ten, numbers of 1 to 4 digits among the words; rarely (one line in 50,000) a
// number in the form 555-0123 or the word ZQX with digits after "block ".
inline int GenerateWords(const char* path, std::int64_t bytes, unsigned seed) {
    static const char* const kWords[] = {
        "the",   "of",    "and",   "to",    "in",         "is",    "that",   "for",     "it",    "as",
        "was",   "with",  "be",    "by",    "on",         "not",   "he",     "this",    "are",   "or",
        "his",   "from",  "at",    "which", "but",        "have",  "an",     "had",     "they",  "you",
        "were",  "their", "one",   "all",   "we",         "can",   "her",    "has",     "there", "been",
        "if",    "more",  "when",  "will",  "would",      "who",   "so",     "no",      "red",   "blue",
        "green", "stone", "river", "table", "light",      "house", "water",  "tree",    "paper", "night",
        "world", "sound", "train", "field", "well-known", "x-ray", "e-mail", "one-way", "co-op", "re-read"};
    const unsigned nwords = sizeof kWords / sizeof kWords[0];
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        std::perror(path);
        return 1;
    }
    static char buf[1 << 20];
    std::int64_t done = 0;
    size_t fill = 0;
    unsigned x = seed ? seed : 1;
    auto next = [&x] {
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    auto put = [&](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(buf + fill, s, n);
        fill += n;
    };
    while (done < bytes) {
        const size_t start = fill;
        const unsigned words = 3 + next() % 12;
        const unsigned block_at = next() % 10 < 9 ? next() % words : words;
        const bool rare = next() % 50000 == 0;
        for (unsigned w = 0; w < words; w++) {
            if (w > 0) put(" ");
            char num[16];
            if (w == block_at) {
                put("block");
                if (rare && next() % 2 == 0) {
                    std::snprintf(num, sizeof num, " ZQX%u", next() % 1000);
                    put(num);
                }
            } else if (rare && w == 0) {
                std::snprintf(num, sizeof num, "%03u-%04u", next() % 1000, next() % 10000);
                put(num);
            } else if (next() % 8 == 0) {
                std::snprintf(num, sizeof num, "%u", next() % (next() % 2 ? 100 : 10000));
                put(num);
            } else {
                put(kWords[next() % nwords]);
            }
        }
        put("\n");
        done += (std::int64_t)(fill - start);
        if (fill > sizeof buf - 1024) {
            std::fwrite(buf, 1, fill, f);
            fill = 0;
        }
    }
    std::fwrite(buf, 1, fill, f);
    return std::fclose(f) == 0 ? 0 : 1;
}
