// UTF-8 text as screen cells: decoding, columns (wcwidth under a UTF-8 locale) and clusters.
#include "cons32/textcells.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>
#include <map>
#include <vector>

namespace {

int Utf8Mode = -1;   // -1: not read from the environment yet
bool Cp437Screen = false;

// Column widths, computed a page of 256 code points at a time when first asked.
constexpr unsigned PAGES = 0x110000 / 256;
signed char* WidthPage[PAGES];

// Widths when the C library has no UTF-8 locale: the common wide and combining ranges.
int FallbackWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return -1;
    if ((c >= 0x300 && c < 0x370) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE00 && c <= 0xFE0F) ||
        (c >= 0x20D0 && c <= 0x20FF))
        return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

// Embeddings, overrides and isolates: sent to a terminal they reorder the text after them, so a
// name could pose as another.
bool BidiControl(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

signed char* MakePage(unsigned page) {
    static locale_t utf8 = (locale_t)0;
    static bool tried = false;
    if (!tried) {
        tried = true;
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if ((utf8 = newlocale(LC_CTYPE_MASK, name, (locale_t)0))) break;
    }
    auto* p = new signed char[256];
    locale_t old = utf8 ? uselocale(utf8) : (locale_t)0;
    for (unsigned i = 0; i < 256; ++i) {
        char32_t c = char32_t(page * 256 + i);
        int w = utf8 ? wcwidth(wchar_t(c)) : FallbackWidth(c);
        if (BidiControl(c)) w = -1;   // shown as its bytes, as C1 controls are
        p[i] = (signed char)(w > 2 ? 2 : w);
    }
    if (utf8) uselocale(old);
    WidthPage[page] = p;
    return p;
}

// Clusters: a character with the marks that join it, interned; the cell keeps the index.
constexpr std::size_t MAX_CLUSTERS = 1u << 16;
constexpr unsigned MAX_MARKS = 7;
std::vector<std::u32string> Clusters;
std::map<std::u32string, Cell> ClusterIndex;

// The cell's content with one more mark joined to it; unchanged when the table is full.
Cell JoinMark(Cell cell, char32_t mark) {
    char32_t chars[8];
    unsigned n = CellChars(cell, chars);
    if (n > MAX_MARKS) return cell;
    std::u32string key(chars, n);
    key += mark;
    auto it = ClusterIndex.find(key);
    Cell index;
    if (it != ClusterIndex.end()) index = it->second;
    else {
        if (Clusters.size() >= MAX_CLUSTERS) return cell;
        index = Cell(Clusters.size());
        Clusters.push_back(key);
        ClusterIndex.emplace(key, index);
    }
    return (cell & ~CELL_CHAR_MASK) | CELL_CLUSTER | index;
}

inline bool Cont(unsigned char b) { return (b & 0xC0) == 0x80; }

}   // namespace

bool TextUtf8() {
    if (Utf8Mode < 0) {
        const char* cs = std::getenv("YEW_CHARSET");
        Utf8Mode = !(cs && (std::strcmp(cs, "cp437") == 0 || std::strcmp(cs, "CP437") == 0));
    }
    return Utf8Mode == 1;
}

void TextSetUtf8(bool on) { Utf8Mode = on ? 1 : 0; }
void TextSetCp437Screen(bool on) { Cp437Screen = on; }

void TextSetLocale() {
    if (TextUtf8()) {
        for (const char* name : {"C.UTF-8", "C.utf8"})
            if (std::setlocale(LC_CTYPE, name)) return;
        // The user's own locale only when it is UTF-8 too: another one would change the bytes.
        if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
    }
    std::setlocale(LC_CTYPE, "C");
}

int CharColumns(char32_t ch) {
    if (ch >= 0x110000) return -1;
    const signed char* p = WidthPage[ch >> 8];
    if (!p) p = MakePage(unsigned(ch >> 8));
    return p[ch & 0xFF];
}

TextChar TextDecode(const char* s, std::size_t n) {
    const unsigned char* p = (const unsigned char*)s;
    unsigned char b = p[0];
    TextChar glyph{b, 1, 1, true};
    if (b < 0x80) {
        if (b < 0x20 || b == 0x7F) return glyph;
        return TextChar{b, 1, 1, false};
    }
    if (!TextUtf8()) return glyph;
    char32_t ch;
    unsigned len;
    if (b >= 0xC2 && b <= 0xDF) {
        if (n < 2 || !Cont(p[1])) return glyph;
        ch = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        if (n < 3 || !Cont(p[1]) || !Cont(p[2])) return glyph;
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return glyph;   // overlong, surrogate
        ch = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        if (n < 4 || !Cont(p[1]) || !Cont(p[2]) || !Cont(p[3])) return glyph;
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] > 0x8F)) return glyph;
        ch = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 |
             (p[3] & 0x3F);
        len = 4;
    } else {
        return glyph;
    }
    int w = CharColumns(ch);
    if (w < 0) return glyph;   // C1 controls and what the terminal cannot print: their bytes
    if (Cp437Screen && (w != 1 || Cp437Byte(ch) < 0)) return glyph;
    return TextChar{ch, len, w, false};
}

char32_t TextUnshowable(const char* s, std::size_t n) {
    if (!Cp437Screen) return 0;
    Cp437Screen = false;
    const TextChar any = TextDecode(s, n);
    Cp437Screen = true;
    if (any.glyph || any.len != n) return 0;
    return TextDecode(s, n).glyph ? any.ch : 0;
}

unsigned TextColumns(const char* s, std::size_t n) {
    unsigned cols = 0;
    for (std::size_t i = 0; i < n;) {
        if ((unsigned char)s[i] < 0x80) {
            ++cols;
            ++i;
            continue;
        }
        TextChar c = TextDecode(s + i, n - i);
        cols += unsigned(c.width);
        i += c.len;
    }
    return cols;
}

unsigned TextColumns(const std::string& s) { return TextColumns(s.data(), s.size()); }

std::size_t TextFit(const char* s, std::size_t n, unsigned cols, unsigned* used) {
    unsigned at = 0;
    std::size_t i = 0;
    while (i < n) {
        TextChar c = TextDecode(s + i, n - i);
        if (at + unsigned(c.width) > cols) break;
        at += unsigned(c.width);
        i += c.len;
    }
    if (used) *used = at;
    return i;
}

std::size_t TextSkip(const char* s, std::size_t n, unsigned cols, bool* cut) {
    unsigned at = 0;
    std::size_t i = 0;
    if (cut) *cut = false;
    while (i < n && at < cols) {
        TextChar c = TextDecode(s + i, n - i);
        at += unsigned(c.width);
        i += c.len;
    }
    // marks that join the last character skipped go with it
    while (i < n) {
        TextChar c = TextDecode(s + i, n - i);
        if (c.width != 0) break;
        i += c.len;
    }
    if (cut && at > cols) *cut = true;
    return i;
}

std::size_t TextByteCut(const char* s, std::size_t n, std::size_t limit) {
    if (n <= limit) return n;
    std::size_t i = 0;
    while (i < limit) {
        std::size_t len = TextDecode(s + i, n - i).len;
        if (i + len > limit) break;
        i += len;
    }
    return i;
}

std::size_t TextPrevStart(const char* s, std::size_t at) {
    if (at == 0) return 0;
    // A character is at most 4 bytes: try the starts from the farthest that ends exactly at 'at'.
    std::size_t from = at >= 4 ? at - 4 : 0;
    for (std::size_t i = from; i < at; ++i) {
        TextChar c = TextDecode(s + i, at - i);
        if (i + c.len == at && !c.glyph) {
            // i starts a character only if the bytes before it do not run into it
            return i;
        }
    }
    return at - 1;
}

std::size_t TextCharLen(const char* s, std::size_t n, std::size_t at) {
    if (at >= n) return 0;
    std::size_t i = at + TextDecode(s + at, n - at).len;
    while (i < n) {
        TextChar c = TextDecode(s + i, n - i);
        if (c.width != 0) break;
        i += c.len;
    }
    return i - at;
}

unsigned TextToCells(const char* s, std::size_t n, unsigned char attr, Cell* out, unsigned maxcols) {
    unsigned k = 0;
    for (std::size_t i = 0; i < n;) {
        TextChar c = TextDecode(s + i, n - i);
        i += c.len;
        if (c.glyph) {
            if (k == maxcols) break;
            out[k++] = MakeCell((unsigned char)c.ch, attr);
        } else if (c.width == 0) {
            if (k > 0) {
                Cell& base = out[k - 1] & CELL_RIGHT && k > 1 ? out[k - 2] : out[k - 1];
                base = JoinMark(base, c.ch);
            }
        } else if (c.width == 1) {
            if (k == maxcols) break;
            out[k++] = MakeCharCell(c.ch, 0, attr);
        } else {
            if (k == maxcols) break;
            if (k + 1 == maxcols) {
                out[k++] = MakeCell(' ', attr);
                break;
            }
            out[k++] = MakeCharCell(c.ch, CELL_WIDE, attr);
            out[k++] = MakeCharCell(0, CELL_RIGHT, attr);
        }
    }
    return k;
}

unsigned CellChars(Cell c, char32_t* out) {
    if (c & CELL_RIGHT) return 0;
    if (c & CELL_CLUSTER) {
        std::size_t i = CellChar(c);
        if (i >= Clusters.size()) return 0;
        const std::u32string& k = Clusters[i];
        std::size_t n = std::min<std::size_t>(k.size(), 8);
        std::memcpy(out, k.data(), n * sizeof(char32_t));
        return unsigned(n);
    }
    out[0] = CellChar(c);
    return 1;
}

void CellAppendUtf8(Cell c, std::string& out) {
    char32_t chars[8];
    unsigned n = CellChars(c, chars);
    char buf[4];
    for (unsigned i = 0; i < n; ++i)
        out.append(buf, std::size_t(Utf8Encode(chars[i] ? chars[i] : U' ', buf)));
}

unsigned char CellCp437(Cell c) {
    if (c & CELL_RIGHT) return ' ';
    if (c & (CELL_CLUSTER | CELL_WIDE)) return '?';
    int b = Cp437Byte(CellChar(c));
    return b < 0 ? '?' : (unsigned char)b;
}
