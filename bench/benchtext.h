// Test text for the benchmarks: lines of 20 to 200 bytes with tabs and blanks, the same for a seed.
#pragma once
#include <cstdint>
#include <cstdio>

inline int Generate(const char* path, std::int64_t bytes, unsigned seed) {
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
        for (int i = 0; i < n - 1; i++) {
            x = x * 1103515245u + 12345u;
            unsigned r = (x >> 16) % 64;
            buf[fill + i] = r == 0 ? '\t' : r < 10 ? ' ' : (char)('a' + r % 26);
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
