// The display lines of a whole file, found byte by byte without blocks: the reference that the
// block buffer tests, the randomized screen test and the block-buffer fuzz target compare with.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
                take(pos, ln, col);
                pos++;
                if (b == '\t' && tab_size > 0) {
                    col = (col / tab_size + 1) * tab_size;
                } else if (b == '\r' || b == '\n') {
                    unsigned char other = b == '\r' ? '\n' : '\r';
                    if (pos < n && (s[pos] & mask) == other) take(pos++, ln, col);
                    break;
                } else {
                    col++;
                }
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
