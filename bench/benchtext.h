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
