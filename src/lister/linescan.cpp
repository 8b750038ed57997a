// Line scanner and indexer of the viewer: one line at a time, or a whole run of data at once.
#include "lister/linescan.h"

#include "common/settings.h"
#include "cons32/cellstyle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include "common/messages.h"
#include "cons32/textcells.h"
#include "cons32/yassert.h"

namespace {

constexpr unsigned char CR = 13;
constexpr unsigned char LF = 10;
constexpr unsigned char TAB = 9;

}   // namespace

ScanOpts OptsOf(const VIEW_OPTS& v) {
    return ScanOpts{v.max_width,
                    v.tab_size,
                    (unsigned char)(v.strip_bit8 ? 0x7F : 0xFF),
                    TextUtf8() && !v.strip_bit8,
                    LINE_BYTES_PER_COL * v.max_width,
                    ViewSgrColours()};
}

bool ViewSgrColours() {
    // Registered once: the line counter's helper thread scans lines too.
    static std::once_flag registered;
    std::call_once(registered, [] { settings_register_bool("viewer.sgr_colors", true); });
    // Asked for every line read: the value is looked up again only after a change of settings.
    thread_local unsigned seen = 0;
    thread_local bool on = true;
    if (const unsigned g = settings_generation(); g != seen) {
        on = settings_get_bool("viewer.sgr_colors");
        seen = g;
    }
    return on;
}

namespace {

// Index of the first byte of p[0..n) that is (after masking) a TAB, LF or CR; n when none. With
// tab LF, only the line ends are looked for.
inline std::int64_t FindSpecial(const unsigned char* p, std::int64_t n, unsigned char mask,
                                unsigned char tab = TAB) {
    std::int64_t i = 0;
#if defined(__x86_64__)
    const __m128i vm = _mm_set1_epi8((char)mask);
    const __m128i vt = _mm_set1_epi8((char)tab);
    const __m128i vl = _mm_set1_epi8((char)LF);
    const __m128i vc = _mm_set1_epi8((char)CR);
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_and_si128(_mm_loadu_si128((const __m128i*)(p + i)), vm);
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vt), _mm_cmpeq_epi8(x, vl)), _mm_cmpeq_epi8(x, vc));
        int bits = _mm_movemask_epi8(hit);
        if (bits) return i + __builtin_ctz(bits);
    }
#endif
    for (; i < n; i++) {
        unsigned char b = p[i] & mask;
        if (b == tab || b == LF || b == CR) return i;
    }
    return n;
}

// Index of the first byte of p[0..n) that is a TAB, LF, CR or not ASCII; n when none.
inline std::int64_t FindSpecial8(const unsigned char* p, std::int64_t n) {
    std::int64_t i = 0;
#if defined(__x86_64__)
    const __m128i vt = _mm_set1_epi8((char)TAB);
    const __m128i vl = _mm_set1_epi8((char)LF);
    const __m128i vc = _mm_set1_epi8((char)CR);
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i*)(p + i));
        __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, vt), _mm_cmpeq_epi8(x, vl)), _mm_cmpeq_epi8(x, vc));
        int bits = _mm_movemask_epi8(_mm_or_si128(hit, x));   // bit 7 of x: not ASCII
        if (bits) return i + __builtin_ctz(bits);
    }
#endif
    for (; i < n; i++) {
        unsigned char b = p[i];
        if (b == TAB || b == LF || b == CR || b >= 0x80) return i;
    }
    return n;
}

// Takes a CR or LF at p[i - 1] and its partner when it follows within n: the end of the line.
inline int EndLine(const ScanOpts& o, const unsigned char* p, std::int64_t n, std::int64_t i, int col,
                   int* col_out, int* code) {
    const unsigned char b = p[i - 1] & o.mask;
    if (i < n) {
        unsigned char other = b == CR ? LF : CR;
        if ((p[i] & o.mask) == other) i++;
        *code = SCAN_LINE_DONE;
    } else {
        *code = b == CR ? SCAN_ENDS_CR : SCAN_ENDS_LF;
    }
    *col_out = col;
    return (int)i;
}

// Takes the UTF-8 character at p[*i] (p holds avail bytes) when it fits the line's columns and
// bytes; false when the line is full before it.
inline bool TakeChar(const ScanOpts& o, const unsigned char* p, std::int64_t avail, int used, std::int64_t* i,
                     int* col) {
    const TextChar c = TextDecode((const char*)p + *i, std::size_t(avail - *i));
    if ((c.width > 0 && *col > 0 && *col + c.width > o.max_width) || used + *i + c.len > o.byte_cap)
        return false;
    *col += c.width;
    *i += c.len;
    return true;
}

// ScanCore for UTF-8 text: runs of ASCII as in the one-byte scan, other characters decoded with
// their display width.
int ScanUtf8(const ScanOpts& o, const unsigned char* p, std::int64_t n, std::int64_t more, int col, int used,
             int* col_out, int* code) {
    std::int64_t i = 0;
    bool full = false;   // broken before a character that does not fit
    while (col < o.max_width && i < n) {
        const std::int64_t room = o.byte_cap - used - i;
        if (room <= 0) {   // only the line end may follow
            if (p[i] == CR || p[i] == LF) return EndLine(o, p, n, i + 1, col, col_out, code);
            full = true;
            break;
        }
        const std::int64_t window = std::min({n - i, std::int64_t(o.max_width - col), room});
        const std::int64_t j = FindSpecial8(p + i, window);
        col += (int)j;
        i += j;
        if (j == window) continue;
        const unsigned char b = p[i];
        if (b == TAB) {
            col = o.tab_size > 0 ? TabStop(col, o.tab_size) : col + 1;
            i++;
            continue;
        }
        if (b == CR || b == LF) return EndLine(o, p, n, i + 1, col, col_out, code);
        if (!TakeChar(o, p, n + more, used, &i, &col)) {
            full = true;
            break;
        }
    }
    *col_out = col;
    *code = full || col >= o.max_width ? SCAN_LINE_DONE : SCAN_UNFINISHED;
    return (int)i;
}

// One line of p[0..n), n > 0, from column col with no lonely line end. Returns the bytes taken;
// *col_out the column reached; *code a SCAN_ code. Copies nothing: the fast path of the index.
int ScanCoreImpl(const ScanOpts& o, const unsigned char* p, std::int64_t n, int col, int* col_out,
                 int* code) {
    std::int64_t i = 0;
    while (col < o.max_width && i < n) {
        // Without special bytes every byte is one column: jump to the next special byte or to
        // the width limit, whichever comes first.
        std::int64_t window = std::min<std::int64_t>(n - i, o.max_width - col);
        std::int64_t j = FindSpecial(p + i, window, o.mask);
        col += (int)j;
        i += j;
        if (j == window) break;
        unsigned char b = p[i] & o.mask;
        i++;
        if (b == TAB) {
            col = o.tab_size > 0 ? TabStop(col, o.tab_size) : col + 1;
            continue;
        }
        // CR or LF: take its partner too when it follows in the data.
        return EndLine(o, p, n, i, col, col_out, code);
    }
    *col_out = col;
    *code = col >= o.max_width ? SCAN_LINE_DONE : SCAN_UNFINISHED;
    return (int)i;
}

// Bitmaps of a chunk: bit i of lf[w] (cr[w], tab[w]) is set when byte 64 w + i is, after
// masking, an LF (a CR, a TAB). Whole words are computed: the block buffers keep BLK_SLACK bytes
// after their data for that, and bits at or beyond n are cleared.
constexpr int BITMAP_CHUNK = 8192;   // bytes per bitmap
constexpr int BITMAP_WORDS = BITMAP_CHUNK / 64;

struct Bitmaps {
    std::uint64_t lf[BITMAP_WORDS], cr[BITMAP_WORDS], tab[BITMAP_WORDS];
};

using BitmapFn = void (*)(const unsigned char* p, std::int64_t n, unsigned char mask, Bitmaps* bm,
                          std::int64_t w0);

void ClearBeyond(std::int64_t n, Bitmaps* bm, std::int64_t w0) {
    if (n % 64) {
        const std::uint64_t keep = (std::uint64_t(1) << (n % 64)) - 1;
        const std::int64_t w = w0 + n / 64;
        bm->lf[w] &= keep;
        bm->cr[w] &= keep;
        bm->tab[w] &= keep;
    }
}

void LineEndsSse2(const unsigned char* p, std::int64_t n, unsigned char mask, Bitmaps* bm, std::int64_t w0) {
    for (std::int64_t i = 0; i < n; i += 64) {
        std::uint64_t l = 0, c = 0, t = 0;
#if defined(__x86_64__)
        const __m128i vm = _mm_set1_epi8((char)mask);
        const __m128i vl = _mm_set1_epi8((char)LF);
        const __m128i vc = _mm_set1_epi8((char)CR);
        const __m128i vt = _mm_set1_epi8((char)TAB);
        for (int k = 0; k < 4; k++) {
            __m128i x = _mm_and_si128(_mm_loadu_si128((const __m128i*)(p + i + 16 * k)), vm);
            l |= (std::uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, vl)) << (16 * k);
            c |= (std::uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, vc)) << (16 * k);
            t |= (std::uint64_t)(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, vt)) << (16 * k);
        }
#else
        for (int k = 0; k < 64; k++) {
            unsigned char b = p[i + k] & mask;
            l |= std::uint64_t(b == LF) << k;
            c |= std::uint64_t(b == CR) << k;
            t |= std::uint64_t(b == TAB) << k;
        }
#endif
        bm->lf[w0 + i / 64] = l;
        bm->cr[w0 + i / 64] = c;
        bm->tab[w0 + i / 64] = t;
    }
    ClearBeyond(n, bm, w0);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) inline std::uint64_t Mask64(__m256i a, __m256i b, __m256i v) {
    return (std::uint64_t)(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, v)) |
           ((std::uint64_t)(unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, v)) << 32);
}

__attribute__((target("avx2"))) void LineEndsAvx2(const unsigned char* p, std::int64_t n, unsigned char mask,
                                                  Bitmaps* bm, std::int64_t w0) {
    const __m256i vm = _mm256_set1_epi8((char)mask);
    const __m256i vl = _mm256_set1_epi8((char)LF);
    const __m256i vc = _mm256_set1_epi8((char)CR);
    const __m256i vt = _mm256_set1_epi8((char)TAB);
    for (std::int64_t i = 0; i < n; i += 64) {
        __m256i a = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(p + i)), vm);
        __m256i b = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(p + i + 32)), vm);
        bm->lf[w0 + i / 64] = Mask64(a, b, vl);
        bm->cr[w0 + i / 64] = Mask64(a, b, vc);
        bm->tab[w0 + i / 64] = Mask64(a, b, vt);
    }
    ClearBeyond(n, bm, w0);
}
#endif

BitmapFn ChooseLineEnds() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return LineEndsAvx2;
#endif
    return LineEndsSse2;
}

const BitmapFn LineEndsWords = ChooseLineEnds();

// Bitmaps of p[0..n). The SIMD loops read whole 64-byte words, so a last partial word is taken
// from a padded copy: nothing past p + n is read (mapped file pages may end there).
void LineEnds(const unsigned char* p, std::int64_t n, unsigned char mask, Bitmaps* bm) {
    const std::int64_t whole = n & ~std::int64_t(63);
    if (whole > 0) LineEndsWords(p, whole, mask, bm, 0);
    if (whole < n) {
        alignas(32) unsigned char tail[64] = {};
        std::memcpy(tail, p + whole, std::size_t(n - whole));
        LineEndsWords(tail, n - whole, mask, bm, whole / 64);
    }
}

// Set bits of a bitmap in bit positions [a, b).
inline int CountRange(const std::uint64_t* bits, std::int64_t a, std::int64_t b) {
    if (a >= b) return 0;
    const std::int64_t wa = a / 64, wb = (b - 1) / 64;
    const std::uint64_t first = ~std::uint64_t(0) << (a % 64);
    const std::uint64_t last = ~std::uint64_t(0) >> (63 - (b - 1) % 64);
    if (wa == wb) return __builtin_popcountll(bits[wa] & first & last);
    int n = __builtin_popcountll(bits[wa] & first) + __builtin_popcountll(bits[wb] & last);
    for (std::int64_t w = wa + 1; w < wb; w++) n += __builtin_popcountll(bits[w]);
    return n;
}

#if defined(__x86_64__)
// LZCNT is bit 5 of ECX in leaf 0x80000001 (GCC calls it "abm"; clang's builtin has no name for it).
bool HasLzcnt() {
    unsigned a, b, c, d;
    return __get_cpuid(0x80000001, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
}
#endif

// What counting a chunk whole found: its lines closed by lone LFs, the offset of the last LF (-1
// when none), and at least the tabs of the line left open after it.
struct WholeCount {
    std::int64_t lines = 0;
    std::int64_t last = -1;
    std::int64_t tabs_after = 0;
};

// The lines of p[max(start, 0)..n) (a chunk; the current line starts at `start`, before the
// chunk when negative, with tabs0 tabs before the chunk) when none holds a CR and each fits: k
// bytes and t tabs take at most k + t tab_extra columns, tabs counted a word at a time (a line
// has at most the tabs of the words it touches). False when that cannot be shown; lines within
// one word are short (the caller makes sure). The plain form works from the bitmaps; the AVX2
// form reads the bytes once and keeps none.
using WholeFn = bool (*)(const unsigned char* p, std::int64_t n, std::int64_t start, std::int64_t tabs0,
                         unsigned char mask, std::int64_t tab_extra, std::int64_t fit, WholeCount* out);

// A chunk's count, taken a word at a time from its line ends, CRs and tabs as bitmaps.
struct WholeState {
    std::uint64_t any_cr = 0;
    std::int64_t lines = 0;
    std::int64_t prev;         // the line end before the current line
    std::int64_t tabs;         // tabs of the words before this one
    std::int64_t tabs_prev;    // ... before the word holding prev
    std::int64_t widest = 0;   // most columns a line may take
    std::int64_t tab_extra;

    inline __attribute__((always_inline)) void Word(std::int64_t base, std::uint64_t lf, std::uint64_t cr,
                                                    std::uint64_t tb) {
        any_cr |= cr;
        lines += __builtin_popcountll(lf);
        const std::int64_t next_tabs = tabs + __builtin_popcountll(tb);
        const std::int64_t first = base + __builtin_ctzll(lf | (std::uint64_t(1) << 63));
        const std::int64_t cols = lf ? first - prev - 1 + (next_tabs - tabs_prev) * tab_extra : 0;
        widest = cols > widest ? cols : widest;
        tabs_prev = lf ? tabs : tabs_prev;
        tabs = next_tabs;
        prev = lf ? base + 63 - __builtin_clzll(lf | 1) : prev;
    }
    bool Finish(std::int64_t fit, WholeCount* out) const {
        if (any_cr != 0 || widest > fit) return false;
        out->lines = lines;
        out->last = lines > 0 ? prev : -1;
        out->tabs_after = lines > 0 ? tabs - tabs_prev : tabs;
        return true;
    }
};

inline std::uint64_t KeepFrom(std::int64_t bit) {
    return bit <= 0 ? ~std::uint64_t(0) : ~std::uint64_t(0) << bit;
}

bool CountWholePlain(const unsigned char* p, std::int64_t n, std::int64_t start, std::int64_t tabs0,
                     unsigned char mask, std::int64_t tab_extra, std::int64_t fit, WholeCount* out) {
    Bitmaps bm;
    LineEnds(p, n, mask, &bm);
    WholeState st{0, 0, start - 1, tabs0, 0, 0, tab_extra};
    for (std::int64_t w = std::max<std::int64_t>(start, 0) / 64; w < (n + 63) / 64; w++) {
        const std::uint64_t keep = KeepFrom(start - w * 64);
        st.Word(w * 64, bm.lf[w] & keep, bm.cr[w] & keep, bm.tab[w] & keep);
    }
    return st.Finish(fit, out);
}

#if defined(__x86_64__)
// One word of 64 bytes at q (bits before keep's first dropped) into the count.
__attribute__((target("avx2,popcnt,lzcnt,bmi"), always_inline)) inline void
WholeWordAvx2(WholeState& st, const unsigned char* q, std::int64_t base, std::uint64_t keep,
              unsigned char mask) {
    const __m256i vm = _mm256_set1_epi8((char)mask);
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)q), vm);
    const __m256i b = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(q + 32)), vm);
    st.Word(base, Mask64(a, b, _mm256_set1_epi8((char)LF)) & keep,
            Mask64(a, b, _mm256_set1_epi8((char)CR)) & keep,
            Mask64(a, b, _mm256_set1_epi8((char)TAB)) & keep);
}

__attribute__((target("avx2,popcnt,lzcnt,bmi"))) bool
CountWholeAvx2(const unsigned char* p, std::int64_t n, std::int64_t start, std::int64_t tabs0,
               unsigned char mask, std::int64_t tab_extra, std::int64_t fit, WholeCount* out) {
    WholeState st{0, 0, start - 1, tabs0, 0, 0, tab_extra};
    const std::int64_t whole = n / 64;   // words read in place; a last partial one from a padded copy
    std::int64_t w = std::max<std::int64_t>(start, 0) / 64;
    if (w < whole) {
        WholeWordAvx2(st, p + w * 64, w * 64, KeepFrom(start - w * 64), mask);
        w++;
    }
    for (; w < whole; w++) WholeWordAvx2(st, p + w * 64, w * 64, ~std::uint64_t(0), mask);
    if (whole * 64 < n) {
        alignas(32) unsigned char tail[64] = {};
        std::memcpy(tail, p + whole * 64, std::size_t(n - whole * 64));
        WholeWordAvx2(st, tail, whole * 64, KeepFrom(start - whole * 64), mask);
    }
    return st.Finish(fit, out);
}
#endif

WholeFn ChooseWhole() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
        HasLzcnt())
        return CountWholeAvx2;
#endif
    return CountWholePlain;
}

const WholeFn CountWhole = ChooseWhole();

// Splits data[from..datalen) into lines exactly as repeated ScanForLine calls from column 0
// would. Only line ends and tabs are looked at: a line of k bytes before its line end, t of them
// tabs, takes at most k + t (tab_size - 1) columns (UTF-8 characters take at most one column a
// byte), so when that stays below max_width it is not broken; other lines are scanned exactly.
// When only counting, a chunk whose line ends are all lone LFs closing such lines is counted
// whole, without a branch per line. Returns where the last line stopped; *col and *code
// describe it as ScanForLine's last call would.
inline __attribute__((always_inline)) std::int64_t
IndexLinesBody(const ScanOpts& o, const unsigned char* data, std::int64_t from, std::int64_t datalen,
               std::int64_t more, LineStarts* ls, int* col_out, int* code_out) {
    const std::int64_t tab_extra = std::max(o.tab_size, 1) - 1;   // columns a tab may add beyond one
    const std::int64_t fit = o.max_width - 1;                     // columns a whole line may reach
    const std::int64_t short_line = fit / (tab_extra + 1);        // bytes that fit whatever they are
    // Two LFs of one word are less than 64 bytes apart: such a line is short.
    const bool count_whole = !ls->WithCache() && short_line >= 63;
    std::int64_t pos = from;      // start of the current line
    std::int64_t tabs_open = 0;   // tabs of the current line in chunks before this one
    if (pos < datalen) ls->Add(pos);

    // Scans one line exactly from pos; false when it reached the end of the data unfinished or
    // at a line end that may pair with the next data (the results are then final).
    *col_out = 0;
    *code_out = SCAN_LINE_DONE;
    auto exact_line = [&]() {
        int col, code;
        pos += ScanCore(o, data + pos, datalen - pos, more, 0, 0, &col, &code);
        *col_out = col;
        *code_out = code;
        if (code != SCAN_LINE_DONE) return false;
        if (pos < datalen) ls->Add(pos);
        return true;
    };

    Bitmaps bm;
    for (std::int64_t chunk = from; chunk < datalen; chunk += BITMAP_CHUNK) {
        const std::int64_t n = std::min<std::int64_t>(BITMAP_CHUNK, datalen - chunk);
        const std::int64_t words = (n + 63) / 64;
        if (pos >= chunk + n) {   // an earlier line took the whole chunk
            tabs_open = 0;
            continue;
        }
        if (count_whole) {
            WholeCount wc;
            if (CountWhole(data + chunk, n, pos - chunk, pos < chunk ? tabs_open : 0, o.mask, tab_extra, fit,
                           &wc) &&
                (wc.lines == 0 ||
                 (chunk + wc.last + 1 < datalen && (data[chunk + wc.last + 1] & o.mask) != CR))) {
                if (wc.lines > 0) {
                    ls->count += wc.lines;
                    pos = chunk + wc.last + 1;
                    ls->last = pos;
                }
                tabs_open = wc.tabs_after;
                continue;
            }
        }
        LineEnds(data + chunk, n, o.mask, &bm);
        // Drop what earlier lines took (a line end's partner at the start of the chunk).
        for (std::int64_t w = 0; w < words && pos > chunk + w * 64; w++) {
            std::int64_t skip = pos - (chunk + w * 64);
            std::uint64_t keep = skip >= 64 ? 0 : ~std::uint64_t(0) << skip;
            bm.lf[w] &= keep;
            bm.cr[w] &= keep;
            bm.tab[w] &= keep;
        }
        // True when the line from pos to the line end at s fits without being broken.
        auto fits = [&](std::int64_t s) {
            const std::int64_t k = s - pos;
            if (k <= short_line) return true;
            if (k > fit) return false;
            const std::int64_t t = pos < chunk ? tabs_open + CountRange(bm.tab, 0, s - chunk)
                                               : CountRange(bm.tab, pos - chunk, s - chunk);
            return k + t * tab_extra <= fit;
        };
        for (std::int64_t w = 0; w < words; w++) {
            const std::int64_t base = chunk + w * 64;
            std::uint64_t bits = bm.lf[w] | bm.cr[w];
            while (bits) {
                const std::int64_t s = base + __builtin_ctzll(bits);
                bits &= bits - 1;
                // Lines from pos up to the one that this line end closes.
                while (s >= pos) {
                    if (s + 1 < datalen && fits(s)) {
                        const unsigned char other = (data[s] & o.mask) == CR ? LF : CR;
                        pos = (data[s + 1] & o.mask) == other ? s + 2 : s + 1;
                        if (pos < datalen) ls->Add(pos);
                    } else if (!exact_line()) {
                        return pos;
                    }
                }
            }
        }
        // Tabs of the line still open, for the next chunk.
        const std::int64_t end = chunk + n;
        if (pos >= end) tabs_open = 0;
        else if (pos < chunk) tabs_open += CountRange(bm.tab, 0, n);
        else tabs_open = CountRange(bm.tab, pos - chunk, n);
    }
    // Bytes after the last line end: lines broken at the width, then perhaps an unfinished one.
    while (pos < datalen)
        if (!exact_line()) return pos;
    // A line that ended with the data (not inside a character that crosses its end) is done.
    if (pos == datalen) *col_out = 0;
    return pos;
}

// The indexer compiled twice: for any x86-64, and for processors with a popcount instruction.
using IndexFn = std::int64_t (*)(const ScanOpts&, const unsigned char*, std::int64_t, std::int64_t,
                                 std::int64_t, LineStarts*, int*, int*);

std::int64_t IndexLinesPlain(const ScanOpts& o, const unsigned char* data, std::int64_t from,
                             std::int64_t datalen, std::int64_t more, LineStarts* ls, int* col_out,
                             int* code_out) {
    return IndexLinesBody(o, data, from, datalen, more, ls, col_out, code_out);
}

#if defined(__x86_64__)
__attribute__((target("popcnt,lzcnt,bmi"))) std::int64_t
IndexLinesPopcnt(const ScanOpts& o, const unsigned char* data, std::int64_t from, std::int64_t datalen,
                 std::int64_t more, LineStarts* ls, int* col_out, int* code_out) {
    return IndexLinesBody(o, data, from, datalen, more, ls, col_out, code_out);
}
#endif

IndexFn ChooseIndexer() {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && HasLzcnt())
        return IndexLinesPopcnt;
#endif
    return IndexLinesPlain;
}

const IndexFn IndexLinesFn = ChooseIndexer();

}   // namespace

// ScanCore with SGR sequences taking no columns, a byte at a time: a sequence counts only when it
// lies whole in p[0..n), so a line never takes fewer columns here than the renderer draws.
int ScanSgr(const ScanOpts& o, const unsigned char* p, std::int64_t n, std::int64_t more, int col, int used,
            int* col_out, int* code) {
    std::int64_t i = 0;
    bool full = false;
    while (col < o.max_width && i < n) {
        if (o.byte_cap - used - i <= 0) {   // only the line end may follow
            if ((p[i] & o.mask) == CR || (p[i] & o.mask) == LF)
                return EndLine(o, p, n, i + 1, col, col_out, code);
            full = true;
            break;
        }
        const unsigned char b = p[i] & o.mask;
        if (b == TAB) {
            col = o.tab_size > 0 ? TabStop(col, o.tab_size) : col + 1;
            i++;
            continue;
        }
        if (b == CR || b == LF) return EndLine(o, p, n, i + 1, col, col_out, code);
        if (b >= 0x20 && b < 0x7F) {   // a run of printable ASCII: a column a byte
            const std::int64_t lim = std::min<std::int64_t>({n, i + (o.max_width - col), o.byte_cap - used});
            std::int64_t j = i + 1;
            while (j < lim && (unsigned char)((p[j] & o.mask) - 0x20) < 0x5F) j++;
            col += (int)(j - i);
            i = j;
            continue;
        }
        if (b == 0x1B) {
            if (const int len = VidSgrLength(p + i, std::size_t(n - i))) {
                if (used + i + len > o.byte_cap) {
                    full = true;
                    break;
                }
                i += len;
                continue;
            }
        }
        if (!o.utf8 || b < 0x80) {
            col++;
            i++;
            continue;
        }
        if (!TakeChar(o, p, n + more, used, &i, &col)) {
            full = true;
            break;
        }
    }
    *col_out = col;
    *code = full || col >= o.max_width ? SCAN_LINE_DONE : SCAN_UNFINISHED;
    return (int)i;
}

int ScanCore(const ScanOpts& o, const unsigned char* p, std::int64_t n, std::int64_t more, int col, int used,
             int* col_out, int* code) {
    if (o.sgr) return ScanSgr(o, p, n, more, col, used, col_out, code);
    if (o.utf8) return ScanUtf8(o, p, n, more, col, used, col_out, code);
    return ScanCoreImpl(o, p, n, col, col_out, code);
}

std::int64_t CharStart(const ScanOpts& o, const unsigned char* p, std::int64_t from, std::int64_t pos,
                       std::int64_t avail) {
    if (!o.utf8) return pos;
    std::int64_t lead = pos;
    while (lead > from && pos - lead < SCAN_MORE_MAX && (p[lead] & 0xC0) == 0x80) lead--;
    if (lead == pos) return pos;
    const TextChar c = TextDecode((const char*)p + lead, std::size_t(avail - lead));
    return lead + c.len > pos ? lead : pos;
}

std::int64_t CharMissing(const unsigned char* p, std::int64_t n) {
    std::int64_t missing = 0;   // the most any first byte there asks for (a cut one may be a glyph)
    for (std::int64_t i = std::max<std::int64_t>(n - SCAN_MORE_MAX, 0); i < n; i++) {
        const unsigned char b = p[i];
        const std::int64_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        missing = std::max(missing, i + len - n);
    }
    return missing;
}

int CharCols(const ScanOpts& o, const unsigned char* p, std::int64_t n) {
    if (!o.utf8) return 1;
    return TextDecode((const char*)p, std::size_t(n)).width;
}

void LineStarts::Record(std::int64_t line_index, std::int64_t off) {
    YASSERT(cache_num < cache_max);
    cache_line[cache_num] = first_line + line_index;
    cache_pos[cache_num] = off;
    cache_num++;
    next_cache = (std::int64_t)cache_num * cache_step;
}

std::int64_t IndexLines(const ScanOpts& o, const unsigned char* data, std::int64_t from, std::int64_t datalen,
                        std::int64_t more, LineStarts* ls, int* col, int* code) {
    return IndexLinesFn(o, data, from, datalen, more, ls, col, code);
}

std::int64_t NextLineStart(const ScanOpts& o, const unsigned char* data, std::int64_t pos,
                           std::int64_t datalen, std::int64_t more) {
    // As IndexLines: a line whose bytes and tabs cannot reach the width ends at its line end.
    const std::int64_t s = pos + FindSpecial(data + pos, datalen - pos, o.mask, LF);
    if (s + 1 < datalen) {
        const std::int64_t tab_extra = std::max(o.tab_size, 1) - 1;
        const std::int64_t fit = o.max_width - 1;
        const std::int64_t k = s - pos;
        bool fits = k <= fit / (tab_extra + 1);
        if (!fits && k <= fit) {
            std::int64_t tabs = 0;
            for (std::int64_t i = pos; i < s; i++) tabs += (data[i] & o.mask) == TAB;
            fits = k + tabs * tab_extra <= fit;
        }
        if (fits) {
            const unsigned char other = (data[s] & o.mask) == CR ? LF : CR;
            return (data[s + 1] & o.mask) == other ? s + 2 : s + 1;
        }
    }
    int col, code;
    const std::int64_t n = ScanCore(o, data + pos, datalen - pos, more, 0, 0, &col, &code);
    return code == SCAN_LINE_DONE ? pos + n : -1;
}

int ScanLine(const ScanOpts& o, const unsigned char* data, std::int64_t datalen, std::int64_t more,
             int start_col, int used, int lonely, unsigned char* dest, int* col, int* code) {
    if (lonely != LONELY_NONE) {
        unsigned char b = data[0] & o.mask;
        unsigned char partner = lonely == LONELY_CR ? LF : CR;
        int taken = 0;
        if (b == partner) {
            if (dest) dest[0] = b;
            taken = 1;
        }
        *col = 0;
        *code = SCAN_LINE_DONE;
        return taken;
    }
    const int taken = ScanCore(o, data, datalen, more, start_col, used, col, code);
    if (dest)
        for (int i = 0; i < taken; i++) dest[i] = data[i] & o.mask;
    return taken;
}
