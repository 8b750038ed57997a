// The display lines of a whole file, found byte by byte without blocks: the reference that the
// block buffer tests, the randomized screen test and the block-buffer fuzz target compare with.
//
// UTF-8 text (unless YEW_CHARSET=cp437 or with strip_bit8): a character takes its display width
// and its bytes stand where it starts; one wider than the room left starts the next line unless
// the line is at column 0; a line takes at most 4 bytes per column of max_width.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cons32/textcells.h"

struct LineModel {
    struct Line {
        std::int64_t start, end;   // [start, end) including the line end
        int end_col;               // column reached at the end
    };
    std::vector<Line> lines;
    std::vector<std::int64_t> line_of;   // per byte: its line
    std::vector<int> col_of;             // per byte: display column where it stands
    std::vector<int> off_of;             // per byte: offset within its line

    LineModel(const unsigned char* s, std::int64_t n, int max_width, int tab_size, int strip_bit8)
        : line_of((size_t)n), col_of((size_t)n), off_of((size_t)n) {
        const unsigned char mask = strip_bit8 ? 0x7F : 0xFF;
        const bool utf8 = TextUtf8() && !strip_bit8;
        const std::int64_t cap = 4 * (std::int64_t)max_width;
        std::int64_t pos = 0;
        auto take = [&](std::int64_t p, const Line& ln, int col) {
            line_of[(size_t)p] = (std::int64_t)lines.size();
            col_of[(size_t)p] = col;
            off_of[(size_t)p] = (int)(p - ln.start);
        };
        while (pos < n) {
            Line ln{pos, pos, 0};
            int col = 0;
            while (col < max_width && pos < n) {
                unsigned char b = s[pos] & mask;
                if (b == '\r' || b == '\n') {
                    take(pos++, ln, col);
                    unsigned char other = b == '\r' ? '\n' : '\r';
                    if (pos < n && (s[pos] & mask) == other) take(pos++, ln, col);
                    break;
                }
                TextChar c{b, 1, 1, true};
                if (utf8 && b >= 0x80) c = TextDecode((const char*)s + pos, (size_t)(n - pos));
                if (utf8 &&
                    ((c.width > 0 && col > 0 && col + c.width > max_width) || pos - ln.start + c.len > cap))
                    break;   // it starts the next line
                for (unsigned k = 0; k < c.len; k++) take(pos++, ln, col);
                if (b == '\t' && tab_size > 0) col = (col / tab_size + 1) * tab_size;
                else col += c.width;
            }
            ln.end = pos;
            ln.end_col = col;
            lines.push_back(ln);
        }
    }
    LineModel(const std::string& s, int max_width, int tab_size, int strip_bit8)
        : LineModel((const unsigned char*)s.data(), (std::int64_t)s.size(), max_width, tab_size, strip_bit8) {
    }
};
