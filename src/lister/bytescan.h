// The byte scanners: where a text stands in a buffer, exact or in any ASCII case.
#pragma once
#include <cstdint>

struct SearchPattern {
    const unsigned char* bytes;   // upper case already when nocase
    int len;                      // 1 .. SEARCH_STR_MAX
    bool nocase;                  // ASCII a-z in the data compare as A-Z
};
// First start i with the whole pattern in data[0..n); -1 when none, with *partial the number of
// pattern bytes matched by the longest tail of the data (0 when none).
std::int64_t ScanForward(const SearchPattern& p, const unsigned char* data, std::int64_t n, int* partial);
// ScanForward, 64 bytes a step where the processor has AVX2 (the filter's pass over whole blocks).
std::int64_t ScanForwardWide(const SearchPattern& p, const unsigned char* data, std::int64_t n, int* partial);
// Last start i with the whole pattern in data[0..n); -1 when none.
std::int64_t ScanBackward(const SearchPattern& p, const unsigned char* data, std::int64_t n);
