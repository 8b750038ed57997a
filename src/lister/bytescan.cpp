// The byte scanners: the first or last place a text (any case or exact) stands in a buffer,
// sixteen bytes a step where SSE2 is there. The viewer's searches and the find walk share them.
#include "lister/bytescan.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cons32/yassert.h"
#include "lister/search_internal.h"

namespace {

using searchimpl::Fold;

// ---- Byte comparison

// data[0..n) equals pat[0..n), data folded when nocase.
inline bool Same(const unsigned char* data, const unsigned char* pat, int n, bool nocase) {
    if (!nocase) return std::memcmp(data, pat, (size_t)n) == 0;
    for (int i = 0; i < n; i++)
        if (Fold(data[i]) != pat[i]) return false;
    return true;
}

// A start that passed the first- and last-byte filter: do the bytes between agree too?
inline bool Inner(const SearchPattern& p, const unsigned char* at) {
    return p.len <= 2 || Same(at + 1, p.bytes + 1, p.len - 2, p.nocase);
}

#if defined(__x86_64__)
// Sixteen bytes with ASCII a-z made upper case.
inline __m128i Fold16(__m128i x) {
    __m128i shifted = _mm_add_epi8(x, _mm_set1_epi8((char)(128 - 'a')));   // a..z -> -128..-103
    __m128i lower = _mm_cmplt_epi8(shifted, _mm_set1_epi8((char)(-128 + 26)));
    return _mm_sub_epi8(x, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// Bit j set when start i + j has the pattern's first and last byte (16 starts from i).
inline unsigned Candidates(const SearchPattern& p, const unsigned char* at, __m128i first, __m128i last) {
    __m128i a = _mm_loadu_si128((const __m128i*)at);
    __m128i b = _mm_loadu_si128((const __m128i*)(at + p.len - 1));
    if (p.nocase) {
        a = Fold16(a);
        b = Fold16(b);
    }
    return (unsigned)_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last)));
}
#endif

bool MatchAt(const SearchPattern& p, const unsigned char* at) { return Same(at, p.bytes, p.len, p.nocase); }

}   // namespace

std::int64_t ScanForward(const SearchPattern& p, const unsigned char* data, std::int64_t n, int* partial) {
    YASSERT(p.len > 0);
    *partial = 0;
    const std::int64_t last_start = n - p.len;
    std::int64_t i = 0;
#if defined(__x86_64__)
    const __m128i first = _mm_set1_epi8((char)p.bytes[0]), last = _mm_set1_epi8((char)p.bytes[p.len - 1]);
    for (; i + 15 <= last_start; i += 16) {
        unsigned bits = Candidates(p, data + i, first, last);
        while (bits) {
            std::int64_t at = i + __builtin_ctz(bits);
            if (Inner(p, data + at)) return at;
            bits &= bits - 1;
        }
    }
#endif
    for (; i <= last_start; i++)
        if (MatchAt(p, data + i)) return i;
    // No whole match: the first start whose bytes run into the end of the data all matching.
    for (i = std::max<std::int64_t>(last_start + 1, 0); i < n; i++) {
        if (Same(data + i, p.bytes, (int)(n - i), p.nocase)) {
            *partial = (int)(n - i);
            break;
        }
    }
    return -1;
}

std::int64_t ScanBackward(const SearchPattern& p, const unsigned char* data, std::int64_t n) {
    YASSERT(p.len > 0);
    std::int64_t top = n - p.len;   // the highest start still to try
#if defined(__x86_64__)
    const __m128i first = _mm_set1_epi8((char)p.bytes[0]), last = _mm_set1_epi8((char)p.bytes[p.len - 1]);
    for (; top >= 15; top -= 16) {
        std::int64_t base = top - 15;
        unsigned bits = Candidates(p, data + base, first, last);
        while (bits) {
            int j = 31 - __builtin_clz(bits);
            if (Inner(p, data + base + j)) return base + j;
            bits &= ~(1u << j);
        }
    }
#endif
    for (; top >= 0; top--)
        if (MatchAt(p, data + top)) return top;
    return -1;
}

namespace {

#if defined(__x86_64__)
// Exact starts with the pattern's first and last byte tried 64 at a time; the rest (the last
// starts, and the partial match at the end) left to ScanForward. *done gets where it stopped.
__attribute__((target("avx2"))) std::int64_t WideExact(const SearchPattern& p, const unsigned char* data,
                                                       std::int64_t n, std::int64_t* done) {
    const std::int64_t last_start = n - p.len;
    const __m256i first = _mm256_set1_epi8((char)p.bytes[0]);
    const __m256i last = _mm256_set1_epi8((char)p.bytes[p.len - 1]);
    const unsigned char* end = data + p.len - 1;   // the last bytes of the starts
    std::int64_t i = 0;
    for (; i + 63 <= last_start; i += 64) {
        const __m256i h0 =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(data + i)), first),
                             _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(end + i)), last));
        const __m256i h1 =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(data + i + 32)), first),
                             _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(end + i + 32)), last));
        const __m256i any = _mm256_or_si256(h0, h1);
        if (_mm256_testz_si256(any, any)) continue;
        std::uint64_t bits = (std::uint64_t)(unsigned)_mm256_movemask_epi8(h0) |
                             ((std::uint64_t)(unsigned)_mm256_movemask_epi8(h1) << 32);
        while (bits) {
            const std::int64_t at = i + __builtin_ctzll(bits);
            int k = 1;   // the bytes between, compared in place (most patterns are short)
            while (k < p.len - 1 && data[at + k] == p.bytes[k]) k++;
            if (k >= p.len - 1) return at;
            bits &= bits - 1;
        }
    }
    *done = i;
    return -1;
}

// ScanForward over the starts from `from` on, exact: the places of the first byte found with
// memchr (a few dozen bytes are left after the wide steps).
std::int64_t RestExact(const SearchPattern& p, const unsigned char* data, std::int64_t from, std::int64_t n,
                       int* partial) {
    *partial = 0;
    const unsigned char* q = data + from;
    const unsigned char* const end = data + n;
    while (q < end && (q = (const unsigned char*)std::memchr(q, p.bytes[0], (size_t)(end - q))) != nullptr) {
        const std::int64_t left = end - q;
        if (left >= p.len) {
            if (std::memcmp(q, p.bytes, (size_t)p.len) == 0) return q - data;
        } else if (std::memcmp(q, p.bytes, (size_t)left) == 0) {   // the longest tail that begins it
            *partial = (int)left;
            return -1;
        }
        q++;
    }
    return -1;
}

const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif

}   // namespace

std::int64_t ScanForwardWide(const SearchPattern& p, const unsigned char* data, std::int64_t n,
                             int* partial) {
#if defined(__x86_64__)
    if (has_avx2 && !p.nocase) {
        std::int64_t done = 0;
        const std::int64_t at = WideExact(p, data, n, &done);
        if (at >= 0) {
            *partial = 0;
            return at;
        }
        return RestExact(p, data, done, n, partial);
    }
#endif
    return ScanForward(p, data, n, partial);
}
